#include "vm/core/PrintWriter.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/core/MathUtils.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/Traits.h"
#include "vm/core/UnicodeUtils.h"

#include <cstring>

namespace pondrak {

namespace {

// How each kind of VM object prints itself.
template <typename T> void printValue(PrintWriter& writer, const T& value)
{
    value.print(writer);
}

void printValue(PrintWriter& writer, const ScriptObject& object)
{
    object.printDebugName(writer);
}

void printValue(PrintWriter& writer, const MethodInfo& method)
{
    method.printName(writer);
}

// Prints value, or nullText when there is none.
template <typename T> PrintWriter& writeOrNull(PrintWriter& writer, const T* value, const char* nullText)
{
    if (!value)
        return writer.writeCString(nullText);
    printValue(writer, *value);
    return writer;
}

} // namespace

void PrintWriter::setCollectedStream(GCOutputStream* stream)
{
    grumel::GC::writeBarrierSlot(&m_collectedStream, stream);
    m_stream = nullptr;
}

void PrintWriter::setStream(OutputStream* stream)
{
    m_stream = stream;
    grumel::GC::writeBarrierSlot(&m_collectedStream, nullptr);
}

PrintWriter& PrintWriter::writeCString(const char* text)
{
    if (!text)
        return *this;
    if (m_stream)
        m_stream->write(text);
    else if (m_collectedStream)
        m_collectedStream->write(text);
    return *this;
}

PrintWriter& PrintWriter::writeBytes(const char* bytes, size_t count)
{
    if (m_stream)
        m_stream->writeN(bytes, count);
    else if (m_collectedStream)
        m_collectedStream->writeN(bytes, count);
    return *this;
}

PrintWriter& PrintWriter::writeChar(char byte)
{
    if (!byte)
        return *this;
    return writeBytes(&byte, 1);
}

PrintWriter& PrintWriter::writeCodepoint(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return writeChar(char(codePoint));
    uint8_t bytes[6];
    int count = utf8EncodeCodePoint(codePoint, bytes);
    return writeBytes(reinterpret_cast<const char*>(bytes), size_t(count));
}

PrintWriter& PrintWriter::writeUnits(const char16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        writeCodepoint(units[i]);
    return *this;
}

PrintWriter& PrintWriter::writeDigits(int64_t value, int32_t radix, bool isUnsigned)
{
    if (value == 0 || value == 1)
        return writeCString(value ? "1" : "0");
    char buffer[MathUtils::kIntegerBufferSize];
    int32_t length = sizeof(buffer);
    const char* digits = MathUtils::formatIntegerDigits(value, buffer, length, radix, isUnsigned);
    return writeBytes(digits, size_t(length));
}

PrintWriter& PrintWriter::writeInt(int32_t value)
{
    return writeDigits(value, 10, false);
}

PrintWriter& PrintWriter::writeUint(uint32_t value)
{
    return writeDigits(value, 10, true);
}

PrintWriter& PrintWriter::writeInt64(int64_t value)
{
    return writeDigits(value, 10, false);
}

PrintWriter& PrintWriter::writeUint64(uint64_t value)
{
    return writeDigits(int64_t(value), 10, true);
}

PrintWriter& PrintWriter::writeHexAddr(uint64_t value)
{
    return writeDigits(int64_t(value), 16, true);
}

PrintWriter& PrintWriter::writeHexDigit(uint32_t digit)
{
    static const char digits[] = "0123456789ABCDEF";
    return writeChar(digits[digit & 0xF]);
}

PrintWriter& PrintWriter::writeHexByte(uint32_t byte)
{
    return writeHexDigit(byte >> 4).writeHexDigit(byte);
}

PrintWriter& PrintWriter::writeHexWord(uint32_t word)
{
    return writeHexByte(word >> 8).writeHexByte(word);
}

PrintWriter& PrintWriter::writeDouble(double value)
{
    FormattedNumber text;
    uint32_t compatibility = m_core ? m_core->currentCompatibilityFlags() : 0;
    MathUtils::formatNumber(kFormatDefault, 15, value, compatibility, text);
    return writeBytes(text.chars(), size_t(text.length()));
}

PrintWriter& PrintWriter::writeString(const String* string)
{
    if (!string)
        return writeCString("(null)");
    string->print(*this);
    return *this;
}

PrintWriter& PrintWriter::writeAtom(Atom atom)
{
    if (atom < kSpecialType)
        return writeCString("null");
    switch (atomKind(atom)) {
    case 0:
        return *this;
    case kObjectType:
        return writeObject(static_cast<const ScriptObject*>(atomPointer(atom)));
    case kNamespaceType:
        return writeNamespace(static_cast<const Namespace*>(atomPointer(atom)));
    case kStringType:
        return writeChar('"').writeString(static_cast<const String*>(atomPointer(atom))).writeChar('"');
    case kSpecialType:
        return writeCString("undefined");
    case kBooleanType:
        return writeCString(atom == trueAtom ? "true" : "false");
    case kIntptrType:
        return writeInt64(atomGetIntptr(atom));
    case kDoubleType:
        return writeDouble(*static_cast<const double*>(atomPointer(atom)));
    default:
        return *this;
    }
}

PrintWriter& PrintWriter::writeObject(const ScriptObject* object)
{
    return writeOrNull(*this, object, "null");
}

PrintWriter& PrintWriter::writeNamespace(const Namespace* ns)
{
    return writeOrNull(*this, ns, "null");
}

PrintWriter& PrintWriter::writeTraits(const Traits* traits)
{
    return writeOrNull(*this, traits, "*");
}

PrintWriter& PrintWriter::writeMethodInfo(const MethodInfo* method)
{
    return writeOrNull(*this, method, "null");
}

PrintWriter& PrintWriter::writeNamespaceSet(const NamespaceSet* set)
{
    return writeOrNull(*this, set, "null");
}

PrintWriter& PrintWriter::writeMultiname(const Multiname& name)
{
    name.format(*this);
    return *this;
}

PrintWriter& PrintWriter::writePrintable(const Printable* printable)
{
    return writeOrNull(*this, printable, "null");
}

PrintWriter& PrintWriter::format(const char* pattern, const String* s1, const String* s2, const String* s3)
{
    const String* arguments[] = { s1, s2, s3 };
    for (const char* p = pattern; *p; p++) {
        if (*p != '%') {
            writeChar(*p);
            continue;
        }
        char next = *++p;
        if (!next)
            break;
        if (next >= '1' && next <= '3' && arguments[next - '1'])
            writeString(arguments[next - '1']);
    }
    return *this;
}

void String::print(PrintWriter& writer) const
{
    if (is8Bit() && isSevenBit()) {
        writer.writeBytes(reinterpret_cast<const char*>(latin1Chars()), size_t(m_length));
        return;
    }
    if (is8Bit()) {
        const uint8_t* units = latin1Chars();
        for (int32_t i = 0; i < m_length; i++)
            writer.writeCodepoint(units[i]);
        return;
    }
    writer.writeUnits(utf16Chars(), m_length);
}

// String output stream.

StringOutputStream::~StringOutputStream()
{
    if (m_buffer)
        grumel::GC::freeObject(m_buffer);
    m_gc = nullptr;
    m_buffer = nullptr;
    m_length = 0;
}

void StringOutputStream::write(const char* text)
{
    writeN(text, std::strlen(text));
}

void StringOutputStream::writeN(const char* bytes, size_t count)
{
    if (!count)
        return;
    size_t needed = size_t(m_length) + count + 1;
    if (needed >= (size_t(1) << 31))
        grumel::GCHeap::abortObjectTooLarge();
    size_t capacity = m_buffer ? grumel::blockHeaderOf(m_buffer)->size : 0;
    if (needed > capacity) {
        size_t grown = std::max(needed, capacity * 2);
        grown = std::min(grown, (size_t(1) << 31) - 1);
        auto* buffer = static_cast<char*>(m_gc->alloc(grown, 0));
        if (m_buffer) {
            std::memcpy(buffer, m_buffer, size_t(m_length));
            grumel::GC::freeObject(m_buffer);
        }
        m_buffer = buffer;
    }
    std::memmove(m_buffer + m_length, bytes, count);
    m_length += int32_t(count);
    m_buffer[m_length] = 0;
}

StringBuilder::StringBuilder(StringCore* core)
    : PrintWriter(core)
    , m_output(core->gc())
{
    setStream(&m_output);
}

String* StringBuilder::toString() const
{
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(m_output.text()), m_output.length());
}

} // namespace pondrak
