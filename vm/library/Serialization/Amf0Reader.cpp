/*
 * Turns AMF0 bytes into script values by reading a marker byte and dispatching on it. Control runs
 * from readAtom through readAtomOrEnd to readMarked, whose containers call back for each member or
 * element, so nested data becomes native recursion bounded by m_depth. Objects and arrays enter
 * m_objects in stream order, since a reference marker names them by position. Dates, XML and
 * switched values take no position, and this numbering must stay in step with Amf0Writer.
 */
#include "vm/library/Serialization/Amf0Reader.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Date/internal/DateArithmetic.h"
#include "vm/library/Serialization/internal/Externalizable.h"

#include <cmath>

namespace pondrak::serialization {

Amf0Reader::Amf0Reader(DataInput& source, Toplevel* toplevel, SerializationHooks* hooks)
    : m_source(source)
    , m_toplevel(toplevel)
    , m_hooks(hooks)
    , m_in(source, toplevel)
    , m_objects(toplevel->core()->gc())
{
}

String* Amf0Reader::readName()
{
    uint16_t length = m_in.readValue<uint16_t>();
    return m_in.readText(length, false);
}

Atom Amf0Reader::readAtom()
{
    Atom value = undefinedAtom;
    // An object-end marker is legal only where a member value could stand; at the top level or as
    // an array element it raises a RangeError.
    if (!readAtomOrEnd(value))
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    return value;
}

bool Amf0Reader::readAtomOrEnd(Atom& value)
{
    uint8_t marker = readByte();
    if (marker == kAmf0ObjectEnd)
        return false;
    // The end marker has returned already, so only real values count towards the depth, and the
    // decrement below pairs with this line.
    if (++m_depth > kMaxNesting)
        m_toplevel->throwError(kStackOverflowError);
    value = readMarked(marker);
    --m_depth;
    return true;
}

Atom Amf0Reader::readMarked(uint8_t marker)
{
    AvmCore* core = m_toplevel->core();
    switch (marker) {
    case kAmf0Number:
        return core->doubleToAtom(m_in.readValue<double>());
    case kAmf0Boolean:
        return readByte() ? trueAtom : falseAtom;
    case kAmf0String:
        return readName()->toAtom();
    case kAmf0LongString:
        return m_in.readText(m_in.readValue<uint32_t>(), false)->toAtom();
    case kAmf0Null:
        return nullObjectAtom;
    case kAmf0Undefined:
    case kAmf0Unsupported:
        return undefinedAtom;
    case kAmf0Reference: {
        Atom value;
        if (!m_objects.at(m_in.readValue<uint16_t>(), value))
            m_toplevel->throwRangeError(kIndexOutOfBoundsError);
        return value;
    }
    case kAmf0Object: {
        Atom object = m_toplevel->builtinClass(BuiltinClassId::Object)->constructObject()->toAtom();
        // Entered before its members are read, so that a member may refer back to the object
        // holding it and later positions count it first.
        m_objects.add(object);
        readMembers(object);
        return object;
    }
    case kAmf0TypedObject: {
        String* alias = core->internString(readName());
        Atom classAtom = m_toplevel->getClassForAlias(alias);
        auto* cls = static_cast<ClassClosure*>(atomToScriptObject(classAtom));
        // Slot 0 holds the receiver and is not counted in the argument count, so the constructor
        // runs with no arguments.
        Atom argv[1] = { nullObjectAtom };
        Atom object = cls->construct(0, argv);
        m_objects.add(object);
        readMembers(object);
        return object;
    }
    case kAmf0EcmaArray: {
        // The count is a hint only: the members run to the end marker.
        m_in.readValue<uint32_t>();
        auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(BuiltinClassId::Array));
        Atom array = arrays->newArray(0)->toAtom();
        m_objects.add(array);
        readMembers(array);
        return array;
    }
    case kAmf0StrictArray:
        return readStrictArray();
    case kAmf0Date:
        return readDate();
    case kAmf0XmlDocument: {
        String* text = m_in.readText(m_in.readValue<uint32_t>(), false);
        Atom argv[2] = { nullObjectAtom, text->toAtom() };
        return m_toplevel->builtinClass(BuiltinClassId::XML)->construct(1, argv);
    }
    case kAmf0Switch:
        return readSwitched();
    default:
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    }
}

void Amf0Reader::readMembers(Atom object)
{
    AvmCore* core = m_toplevel->core();
    for (;;) {
        String* name = core->internString(readName());
        Atom value = undefinedAtom;
        // The name comes before the marker, so the name in front of the end marker is read and
        // then dropped. Only the store below is guarded: errors from decoding the data still reach
        // the caller.
        if (!readAtomOrEnd(value))
            return;
        // A member the object refuses is reported on the console, not raised.
        Exception* raised = callGuarded(m_toplevel, [&] { m_toplevel->setPublicProperty(object, name, value); });
        if (raised) {
            Atom error = raised->atom;
            // Turning the error into text can itself raise, hence a second guard; reading then
            // goes on with the next member.
            callGuarded(m_toplevel, [&] { core->console().writeString(core->atomToString(error)).writeChar('\n'); });
        }
    }
}

Atom Amf0Reader::readStrictArray()
{
    uint32_t count = m_in.readValue<uint32_t>();
    // Every value takes a byte at least.
    if (count > m_source.available())
        m_toplevel->throwEOFError(kEndOfStreamError);
    auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(BuiltinClassId::Array));
    ArrayObject* array = arrays->newArray(count);
    m_objects.add(array->toAtom());
    for (uint32_t i = 0; i < count; ++i)
        array->setUintProperty(i, readAtom());
    return array->toAtom();
}

Atom Amf0Reader::readDate()
{
    double time = m_in.readValue<double>();
    // The time zone is read only to move past its two bytes; the time alone decides the date.
    m_in.readValue<int16_t>();
    if (!std::isfinite(time) || std::fabs(time) > date::kMaxTime)
        time = NAN;
    else
        time = std::trunc(time) + 0.0;
    auto* dates = static_cast<DateClass*>(m_toplevel->builtinClass(BuiltinClassId::Date));
    return dates->newDate(time)->toAtom();
}

Atom Amf0Reader::readSwitched()
{
    // Shares m_source, so it continues at the current byte. Using m_in instead would carry its
    // tables from one switched value to the next.
    Amf3Reader switched(m_source, m_toplevel, m_hooks);
    return switched.readAtom();
}

} // namespace pondrak::serialization
