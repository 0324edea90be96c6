#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/FilterList.h"

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

class SObject;

// The node-side rules of the properties scripts read and write: position in twips, scale, size
// and rotation as one derived transform, alpha, visibility, name, and the legacy clip properties
// filters, cacheAsBitmap, opaqueBackground, scrollRect and blendMode. The script engines' property
// dispatch calls these.
namespace DisplayProperties {

// Legacy property indices that reach setScaleRotationProperty.
enum Index { XScale = 2, YScale = 3, Width = 8, Height = 9, Rotation = 10 };

// Pixels; stored as whole twips, rounded to nearest (halves away from zero).
double getX(const SObject& node);
double getY(const SObject& node);
void setX(SObject& node, double pixels);
void setY(SObject& node, double pixels);
// Percent of the alpha multiplier (256 = 100).
double getAlpha(const SObject& node);
void setAlpha(SObject& node, double percent);
bool getVisible(const SObject& node);
void setVisible(SObject& node, bool visible);
// Pixel size of the node and its subtree in its parent's space.
double getWidth(const SObject& node);
double getHeight(const SObject& node);

// _xscale, _yscale (percent), _width, _height (pixels) and _rotation (degrees).
void setScaleRotationProperty(SObject& node, int index, double value);

// The node's filters (null when it has none); the list the renderer runs.
const glimt::render::FilterList* getFilters(const SObject& node);
// Takes the list whole: an empty one turns the node's filtering off.
void setFilters(SObject& node, glimt::render::FilterList filters);
bool getCacheAsBitmap(const SObject& node);
void setCacheAsBitmap(SObject& node, bool on);
// The opaque background painted under the node's content (0xRRGGBB); false when it has none.
bool getOpaqueBackground(const SObject& node, uint32_t* rgb);
// On paints the colour, off takes the background away.
void setOpaqueBackground(SObject& node, bool on, uint32_t rgb);
// The scroll rectangle in the node's twips; false when it has none.
bool getScrollRect(const SObject& node, foundation::SRECT* twips);
// On moves the content by minus the rectangle's corner and clips it to its size; off takes it away.
void setScrollRect(SObject& node, bool on, const foundation::SRECT& twips);
// The name of a stored mode 1..15, or null.
const char* getBlendMode(const SObject& node);
// A mode name or a number; false (nothing stored) for an unknown mode.
bool setBlendMode(SObject& node, const std::string& mode);
// The mode of a name ("normal" 1 .. "shader" 15, or its number as text); 0 for none.
int blendModeFromName(const std::string& name);

} // namespace DisplayProperties

} // namespace movie
