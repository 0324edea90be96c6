#include "app/Interface/model/NumberRuler.h"

#include <cmath>

namespace lab {

double NumberRuler::valueAt(double x)
{
    return std::floor(x / -kUnit + 0.5);
}

bool NumberRuler::isFlick(double lastStep, uint32_t moves)
{
    return std::fabs(lastStep) > 3 && moves > 4;
}

NumberRuler::Frame NumberRuler::step()
{
    if (x < leftLimit() || x > 0) {
        x = x > 0 ? 0 : leftLimit();
        glide = 0;
        return Frame::AtLimit;
    }
    if (std::fabs(glide) > 0.3) {
        x += glide;
        glide += glide > 0 ? -0.1 : 0.1;
        return Frame::Moving;
    }
    // The nearest graduation is never more than half a unit away, so the bar always eases.
    double target = -kUnit * valueAt(x);
    if (x < target - 0.4 || x > target + 0.4) {
        x += (target - x) / 7;
        return Frame::Moving;
    }
    return Frame::Settled;
}

} // namespace lab
