#pragma once

#include "render/commands/GraphicsCommandList.h"
#include "render/software/RenderNode.h"

namespace glimt::render {

// How a command list is drawn: as content, or as a mask (its strokes then add no edges).
enum class CommandListMode : uint8_t { Content, Mask };

// Draws a node's drawing commands in order into its fills and edges: fill commands become
// fills (made when their first edge comes, so a fill with no edges costs nothing), moves and
// segments become even-odd fill edges, line styles and segments stroked outlines, and the
// drawPath and drawTriangles records edges through the list's path buffer. False when
// nothing was drawn.
bool drawCommandList(const glimt::render::GraphicsCommandList& list, const DrawRequest& request, NodeDrawing& out,
    CommandListMode mode = CommandListMode::Content);

// The affine map from device pixels to bitmap pixels of a bitmap drawn on a triangle: the
// screen triangle (pixels) carries bitmap points (u × width, v × height). False for a
// triangle of no area.
bool triangleBitmapInverse(const double screen[6], const double bitmap[6], foundation::MATRIX& inverse);

// The perspective-correct map of a bitmap drawn on a triangle whose corners carry depths t
// (larger is nearer): rows for u t, v t and t over device pixels (x, y, 1), the texel being
// (u t / t, v t / t). False for a triangle of no area or a depth that is not positive.
bool perspectiveTriangleMapping(const double screen[6], const double bitmap[6], const double depth[3], double mapping[9]);

} // namespace glimt::render
