/*
 * Converts an absolute time to Unix seconds and asks localtime_r for the zone's state then.
 */
#include "platform/TimeZone.h"

#include "platform/Clock.h"

#include <cmath>
#include <ctime>

namespace platform {

TimeZoneMoment systemTimeZoneAt(double absoluteSeconds)
{
    double unixSeconds = std::floor(absoluteSeconds + kAbsoluteTimeIntervalSince1970);
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(std::fabs(unixSeconds) < 1e17))
        return { false, 0, false };
    time_t moment = static_cast<time_t>(unixSeconds);
    tm fields {};
    if (!localtime_r(&moment, &fields))
        return { false, 0, false };
    return { true, fields.tm_gmtoff, fields.tm_isdst > 0 };
}

} // namespace platform
