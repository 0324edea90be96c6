/*
 * Forwards script calls on an ObjectOutput to the Amf3Writer that setWriter attached. The stream
 * methods first fetch it through writer(), which raises when none is attached, and only then check
 * their arguments, so a detached stream reports itself before a null argument. Byte order and
 * object encoding are read from and changed in the writer's settings, because this object holds
 * nothing but the pointer.
 */
#include "vm/library/Serialization/ObjectOutputNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <string>

namespace pondrak {

ClassClosure* ObjectOutputClass::createClassClosure(VTable* cvtable)
{
    return newClassOfNativeInstances<ObjectOutputClass, ObjectOutputObject>(cvtable);
}

Atom ObjectOutputClass::construct(int32_t, Atom*)
{
    throwNotInstantiableClass(this);
}

serialization::Amf3Writer& ObjectOutputObject::writer()
{
    // The throw does not return, so the dereference below is reached only with a writer attached.
    if (!m_writer)
        AvmCore::threadToplevel()->throwNullArgumentError("[INTERNAL ERROR m_out]");
    return *m_writer;
}

void ObjectOutputObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    serialization::Amf3Writer& out = writer();
    if (!bytes)
        out.toplevel()->throwNullArgumentError("bytes");
    const bytes::ByteStore& source = bytes->store();
    // An offset equal to the source's length passes and leaves nothing to write. This check must
    // come first, because the subtractions below are unsigned and would wrap for a larger offset.
    if (offset > source.length())
        out.toplevel()->throwRangeError(kIndexOutOfBoundsError);
    // Zero means everything from offset on: with 10 bytes and offset 4, length becomes 6.
    if (length == 0)
        length = source.length() - offset;
    // Compared by subtraction, since offset + length could overflow 32 bits. With 10 bytes and
    // offset 4, a length of 7 exceeds the 6 left and raises before anything is written.
    if (length > source.length() - offset)
        out.toplevel()->throwRangeError(kIndexOutOfBoundsError);
    out.writeBytes(source.data() + offset, length);
}

void ObjectOutputObject::writeBoolean(bool value)
{
    writer().writeValue(uint8_t(value ? 1 : 0));
}

void ObjectOutputObject::writeByte(int32_t value)
{
    // Keeps the low 8 bits without a range check: -1 is written as 255 and 300 as 44.
    writer().writeValue(uint8_t(value));
}

void ObjectOutputObject::writeShort(int32_t value)
{
    // Keeps the low 16 bits: 65537 is written as 1.
    writer().writeValue(uint16_t(value));
}

void ObjectOutputObject::writeInt(int32_t value)
{
    writer().writeValue(uint32_t(value));
}

void ObjectOutputObject::writeUnsignedInt(uint32_t value)
{
    writer().writeValue(value);
}

void ObjectOutputObject::writeFloat(double value)
{
    writer().writeValue(float(value));
}

void ObjectOutputObject::writeDouble(double value)
{
    writer().writeValue(value);
}

void ObjectOutputObject::writeMultiByte(String* value, String* charSet)
{
    serialization::Amf3Writer& out = writer();
    if (!value)
        out.toplevel()->throwNullArgumentError("value");
    if (!charSet)
        out.toplevel()->throwNullArgumentError("charSet");
    // As a byte array's: the toplevel's host converts; the VM's own knows no character sets
    // and writes nothing.
    std::string bytes;
    if (serialization::encodeMultiByte(out.toplevel(), value, charSet, bytes))
        out.writeBytes(bytes.data(), uint32_t(bytes.size()));
}

void ObjectOutputObject::writeUTF(String* value)
{
    serialization::Amf3Writer& out = writer();
    if (!value)
        out.toplevel()->throwNullArgumentError("value");
    // The flag is all that separates this call from the one in writeUTFBytes.
    out.writeUTFText(value, true);
}

void ObjectOutputObject::writeUTFBytes(String* value)
{
    serialization::Amf3Writer& out = writer();
    if (!value)
        out.toplevel()->throwNullArgumentError("value");
    out.writeUTFText(value, false);
}

void ObjectOutputObject::writeObject(Atom object)
{
    // Continues with the enclosing writer; serialization::writeObject would build a new Amf3Writer
    // instead.
    writer().writeAtom(object);
}

uint32_t ObjectOutputObject::get_objectEncoding()
{
    return writer().settings().objectEncoding;
}

void ObjectOutputObject::set_objectEncoding(uint32_t version)
{
    serialization::Amf3Writer& out = writer();
    serialization::setObjectEncoding(out.toplevel(), out.settings(), version);
}

String* ObjectOutputObject::get_endian()
{
    serialization::Amf3Writer& out = writer();
    return serialization::nameOfEndian(out.toplevel()->core(), out.settings().endian);
}

void ObjectOutputObject::set_endian(String* type)
{
    serialization::Amf3Writer& out = writer();
    serialization::setEndian(out.toplevel(), out.settings(), type);
}

} // namespace pondrak
