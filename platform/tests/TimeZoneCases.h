#pragma once

// Time-zone cases from Node's own time-zone handling (time_zone_table.js beside
// this file): the zone, a moment in milliseconds since 1970, the full offset from
// UTC, the standard offset and whether daylight saving is in force.

#include <cstdint>

struct TimeZoneCase {
    const char* zone;
    int64_t milliseconds;
    double fullOffset;
    double standardOffset;
    bool daylightSaving;
};

inline const TimeZoneCase kTimeZoneCases[] = {
    { "America/New_York", 1610712000000, -18000000, -18000000, false },
    { "America/New_York", 1626350400000, -14400000, -18000000, true },
    { "America/New_York", 946684799000, -18000000, -18000000, false },
    { "Europe/Berlin", 1610712000000, 3600000, 3600000, false },
    { "Europe/Berlin", 1626350400000, 7200000, 3600000, true },
    { "Europe/Berlin", 946684799000, 3600000, 3600000, false },
    { "Australia/Lord_Howe", 1610712000000, 39600000, 37800000, true },
    { "Australia/Lord_Howe", 1626350400000, 37800000, 37800000, false },
    { "Australia/Lord_Howe", 946684799000, 39600000, 37800000, true },
    { "Asia/Kolkata", 1610712000000, 19800000, 19800000, false },
    { "Asia/Kolkata", 1626350400000, 19800000, 19800000, false },
    { "Asia/Kolkata", 946684799000, 19800000, 19800000, false },
    { "UTC", 1610712000000, 0, 0, false },
    { "UTC", 1626350400000, 0, 0, false },
    { "UTC", 946684799000, 0, 0, false },
};
