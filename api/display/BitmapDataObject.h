#pragma once

#include "bitmap/BitmapCache.h"
#include "foundation/geometry/Geometry.h"
#include "movie/display/BitmapPixelData.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>

namespace api::display {

using movie::BitmapDataUser;
using movie::BitmapPixelData;
using movie::PixelRows;
using movie::ThresholdOperation;

// The class object of BitmapData: its instances are BitmapDataObjects.
class BitmapDataClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of BitmapData: the script object over its pixels (BitmapPixelData, which
// the legacy engine's bitmaps share). A disposed bitmap has no canvas; every operation on it
// but dispose is refused with error 2015 by the callers (valid() is false). The bytes of the
// pixels it made are reported to its collector as memory that depends on it, so that
// bitmaps made and dropped bring collections on as objects of their size would; and to the
// bitmap memory of the player that made it, when it was given one.
class BitmapDataObject : public pondrak::PlainObject, public movie::BitmapPixelData {
public:
    using pondrak::PlainObject::PlainObject;
    ~BitmapDataObject() override;

    size_t bytesUsed() const override;
    // The bytes reported to the collector now.
    size_t reportedPixelBytes() const { return m_reportedBytes; }
    // The player's bitmap memory, which counts the pixels from now on (in the bitmap-data
    // category).
    void setMemoryCounts(std::shared_ptr<glimt::bitmap::BitmapMemoryCounts> counts);

    // The collector's kind for the dependent memory of bitmap pixels.
    static constexpr int kDependentMemoryKind = 2;
    // The bitmap memory category of script bitmap data.
    static constexpr int32_t kMemoryCategory = 3;

protected:
    void ownPixelsChanged() override;

private:
    void reportPixelBytes(size_t bytes);

    size_t m_reportedBytes { 0 };
    std::shared_ptr<glimt::bitmap::BitmapMemoryCounts> m_memoryCounts;
};

} // namespace api::display
