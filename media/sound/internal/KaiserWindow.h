#pragma once

#include <algorithm>
#include <cmath>

namespace glimt::sound {

// The Kaiser window at an offset from its centre, unnormalised: I0(beta x sqrt(1 - (offset /
// halfWidth)^2)), the Bessel series summed until a term no longer counts. Zero-width edges give
// I0(0) = 1.
inline double kaiserWindow(double offset, double halfWidth, double beta)
{
    double ratio = offset / halfWidth;
    double a = beta / 2 * std::sqrt(std::max(0.0, 1 - ratio * ratio));
    double window = 0;
    double term = 1;
    for (int k = 0; k < 200; ++k) {
        if (k > 0)
            term *= (a / k) * (a / k);
        window += term;
        if (term <= 1e-21 * window)
            break;
    }
    return window;
}

} // namespace glimt::sound
