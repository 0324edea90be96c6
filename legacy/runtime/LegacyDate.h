#pragma once

#include <string>

namespace legacy {

class CorePlayer;
class ScriptObject;

// The date arithmetic of the legacy Date class: times are milliseconds since 1970-01-01 UTC.
double dayFromYear(double year);
double yearFromTime(double t);
int monthFromTime(double t);
int dateFromTime(double t);
double makeTime(double hours, double minutes, double seconds, double milliseconds);
double makeDay(double year, double month, double date);
// Year (below 100: 1900 added), month, date, hours, minutes, seconds, milliseconds.
double makeDateFromFields(const double fields[7]);
double timeClip(double t);
double localTime(double t);
double utcFromLocal(double local);
double timezoneOffsetMinutes(double t);
// "Tue Mar 5 14:07:09 GMT+0100 2019", or "Invalid Date".
std::string formatDate(double t);
// A new Date object of the time, of content's class "Date".
ScriptObject* newLegacyDate(CorePlayer& player, double t);

} // namespace legacy
