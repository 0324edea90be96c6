#pragma once

#include "gc/GCObject.h"
#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>

namespace pondrak {

class MethodInfo;
class Multiname;
class Namespace;
class NamespaceSet;
class PrintWriter;
class ScriptObject;
class String;
class StringCore;
class Traits;

// A text output stream outside the collector.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(const char* text) = 0;
    virtual void writeN(const char* bytes, size_t count) = 0;
};

// A text output stream that lives in collected memory.
class GCOutputStream : public grumel::GCFinalizedObject {
public:
    virtual void write(const char* text) = 0;
    virtual void writeN(const char* bytes, size_t count) = 0;
};

// Anything that can print itself through a writer.
class Printable {
public:
    virtual ~Printable() = default;
    virtual void print(PrintWriter& writer) const = 0;
};

// The VM's text writer: composes UTF-8 text and hands it to one stream. Without a
// stream every write does nothing. Each write returns the writer, so calls chain.
class PrintWriter {
public:
    PrintWriter() = default;
    explicit PrintWriter(StringCore* core, OutputStream* stream = nullptr)
        : m_stream(stream)
        , m_core(core)
    {
    }
    PrintWriter(const PrintWriter&) = delete;
    PrintWriter& operator=(const PrintWriter&) = delete;

    void setCollectedStream(GCOutputStream* stream);
    void setStream(OutputStream* stream);
    void setCore(StringCore* core) { m_core = core; }
    StringCore* core() const { return m_core; }

    PrintWriter& writeCString(const char* text);
    PrintWriter& writeBytes(const char* bytes, size_t count);
    PrintWriter& writeChar(char byte);
    PrintWriter& writeCodepoint(uint32_t codePoint);
    PrintWriter& writeUnits(const char16_t* units, int32_t count);
    PrintWriter& writeInt(int32_t value);
    PrintWriter& writeUint(uint32_t value);
    PrintWriter& writeInt64(int64_t value);
    PrintWriter& writeUint64(uint64_t value);
    PrintWriter& writeHexAddr(uint64_t value);
    PrintWriter& writeHexDigit(uint32_t digit);
    PrintWriter& writeHexByte(uint32_t byte);
    PrintWriter& writeHexWord(uint32_t word);
    PrintWriter& writeDouble(double value);
    PrintWriter& writeString(const String* string);
    PrintWriter& writeAtom(Atom atom);
    // The object's debug name.
    PrintWriter& writeObject(const ScriptObject* object);
    // The namespace's URI.
    PrintWriter& writeNamespace(const Namespace* ns);
    // The type's name; no type is "*".
    PrintWriter& writeTraits(const Traits* traits);
    PrintWriter& writeMethodInfo(const MethodInfo* method);
    PrintWriter& writeNamespaceSet(const NamespaceSet* set);
    PrintWriter& writeMultiname(const Multiname& name);
    PrintWriter& writePrintable(const Printable* printable);
    // Copies the pattern, writing s1, s2 or s3 for %1, %2 or %3; a % before any other
    // byte writes neither.
    PrintWriter& format(
        const char* pattern, const String* s1 = nullptr, const String* s2 = nullptr, const String* s3 = nullptr);

private:
    PrintWriter& writeDigits(int64_t value, int32_t radix, bool isUnsigned);

    GCOutputStream* m_collectedStream { nullptr };
    OutputStream* m_stream { nullptr };
    StringCore* m_core { nullptr };
};

// A growable text buffer in collected memory; the byte after the text is always 0 once
// anything is written.
class StringOutputStream : public OutputStream {
public:
    explicit StringOutputStream(grumel::GC* gc)
        : m_gc(gc)
    {
    }
    ~StringOutputStream() override;
    StringOutputStream(const StringOutputStream&) = delete;
    StringOutputStream& operator=(const StringOutputStream&) = delete;

    void write(const char* text) override;
    void writeN(const char* bytes, size_t count) override;

    const char* text() const { return m_buffer ? m_buffer : ""; }
    int32_t length() const { return m_length; }

private:
    grumel::GC* m_gc;
    char* m_buffer { nullptr };
    int32_t m_length { 0 };
};

// A writer over its own string buffer, for composing a String on the stack (the buffer
// is kept alive by the stack scan).
class StringBuilder : public PrintWriter {
public:
    explicit StringBuilder(StringCore* core);

    // The text written so far as a new String.
    String* toString() const;
    const char* text() const { return m_output.text(); }
    int32_t length() const { return m_output.length(); }

private:
    StringOutputStream m_output;
};

} // namespace pondrak
