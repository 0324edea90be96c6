#pragma once

// The system time zone at a moment, in place of the CoreFoundation time-zone
// objects: its full offset from UTC and whether daylight saving is in force.

namespace platform {

struct TimeZoneMoment {
    bool known; // false when the system could not convert the moment
    long secondsFromGMT; // including daylight saving
    bool daylightSaving;
};

// The moment is in absolute-time seconds (since 2001-01-01 UTC).
TimeZoneMoment systemTimeZoneAt(double absoluteSeconds);

} // namespace platform
