#pragma once

// Writes device-space path operations into a GlyphOutline's buffer, converting curves as the
// curve mode asks. Words that no longer fit the caller's buffer go to an overflow array and are
// appended with one resize when the glyph is finished.

#include "text/fonts/scaler/EngineArray.h"
#include "text/fonts/scaler/GlyphResults.h"

namespace fontengine {

class PathSink final : public PathCallbacks {
public:
    void init(EngineAllocator* allocator, EngineStatus* status);
    void reset(GlyphOutline* outline, CurveMode mode);
    // Appends the overflow words and sets the word count; false when the buffer cannot grow.
    bool finish(EngineAllocator* outputAllocator);
    void release() { m_overflow.release(); }

    void move(PathPoint to) override;
    void line(PathPoint to) override;
    void quadratic(PathPoint control, PathPoint to) override;
    void cubic(PathPoint control1, PathPoint control2, PathPoint to) override;

    bool hasExtremes() const { return m_xMin <= m_xMax && m_yMin <= m_yMax; }
    Fixed16_16 xMin() const { return m_xMin; }
    Fixed16_16 yMin() const { return m_yMin; }
    Fixed16_16 xMax() const { return m_xMax; }
    Fixed16_16 yMax() const { return m_yMax; }

private:
    void record(PathCode code, const PathPoint* points, int count);
    void writeWord(int32_t word);
    void extend(PathPoint point);

    EngineAllocator* m_allocator { nullptr };
    EngineStatus* m_status { nullptr };
    GlyphOutline* m_outline { nullptr };
    CurveMode m_mode { CurveNative };
    uint32_t m_position { 0 }; // words written into the caller's buffer
    uint32_t m_end { 0 }; // capacity in words
    bool m_overflow_active { false };
    EngineArray<int32_t> m_overflow;
    PathPoint m_current { 0, 0 };
    Fixed16_16 m_xMin { INT32_MAX }, m_yMin { INT32_MAX }, m_xMax { INT32_MIN }, m_yMax { INT32_MIN };
};

} // namespace fontengine
