/*
 * Carries the script's Date operations over to the arithmetic in pondrak::date. Arguments arrive
 * as atoms, become doubles or UTF-16 text here, and end up as one time value that a DateObject
 * keeps in m_time. The getters and setters are stamped out by macros and differ only in an index,
 * which date::field and date::setFields decode into a field and a choice of UTC or local time. The
 * class closure needs its prototype before newDate runs, since a date made there takes that
 * prototype as its delegate.
 */
#include "vm/library/Date/DateNatives.h"

#include "platform/VMPI.h"
#include "vm/core/AvmCore.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Date/internal/DateArithmetic.h"
#include "vm/library/NativeClassFactory.h"

#include <cmath>
#include <limits>
#include <string>

namespace pondrak {

namespace {

// The text is dereferenced at once, so it must not be null. The result is a separate copy, in the
// form that date::parse reads.
std::u16string unitsOf(const String* text)
{
    std::u16string units;
    units.reserve(size_t(text->length()));
    for (int32_t i = 0; i < text->length(); ++i)
        units.push_back(char16_t(text->charAt(i)));
    return units;
}

String* newString(AvmCore* core, const std::u16string& units)
{
    return core->newStringUTF16(units.data(), int32_t(units.size()));
}

// The wall clock in whole milliseconds.
double now()
{
    return std::trunc(vmpiGetDate());
}

const date::TimeZone& zone()
{
    return date::systemTimeZone();
}

} // namespace

// The prototype is made with DateObject::create and not with newDate, because newDate reads
// prototypePtr(), which this step is still filling in.
ClassClosure* DateClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made = newNativeClassClosure<DateClass>(cvtable);
    // Date.prototype is itself a date, an invalid one.
    made->setPrototypePtr(
        DateObject::create(instanceTraitsOfClassTable(cvtable), toplevelOfClassTable(cvtable)->core(), date::kNaN));
    return made;
}

// DateObject::create sets no delegate itself; the link to Date.prototype is made here. The time is
// stored as given, with no clipping at this point.
DateObject* DateClass::newDate(double time)
{
    DateObject* made = DateObject::create(instanceTraitsOfClassTable(vtable()), core(), time);
    made->setDelegate(prototypePtr());
    return made;
}

// The script's arguments are argv[1] to argv[argc]; argv[0] is not one of them. The count picks
// the form: none reads the clock, one is a time value or a text, two or more are calendar fields
// in local time.
Atom DateClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* avm = core();
    if (argc == 0)
        return newDate(now())->toAtom();
    if (argc == 1) {
        Atom value = argv[1];
        // The null string atom has string kind too, so it is ruled out by hand and goes to
        // atomToNumber, as does every argument that is not a string.
        double time = atomKind(value) == kStringType && value != nullStringAtom
            ? date::parse(unitsOf(avm->atomToString(value)), zone())
            : avm->atomToNumber(value);
        // A parsed and a converted time both pass through timeClip, which drops fractions and
        // turns out-of-range values into NaN: 12.7 is stored as 12.
        return newDate(date::timeClip(time))->toAtom();
    }
    // Fields not given keep these defaults. The day of the month counts from 1 and the month from
    // 0, so new Date(2020, 1) is 1 February 2020 at local midnight. Arguments past the seventh are
    // not even converted.
    double fields[date::kFieldCount] = { 0, 0, 1, 0, 0, 0, 0 };
    for (int32_t i = 0; i < argc && size_t(i) < date::kFieldCount; ++i)
        fields[i] = avm->atomToNumber(argv[i + 1]);
    return newDate(date::timeFromFields(fields, true, zone()))->toAtom();
}

// Makes no DateObject: the clock value goes straight to the formatter, in the same form that
// _toString(0) uses.
Atom DateClass::call(int32_t, Atom*)
{
    return newString(core(), date::format(now(), 0, zone()))->toAtom();
}

double DateClass::parse(Atom s)
{
    return date::parse(unitsOf(core()->atomToString(s)), zone());
}

// Gives a bare number, not a date, and takes the fields as UTC: with local false, timeFromFields
// does not consult the zone it is handed. The seven atoms are converted in parameter order and
// trailing arguments are ignored. A field that converts to NaN or infinity makes the result NaN.
double DateClass::UTC(
    Atom year, Atom month, Atom date, Atom hours, Atom minutes, Atom seconds, Atom ms, Atom*, uint32_t)
{
    AvmCore* avm = core();
    const Atom given[date::kFieldCount] = { year, month, date, hours, minutes, seconds, ms };
    double fields[date::kFieldCount];
    for (size_t i = 0; i < date::kFieldCount; ++i)
        fields[i] = avm->atomToNumber(given[i]);
    return date::timeFromFields(fields, false, zone());
}

// The object is constructed in place in memory obtained through the collector, so no delete
// belongs to it. Setting the delegate is left to the caller.
DateObject* DateObject::create(Traits* traits, AvmCore* core, double time)
{
    void* memory = ScriptObject::allocInstance(core->gc(), traits, sizeof(DateObject));
    return new (memory) DateObject(traits, time);
}

// Writes the text form between angle brackets, then @ and the object's atom in hex, which tells
// apart two dates holding the same time.
void DateObject::printDebugName(PrintWriter& writer) const
{
    std::u16string text = date::format(m_time, 0, zone());
    writer.writeChar('<').writeUnits(text.data(), int32_t(text.size())).writeCString(">@");
    writer.writeHexAddr(uint64_t(toAtom()));
}

double DateObject::valueOf()
{
    return m_time;
}

String* DateObject::_toString(int32_t index)
{
    return newString(core(), date::format(m_time, index, zone()));
}

// Returns what was stored, not what was passed: a value out of range or not finite leaves the date
// invalid and gives NaN.
double DateObject::_setTime(double value)
{
    m_time = date::timeClip(value);
    return m_time;
}

// Indexes 0 to 7 read UTC fields and 8 to 15 the same fields in local time; 16 is the zone offset
// and 17 the time value itself. For example, 10 is local and 10 % 8 = 2, the day of the month.
double DateObject::_get(int32_t index)
{
    return date::field(m_time, index, zone());
}

// The index runs from 1 to 7 or from -1 to -7, never 0. Its size names the first field to set and
// its sign the clock; further values fill the fields that follow.
double DateObject::set(int index, Atom* values, uint32_t count)
{
    AvmCore* avm = core();
    double numbers[date::kFieldCount];
    uint32_t used = 0;
    // Zero-based position of the first field. For _setHours, index 4 gives 3, which leaves room
    // for four values: hours, minutes, seconds and milliseconds. The loop bound drops any beyond
    // that, so numbers cannot overflow.
    size_t first = size_t(std::abs(index)) - 1;
    for (; used < count && first + used < date::kFieldCount; ++used) {
        numbers[used] = avm->atomToNumber(values[used]);
        // The first NaN settles the result, so the remaining atoms are not converted and whatever
        // their conversion would run does not happen.
        if (std::isnan(numbers[used])) {
            m_time = date::kNaN;
            return m_time;
        }
    }
    // m_time is read only now, after the conversions, so if converting an argument changes this
    // date, the new fields are applied to the changed time.
    m_time = date::setFields(m_time, index, numbers, used, zone());
    return m_time;
}

// The getters, each one field of the getter table.
#define GLIMT_DATE_GETTERS(X)                                                                                          \
    X(getUTCFullYear, 0)                                                                                               \
    X(getUTCMonth, 1)                                                                                                  \
    X(getUTCDate, 2)                                                                                                   \
    X(getUTCDay, 3)                                                                                                    \
    X(getUTCHours, 4)                                                                                                  \
    X(getUTCMinutes, 5)                                                                                                \
    X(getUTCSeconds, 6)                                                                                                \
    X(getUTCMilliseconds, 7)                                                                                           \
    X(getFullYear, 8)                                                                                                  \
    X(getMonth, 9)                                                                                                     \
    X(getDate, 10)                                                                                                     \
    X(getDay, 11)                                                                                                      \
    X(getHours, 12)                                                                                                    \
    X(getMinutes, 13)                                                                                                  \
    X(getSeconds, 14)                                                                                                  \
    X(getMilliseconds, 15)                                                                                             \
    X(getTimezoneOffset, 16)                                                                                           \
    X(getTime, 17)
// The index must agree with the numbering that date::field decodes; a new or moved entry in the
// table needs the same change there.
#define GLIMT_DATE_GETTER(name, index)                                                                                 \
    double DateObject::name()                                                                                          \
    {                                                                                                                  \
        return _get(index);                                                                                            \
    }
GLIMT_DATE_GETTERS(GLIMT_DATE_GETTER)
#undef GLIMT_DATE_GETTER

// The setters, from field |index| on, UTC for negative indexes.
#define GLIMT_DATE_SETTERS(X)                                                                                          \
    X(_setFullYear, 1)                                                                                                 \
    X(_setMonth, 2)                                                                                                    \
    X(_setDate, 3)                                                                                                     \
    X(_setHours, 4)                                                                                                    \
    X(_setMinutes, 5)                                                                                                  \
    X(_setSeconds, 6)                                                                                                  \
    X(_setMilliseconds, 7)                                                                                             \
    X(_setUTCFullYear, -1)                                                                                             \
    X(_setUTCMonth, -2)                                                                                                \
    X(_setUTCDate, -3)                                                                                                 \
    X(_setUTCHours, -4)                                                                                                \
    X(_setUTCMinutes, -5)                                                                                              \
    X(_setUTCSeconds, -6)                                                                                              \
    X(_setUTCMilliseconds, -7)
#define GLIMT_DATE_SETTER(name, index)                                                                                 \
    double DateObject::name(Atom* rest, uint32_t restCount)                                                            \
    {                                                                                                                  \
        return set(index, rest, restCount);                                                                            \
    }
GLIMT_DATE_SETTERS(GLIMT_DATE_SETTER)
#undef GLIMT_DATE_SETTER

} // namespace pondrak
