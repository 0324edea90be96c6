#pragma once

#include "player/input/InputTree.h"

namespace player::input {

// Converts a point in place from stage coordinates (device coordinates when fromDevice) into the
// node's local coordinates in twips. The walk goes up the parents to the display list's root; a node
// on no display list is walked only when apiLevel is 9 or more. A singular matrix leaves the point.
void globalToLocal(
    const InputNode& node, const InputScene* scene, foundation::SPOINT* point, bool fromDevice, int apiLevel);
// The same with a float point (the local coordinates events report).
void globalToLocalFloat(
    const InputNode& node, const InputScene* scene, foundation::FloatPoint* point, bool fromDevice, int apiLevel);
// The matrix from the node's space to the stage: the ancestors' matrices (parent upward, root excluded)
// concatenated, with the device matrix when withDevice. The node's own matrix is not part of it.
foundation::MATRIX parentToStageMatrix(const InputNode& node, const InputScene* scene, bool withDevice);

} // namespace player::input
