#pragma once

#include "player/library/LibrarySupport.h"

namespace pondrak::playerlib {

// Makes the classes of the geometry, bitmap display and filter areas of the library, in
// their include order, over the display classes made before them.
void makeDisplayApiClasses(ClassMaker& maker);
// Makes the encoder option classes of BitmapData.encode.
void makeBitmapEncoderClasses(ClassMaker& maker);

} // namespace pondrak::playerlib
