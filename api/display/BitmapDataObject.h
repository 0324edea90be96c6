#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/display/BitmapPixelData.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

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
// but dispose is refused with error 2015 by the callers (valid() is false).
class BitmapDataObject : public pondrak::PlainObject, public movie::BitmapPixelData {
public:
    using pondrak::PlainObject::PlainObject;

    size_t bytesUsed() const override;
};

} // namespace api::display
