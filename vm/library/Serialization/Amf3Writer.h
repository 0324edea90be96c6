#pragma once

// The AMF 3 writer: turns a script value graph into bytes on a DataOutput. One writer serves
// one top-level writeObject; its reference tables (strings, objects, traits) start empty.
// Numbers go out in the writer's own byte order, big endian unless an externalizable object
// changes it through its ObjectOutput.

#include "vm/core/Atom.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/internal/ReferenceTable.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class ScriptObject;
class String;
class Toplevel;
class Traits;

namespace serialization {

class Amf3Reader;
class Amf3Writer;

// What a host adds to the object serialisation: its own classes. Each hook answers whether
// it took the value; the core's hooks take nothing.
class SerializationHooks {
public:
    virtual bool writeAtom(Amf3Writer&, Atom) { return false; }
    virtual bool readAtom(Amf3Reader&, uint8_t /*marker*/, Atom& /*value*/) { return false; }

protected:
    ~SerializationHooks() = default;
};

enum Amf3Marker : uint8_t {
    kUndefinedMarker = 0x00,
    kNullMarker = 0x01,
    kFalseMarker = 0x02,
    kTrueMarker = 0x03,
    kIntegerMarker = 0x04,
    kDoubleMarker = 0x05,
    kStringMarker = 0x06,
    kXmlDocumentMarker = 0x07,
    kDateMarker = 0x08,
    kArrayMarker = 0x09,
    kObjectMarker = 0x0A,
    kXmlMarker = 0x0B,
    kByteArrayMarker = 0x0C,
    kIntVectorMarker = 0x0D,
    kUintVectorMarker = 0x0E,
    kDoubleVectorMarker = 0x0F,
    kObjectVectorMarker = 0x10,
    kDictionaryMarker = 0x11,
};

constexpr uint32_t kMaxU29 = 0x1FFFFFFF;
// Values nest at most this deep; deeper graphs raise the stack-overflow error before the
// native stack runs out.
constexpr uint32_t kMaxNesting = 2048;

// The traits word of inline traits.
constexpr uint32_t kInlineTraits = 3;
constexpr uint32_t kExternalizableTraits = 4;
constexpr uint32_t kDynamicTraits = 8;

class Amf3Writer {
public:
    Amf3Writer(DataOutput& target, Toplevel* toplevel, SerializationHooks* hooks = nullptr);

    Toplevel* toplevel() const { return m_toplevel; }
    DataSettings& settings() { return m_settings; }

    void writeAtom(Atom value);
    // RangeError 2006 above 0x1FFFFFFF.
    void writeU29(uint32_t value);
    // A string body: 0x01 for the empty string, a reference, or the length and the UTF-8 bytes.
    void writeString(String* value);
    // A dynamic member: the name as a string body, then the value; TypeError 2007 for a null
    // name.
    void writeDynamicProperty(String* name, Atom value);

    // The stream primitives, in the writer's byte order.
    void writeBytes(const void* bytes, uint32_t count);
    template <typename T> void writeValue(T value)
    {
        toByteOrder(value, m_settings.endian);
        writeBytes(&value, sizeof(T));
    }
    void writeUTFText(String* value, bool withLength);

private:
    void writeMarker(uint8_t marker) { writeValue(marker); }
    void writeDouble(double value) { writeValue(value); }
    // Writes the marker; then a reference when the object was written before (true), or
    // enters it in the object table (false) for its body to follow.
    bool writeReference(uint8_t marker, ScriptObject* object);
    void writeObjectValue(ScriptObject* object);
    void writeXML(ScriptObject* xml);
    void writeDate(double time);
    void writeArray(ScriptObject* array);
    void writeByteArray(ScriptObject* byteArray);
    void writeDictionary(ScriptObject* dictionary);
    template <typename VectorObject, typename Element> void writeNumericVector(VectorObject* vector);
    void writeObjectVector(ScriptObject* vector);
    void writeObject(ScriptObject* object);
    // The start of the class's description in the traits data: the alias, the flags, the
    // count of sealed names and the names.
    uint32_t describeTraits(ScriptObject* object);
    void writeExternal(ScriptObject* object);
    void writeDynamicMembers(ScriptObject* object);
    Atom dataAt(uint32_t index) const;

    DataOutput& m_target;
    Toplevel* m_toplevel;
    AvmCore* m_core;
    SerializationHooks* m_hooks;
    DataSettings m_settings;
    ReferenceMap m_strings;
    ReferenceMap m_objects;
    ReferenceMap m_traits;
    // Traits descriptions, one after the other; the traits table holds their starts.
    ReferenceList m_traitsStarts;
    ReferenceList m_traitsData;
    uint32_t m_depth { 0 };
};

// Whether the value is a function object or a method closure: functions are not written.
bool isFunctionValue(Atom value);

} // namespace serialization
} // namespace pondrak
