#pragma once

// AMF0 for values of the legacy engine, both ways: a writing serializer appends to a buffer it
// owns, a reading one walks bytes it does not own. Objects written in full take the next
// reference index (kept in the object's extension, -1 when unwritten) and are written again as
// references until clearReferences; several values of one message share the references. Reading
// past the end never reads outside the data: the overrun flag is set and what is missing reads
// as 0, empty or nothing, and values nested deeper than kMaxNesting end the read the same way.

#include "legacy/core/ScriptAtom.h"
#include "net/connections/BigEndianBuffer.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;

class Amf0Writer {
public:
    // Objects and arrays nest at most this deep when read or written.
    static constexpr uint32_t kMaxNesting = 256;

    // Writing.
    Amf0Writer(CorePlayer* owner, bool strictArrays);
    // Reading bytes the caller keeps for the serializer's lifetime.
    Amf0Writer(const uint8_t* data, int32_t length, CorePlayer* owner, bool strictArrays);
    virtual ~Amf0Writer();

    Amf0Writer(const Amf0Writer&) = delete;
    Amf0Writer& operator=(const Amf0Writer&) = delete;

    // One value with its marker; the marker written (17 when the script-engine hook wrote it).
    uint8_t writeAtom(const ScriptAtom& value, bool clear);
    // One value into out; the marker read (a marker above 17 ends the value with nothing read).
    uint8_t readAtom(ScriptAtom* out, bool clear);
    void clearReferences();

    // The framing of records that put a member name (2-byte length and UTF-8, cut at 65535
    // bytes) before each value and a byte after it, as shared-object files do.
    void writeMemberName(const std::string& name);
    void writeByte(uint8_t value) { m_buffer.writeU8(value); }
    std::string readMemberName() { return readText(false); }
    uint8_t readByte() { return m_buffer.readU8(); }
    uint16_t readU16() { return m_buffer.readU16(); }
    uint32_t readU32() { return m_buffer.readU32(); }
    int32_t position() const { return m_buffer.position(); }
    // Reading: every byte has been read.
    bool atEnd() const { return m_buffer.position() >= m_buffer.capacity(); }
    // A member's name as the text written for it.
    std::string nameText(foundation::StringRep16* name);

    const netconn::BigEndianBuffer& buffer() const { return m_buffer; }
    bool overrun() const { return m_buffer.overrun() || m_tooDeep; }

protected:
    // Values of the script engine proper (marker 17): nothing in the base.
    virtual void serializeAmf3Value(ScriptObject* object);

private:
    enum class Mode { Writing, Reading };

    uint8_t markerOf(const ScriptAtom& value);
    // The marker written.
    uint8_t writeValue(const ScriptAtom& value);
    uint8_t writeText(const char* text);
    void writeObject(ScriptObject* object, uint8_t marker);
    void writeMembers(ScriptObject* object);
    void writeDate(ScriptObject* object);
    void writeXml(const ScriptAtom& value);
    bool isStrictArray(ScriptObject* array);
    ScriptObject* typedClassOf(ScriptObject* object, std::string* name);
    char* valueText(const ScriptAtom& value);
    void enterReference(ScriptObject* object);

    uint8_t readValue(ScriptAtom* out);
    std::string readText(bool longForm);
    void readMembers(ScriptObject* object);
    void readStrictArray(ScriptAtom* out);
    void readDate(ScriptAtom* out);
    void readXml(ScriptAtom* out);
    void readTypedObject(ScriptAtom* out);
    void readReference(ScriptAtom* out);

    Mode m_mode;
    netconn::BigEndianBuffer m_buffer;
    CorePlayer* m_owner;
    bool m_strictArrays;
    // Counted references to the objects entered, by index.
    std::vector<ScriptObject*> m_references;
    uint32_t m_depth { 0 };
    bool m_tooDeep { false };
};

} // namespace legacy
