#pragma once

#include <string>

namespace lab {

// The bench is drawn in depth: what stands lower on the 1024 x 768 screen is nearer, so larger,
// brighter and sharper, and its sounds are louder and panned by its x.
struct DepthLook {
    double scale;      // 0.7 at y 274, 1.1 at y 768
    double brightness; // scale - 0.9 below 0.9, else 0
    double blur;       // the blurred copy's share of the picture
    double pan;        // (x - 512) / 512
};

// The look of a support or heater: blurred towards the back only, below the scale 0.9.
DepthLook supportDepthLook(double x, double y);
// The look of a vessel: blurred towards the back below the scale 0.7 (its contents fading to
// the scale) and towards the front above 1.
DepthLook vesselDepthLook(double x, double y);
// The tilt parallax factor at a height: 1.2 to the power of the nearest whole y / 34.
double tiltFactor(double y);

// What a lit heater passes its vessel each frame: the flame temperature at the best height
// (163 above the heater), falling off as a bell with the vertical distance d from it,
// rounded half up.
double heaterHeat(double maxCap, double heaterY, double vesselY);

// The display identifier of a vessel type in a language ("zh" or any other for English),
// empty for a type outside the table.
std::string vesselPrefix(const std::string& type, const std::string& language);

// The size flags and the touch shape's frame of a vessel type; a field the type does not set
// is left as it was.
struct VesselSize {
    bool setsSmall = false;
    bool isSmall = false;
    bool isSmallOpen = false;
    int hitFrame = 0; // 0: unchanged
};
VesselSize vesselSize(const std::string& type);

} // namespace lab
