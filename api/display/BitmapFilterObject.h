#pragma once

#include "render/software/SurfaceFilters.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace api::display {

// The class object of the filter classes: their instances are BitmapFilterObjects.
class BitmapFilterClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The kind numbers of the script filter classes. They differ from the filter list's bytes
// (glimt::render::FilterKind) for the two gradient filters: a GradientBevelFilter is 4 and a
// GradientGlowFilter 7 here, where a list's byte 4 is a gradient glow and 7 a gradient bevel.
enum class ScriptFilterKind : int32_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientBevel = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientGlow = 7,
    DisplacementMap = 8,
    Shader = 10,
};

// The script class's number of a filter the list's byte names.
ScriptFilterKind scriptFilterKind(glimt::render::FilterKind listKind);

// The native half of a filter: its settings in the units a display node's filter list
// carries. The constructor of each filter class sets the kind; the accessors convert,
// clamp and store. Busy keeps a matrix conversion that runs script code from re-entering
// the matrix setter.
class BitmapFilterObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    glimt::render::FilterRecord& record() { return m_record; }
    const glimt::render::FilterRecord& record() const { return m_record; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    size_t bytesUsed() const override;
    // The number of the filter's script class (the gradient filters answer by their bevel
    // setting, which the record's kind carries).
    ScriptFilterKind filterKind() const { return scriptFilterKind(m_record.kind); }

private:
    glimt::render::FilterRecord m_record;
    bool m_busy { false };
};

} // namespace api::display
