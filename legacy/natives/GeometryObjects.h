#pragma once

#include "foundation/geometry/Geometry.h"
#include "legacy/core/CorePlayer.h"
#include "render/commands/ColorTransform.h"

namespace legacy {

// Script objects of the geometry classes made from native records, through the classes the content
// defined (glimt.geom.Rectangle, Matrix, ColorTransform looked up from _global); the call's result stays
// undefined when the class is missing.
void makeRectangle(NativeCallInfo& call, double x, double y, double width, double height);
void makePoint(NativeCallInfo& call, double x, double y);
// A Transform object over the clip.
void makeTransform(NativeCallInfo& call, const ScriptAtom& clip);
// a, b, c, d and the translation in pixels.
void makeMatrix(NativeCallInfo& call, const foundation::MATRIX& matrix);
// The multipliers over 256, then the offsets, red, green, blue and alpha each.
void makeColorTransform(NativeCallInfo& call, const glimt::render::ColorTransform& transform);

// A new BitmapData object (of content's glimt.display.BitmapData) owning the engine bitmap; when the
// class is missing the result stays undefined and the bitmap is released.
void makeBitmapDataObject(NativeCallInfo& call, BitmapDataImpl* bitmap);

// The display record of a ColorTransform object's eight numbers (storage order): multipliers × 256 and
// offsets, each truncated to 16 bits, with the flags recomputed.
glimt::render::ColorTransform colorTransformFromNumbers(const double values[8]);

} // namespace legacy
