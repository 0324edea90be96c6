// The natives of DateTimeFormatter and its constant classes.

#include "abc/playerlib.h"
#include "api/text/globalization/DateFormatState.h"
#include "player/library/LibrarySupport.h"
#include "player/library/globalization/GlobalizationSupport.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <string>
#include <vector>

namespace player {

// A formatter whose constructor threw still has a null m_state, so release is called with null as
// well as with a real state.
DateTimeFormatterObject::~DateTimeFormatterObject()
{
    apitext::DateFormatState::release(m_state);
}

const apitext::LocalePair* DateTimeFormatterObject::localePair() const
{
    // The pair is a member of the state, so the pointer is good only as long as the state lives.
    // With no state the answer is null, which the locale name helpers turn into a null string.
    return m_state ? &m_state->pair : nullptr;
}

} // namespace player

namespace pondrak::playerlib {

using player::DateTimeFormatterObject;

namespace {

struct StyleName {
    const char* name;
    int32_t code;
};

// One table serves both directions: styleCodeOf searches it by name and styleNameOf by code, so a
// style set as "medium" reads back as "medium". A new style needs an entry here, or it is refused
// on the way in and cannot be named on the way out.
const StyleName kStyleNames[] = { { "custom", apitext::kCustomStyle }, { "long", apitext::kLongStyle }, { "short", apitext::kShortStyle },
    { "none", apitext::kNoStyle }, { "medium", apitext::kMediumStyle } };

// The style code of a script's style string (compared by its text), or Error 2008 naming
// "DateTimeFormatterStyle".
int32_t styleCodeOf(String* style, MethodEnv* env)
{
    for (const StyleName& entry : kStyleNames) {
        if (style->equalsLatin1(entry.name))
            return entry.code;
    }
    throwNotAcceptedValue("DateTimeFormatterStyle", env);
}

// Turns a stored code back into its script name. The operation text takes the place of a parameter
// name in the error raised for a code that the table lacks.
String* styleNameOf(int32_t code, const char* operation, MethodEnv* env)
{
    for (const StyleName& entry : kStyleNames) {
        if (entry.code == code)
            return env->toplevel()->core()->internStringLatin1(entry.name);
    }
    throwNotAcceptedValue(operation, env);
}

// Both null checks come before either style is looked up, so a null timeStyle is reported even
// when dateStyle is a string no style matches.
void checkStyles(String* dateStyle, String* timeStyle, MethodEnv* env)
{
    if (!dateStyle)
        env->toplevel()->throwNullArgumentError("dateStyle");
    if (!timeStyle)
        env->toplevel()->throwNullArgumentError("timeStyle");
}

// The name list of a style and context, or Error 2008 naming "invalid style or context".
apitext::DateNameKind nameKindOf(String* nameStyle, String* context, bool months, MethodEnv* env)
{
    if (!nameStyle)
        env->toplevel()->throwNullArgumentError("nameStyle");
    if (!context)
        env->toplevel()->throwNullArgumentError("context");
    // The context is checked before the style and for weekdays too, although it only changes the
    // result for full month names. An unknown context is therefore an error even where both
    // accepted ones give the same list.
    bool standalone = context->equalsLatin1("standalone");
    if (!standalone && !context->equalsLatin1("format"))
        throwNotAcceptedValue("invalid style or context", env);
    if (nameStyle->equalsLatin1("full")) {
        // For "full" with "standalone", months give MonthsFullStandalone while weekdays give
        // WeekdaysFull, the same kind as with "format".
        if (months)
            return standalone ? apitext::DateNameKind::MonthsFullStandalone : apitext::DateNameKind::MonthsFull;
        return apitext::DateNameKind::WeekdaysFull;
    }
    if (nameStyle->equalsLatin1("longAbbreviation"))
        return months ? apitext::DateNameKind::MonthsAbbreviated : apitext::DateNameKind::WeekdaysAbbreviated;
    // Months have a single abbreviated list, so "shortAbbreviation" and "longAbbreviation" both
    // give MonthsAbbreviated; only weekdays tell the two apart.
    if (nameStyle->equalsLatin1("shortAbbreviation"))
        return months ? apitext::DateNameKind::MonthsAbbreviated : apitext::DateNameKind::WeekdaysShort;
    throwNotAcceptedValue("invalid style or context", env);
}

String* stringOfUnits(MethodEnv* env, const std::u16string& units)
{
    // The length is passed explicitly, so the text needs no terminator, and it must fit in an
    // int32_t.
    return stringOfUtf16(env, units.data(), static_cast<int32_t>(units.size()));
}

// Shared body of format and formatUTC. It splits the date into six numbers, in UTC or local time
// as the flag says, and hands them to the state's formatter, which reports through the receiver's
// status.
[[gnu::noinline]] String* formatDate(DateTimeFormatterObject* receiver, DateObject* date, bool utc, MethodEnv* env)
{
    double parts[6] = { utc ? date->getUTCFullYear() : date->getFullYear(), utc ? date->getUTCMonth() : date->getMonth(),
        utc ? date->getUTCDate() : date->getDate(), utc ? date->getUTCHours() : date->getHours(),
        utc ? date->getUTCMinutes() : date->getMinutes(), utc ? date->getUTCSeconds() : date->getSeconds() };
    // An invalid date has no parts: its zeros are refused as a year out of range.
    int32_t values[6] = {};
    // Testing the year is enough, because an invalid date yields NaN for every part. The test must
    // precede the casts, since converting NaN to an integer is undefined in C++.
    if (!std::isnan(parts[0])) {
        for (int i = 0; i < 6; ++i)
            values[i] = static_cast<int32_t>(parts[i]);
        // Script months count from 0 and the record's from 1: December arrives as 11 and leaves as
        // 12. The step stays inside the branch so that an invalid date keeps month 0 with its
        // other zeros.
        values[1] += 1;
    }
    // The UTC flag travels with the parts, as the numbers alone do not show which clock they were
    // read from.
    apitext::DateRecord record { values[0], values[1], values[2], values[3], values[4], values[5], utc };
    std::u16string text = apitext::DateFormatState::format(receiver->state(), record, receiver->status());
    return stringOfUnits(env, text);
}

// Copies the native names into a new script vector in their given order. If no names come back,
// the script gets an empty vector, not null.
[[gnu::noinline]] ObjectVectorObject* namesOf(DateTimeFormatterObject* receiver, apitext::DateNameKind kind, MethodEnv* env)
{
    std::vector<std::u16string> names = apitext::DateFormatState::names(receiver->state(), kind, receiver->status());
    ObjectVectorObject* list = newStringVector(env);
    for (const std::u16string& name : names)
        list->setUintProperty(list->get_length(), stringOfUnits(env, name)->toAtom());
    return list;
}

} // namespace

// Creates the native state from a locale name and two styles. Arguments are checked in full before
// anything native is allocated, so those errors leave nothing to release.
Atom glimt_globalization_DateTimeFormatter_iinit(
    DateTimeFormatterObject* receiver, String* requestedLocaleIDName, String* dateStyle, String* timeStyle, MethodEnv* env)
{
    if (!requestedLocaleIDName)
        env->toplevel()->throwNullArgumentError("requestedLocaleIDName");
    checkStyles(dateStyle, timeStyle, env);
    int32_t date = styleCodeOf(dateStyle, env);
    int32_t time = styleCodeOf(timeStyle, env);
    apitext::GlobalizationStatus* status = receiver->status();
    apitext::LocaleRecord* requested = nullptr;
    {
        // The converted name lives only in this block; its characters must not be used after
        // create returns.
        StackUTF8String name(requestedLocaleIDName);
        requested = apitext::LocaleRecord::create(name.c_str(), status);
    }
    apitext::DateFormatState* state = requested ? apitext::DateFormatState::create(date, time, requested, status) : nullptr;
    // This runs before the failure check because throwConstructorFailed does not return, and the
    // record would leak. When the locale could not be created, release receives null.
    apitext::LocaleRecord::release(requested);
    if (!state)
        throwConstructorFailed(env);
    // Stored last, so a failed construction leaves the object without a state. The status written
    // along the way stays on the object.
    receiver->setState(state);
    return undefinedAtom;
}

// Both codes are resolved before the state is touched, so a bad timeStyle does not leave a new
// dateStyle applied.
Atom glimt_globalization_DateTimeFormatter_setDateTimeStyles(
    DateTimeFormatterObject* receiver, String* dateStyle, String* timeStyle, MethodEnv* env)
{
    checkStyles(dateStyle, timeStyle, env);
    int32_t date = styleCodeOf(dateStyle, env);
    int32_t time = styleCodeOf(timeStyle, env);
    apitext::DateFormatState::setStyles(receiver->state(), date, time, receiver->status());
    return undefinedAtom;
}

// Reading a style counts as an operation: it clears the status left by an earlier failure. The
// state is dereferenced directly, so the object must have been constructed.
String* glimt_globalization_DateTimeFormatter_getDateStyle(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    *receiver->status() = apitext::kNoError;
    return styleNameOf(receiver->state()->dateStyle, "getDateStyle", env);
}

String* glimt_globalization_DateTimeFormatter_getTimeStyle(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    *receiver->status() = apitext::kNoError;
    return styleNameOf(receiver->state()->timeStyle, "getTimeStyle", env);
}

String* glimt_globalization_DateTimeFormatter_format(DateTimeFormatterObject* receiver, DateObject* dateTime, MethodEnv* env)
{
    if (!dateTime)
        env->toplevel()->throwNullArgumentError("dateTime");
    return formatDate(receiver, dateTime, false, env);
}

String* glimt_globalization_DateTimeFormatter_formatUTC(DateTimeFormatterObject* receiver, DateObject* dateTime, MethodEnv* env)
{
    if (!dateTime)
        env->toplevel()->throwNullArgumentError("dateTime");
    return formatDate(receiver, dateTime, true, env);
}

// The kind is worked out first, so a refused style or context throws before the state or the
// status is touched.
ObjectVectorObject* glimt_globalization_DateTimeFormatter_getMonthNames(
    DateTimeFormatterObject* receiver, String* nameStyle, String* context, MethodEnv* env)
{
    return namesOf(receiver, nameKindOf(nameStyle, context, true, env), env);
}

ObjectVectorObject* glimt_globalization_DateTimeFormatter_getWeekdayNames(
    DateTimeFormatterObject* receiver, String* nameStyle, String* context, MethodEnv* env)
{
    return namesOf(receiver, nameKindOf(nameStyle, context, false, env), env);
}

int32_t glimt_globalization_DateTimeFormatter_getFirstWeekday(DateTimeFormatterObject* receiver, MethodEnv*)
{
    return apitext::DateFormatState::firstWeekday(receiver->state(), receiver->status());
}

String* glimt_globalization_DateTimeFormatter_getDateTimePattern(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    std::u16string pattern = apitext::DateFormatState::getPattern(receiver->state(), receiver->status());
    return stringOfUnits(env, pattern);
}

// The UTF-16 copy lasts until this native returns, and its length is passed along with the
// pointer. Success or failure is left in the status, as the native itself returns undefined either
// way.
Atom glimt_globalization_DateTimeFormatter_setDateTimePattern(DateTimeFormatterObject* receiver, String* pattern, MethodEnv* env)
{
    if (!pattern)
        env->toplevel()->throwNullArgumentError("pattern");
    StackUTF16String units(pattern);
    apitext::DateFormatState::setPattern(receiver->state(), units.c_str(), units.length(), receiver->status());
    return undefinedAtom;
}

String* glimt_globalization_DateTimeFormatter_get_lastOperationStatus(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

String* glimt_globalization_DateTimeFormatter_get_requestedLocaleIDName(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    return requestedLocaleNameOf(receiver, env);
}

String* glimt_globalization_DateTimeFormatter_get_actualLocaleIDName(DateTimeFormatterObject* receiver, MethodEnv* env)
{
    return actualLocaleNameOf(receiver, env);
}

// A static native has no formatter and so no status to fill in; failures reach the script as
// errors carrying the operation text given here.
ObjectVectorObject* glimt_globalization_DateTimeFormatter_static_getAvailableLocaleIDNames(player::DateTimeFormatterClass*, MethodEnv* env)
{
    return availableLocaleNames(apitext::kCalendarKeyword, "DateTimeFormatter.getAvailableLocaleIDNames", env);
}

} // namespace pondrak::playerlib
