#pragma once

#include "foundation/geometry/Geometry.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"

namespace legacy {

// What the clip, drawing, filter and bitmap natives share: the clip a value names, its display node,
// the blend mode names, the placement of new clips, bounds and point conversions, the nine-slice grid.

// The timeline of the call's this value (a clip reference or a clip's object), or null.
ScriptThread* thisTimeline(const NativeCallInfo& call);
// The display node of the clip a value names: a clip reference, or a target path resolved from the
// call's target timeline; null otherwise.
ClipDisplayNode* valueToDisplayObject(NativeCallInfo& call, const ScriptAtom& value);
// The timeline of the clip a value names, as valueToDisplayObject finds it.
ScriptThread* valueToTimeline(NativeCallInfo& call, const ScriptAtom& value);
// The engine bitmap of a BitmapData object, or null for any other object.
BitmapDataImpl* bitmapOfScriptObject(ScriptObject* object);
// The engine bitmap behind a value: a BitmapData object's, or that of a clip showing a bitmap.
BitmapDataImpl* valueToBitmap(NativeCallInfo& call, const ScriptAtom& value);
// A target path argument becomes a reference to its clip, or null when none is found; other values stay.
void resolveClipArgument(NativeCallInfo& call, ScriptAtom& value);

// Blend mode numbers 0 "opaque" ... 14 "hardlight"; 15 is a mode without a name.
constexpr int kBlendModeNameCount = 15;
extern const char* const kBlendModeNames[kBlendModeNameCount + 1];
// The name of a mode number, or null.
const char* blendModeName(int mode);
// Null and undefined give 1; a number 1 to 15 itself; one of the names (exactly) its number.
bool parseBlendMode(CorePlayer* player, const ScriptAtom& value, int* mode);

// A number with NaN and the infinities as 0, and that number to the nearest 32-bit integer, halves away
// from zero.
double numberOrZero(CorePlayer* player, const ScriptAtom& value);
int32_t numberToNearestInt(CorePlayer* player, const ScriptAtom& value);

// Makes a new child clip under the timeline: attached from an exported symbol (symbol name, new name,
// depth, optional init object) or empty (name, depth). The call's result is the new clip when the
// root content is newer than version 5.
enum class ClipSource { Empty, Symbol };
void attachOrCreateClip(NativeCallInfo& call, ClipSource source, ScriptThread* timeline);
// The call's result becomes a reference to the clip.
void setClipResult(NativeCallInfo& call, ScriptThread* clip);
// Copies the enumerable members of an init object onto a new clip's object.
void applyInitObject(CorePlayer* player, ScriptThread* clip, const ScriptAtom& init);

// The depth list of the clip's parent; null when the clip has no parent node, and error 1001 naming the
// operation when the parent's node keeps no depth list.
ClipDepthList* siblingsOf(CorePlayer* player, ScriptThread* clip, const char* operation);
// Removes a clip a script placed: only depths from 0 (internal 0x4000) up to the removable limit of the
// running content's version; anything placed by a timeline stays.
void removeScriptPlacedClip(NativeCallInfo& call, ScriptThread* clip, const char* operation);

// Sets the node's nine-slice grid from a rectangle argument (anything else clears it); the result is
// whether the grid applies to the node's content.
void setScaleNineGrid(ClipDisplayNode* node, NativeCallInfo& call);
// The nine-slice grid as a rectangle object in pixels, or undefined when the node has none.
void getScaleNineGrid(ClipDisplayNode* node, NativeCallInfo& call);

// The bounds of this clip in the space of the clip the first argument names (its own without one), as
// an object with xMin, xMax, yMin, yMax in pixels. withStrokes asks the display list for the bounds
// with strokes (flag 1) rather than the plain ones.
void getClipBounds(NativeCallInfo& call, ScriptThread* clip, bool withStrokes);
enum class PointDirection { ToGlobal, ToLocal };
// Maps a point object's x and y between this clip's space and the root's, in place.
void convertPointObject(NativeCallInfo& call, ScriptThread* clip, PointDirection direction);

} // namespace legacy
