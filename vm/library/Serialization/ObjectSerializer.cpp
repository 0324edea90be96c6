/*
 * Chooses between the host's AMF0 code and a newly built Amf3Reader or Amf3Writer, by the object
 * encoding alone. Host access goes through hostOf, and a missing host is fatal only for AMF0: AMF
 * 3 then runs with the caller's hooks or none, and text conversion reports that nothing was
 * converted.
 */
#include "vm/library/Serialization/ObjectSerializer.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"

namespace pondrak::serialization {

namespace {

SerializationHost* hostOf(Toplevel* toplevel)
{
    // The cast is unchecked, so callers must pass a LibraryToplevel.
    return static_cast<LibraryToplevel*>(toplevel)->serializationHost();
}

// The host that reads and writes AMF0; ArgumentError 1508 without one.
SerializationHost* amf0Host(Toplevel* toplevel)
{
    SerializationHost* host = hostOf(toplevel);
    if (!host)
        toplevel->throwArgumentError(kInvalidArgumentError, "objectEncoding");
    return host;
}

SerializationHooks* amf3Hooks(Toplevel* toplevel, SerializationHooks* given)
{
    // The caller's hooks win, and the host is not even asked for its own.
    if (given)
        return given;
    SerializationHost* host = hostOf(toplevel);
    return host ? host->amf3Hooks(toplevel) : nullptr;
}

} // namespace

bool knowsCharacterSets(Toplevel* toplevel)
{
    return hostOf(toplevel) != nullptr;
}

String* decodeMultiByte(Toplevel* toplevel, const uint8_t* bytes, uint32_t length, String* charSet, bool& consumed)
{
    SerializationHost* host = hostOf(toplevel);
    String* text = host ? host->decodeText(toplevel, bytes, length, charSet) : nullptr;
    // A null from the host counts as not decoded, while an empty string it returns counts as
    // consumed.
    consumed = text != nullptr;
    return text ? text : toplevel->core()->emptyString();
}

bool encodeMultiByte(Toplevel* toplevel, String* value, String* charSet, std::string& bytes)
{
    SerializationHost* host = hostOf(toplevel);
    // Without a host the test stops here and bytes stays untouched.
    return host && host->encodeText(toplevel, value, charSet, bytes);
}

Atom readObject(Toplevel* toplevel, uint32_t objectEncoding, DataInput& source, SerializationHooks* hooks)
{
    // Encodings 0 to 2 go to the host, and hooks are not passed along on that path.
    if (objectEncoding < 3)
        return amf0Host(toplevel)->readAmf0(toplevel, source);
    Amf3Reader reader(source, toplevel, amf3Hooks(toplevel, hooks));
    return reader.readAtom();
}

void writeObject(Toplevel* toplevel, uint32_t objectEncoding, DataOutput& target, Atom value, SerializationHooks* hooks)
{
    if (objectEncoding < 3) {
        amf0Host(toplevel)->writeAmf0(toplevel, target, value);
        return;
    }
    Amf3Writer writer(target, toplevel, amf3Hooks(toplevel, hooks));
    writer.writeAtom(value);
}

} // namespace pondrak::serialization
