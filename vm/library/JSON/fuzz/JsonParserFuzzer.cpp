// The JSON parser on any bytes, read as UTF-8, Latin-1 and (widened) UTF-16 units. Each
// reading is made twice: with a builder that copies every string and key out of the
// tokenizer's buffer and makes arrays empty, and with one that also takes strings without
// escapes straight from the text and makes arrays from their first elements; both must give
// the same fault and, for a text without one, the same value: the same strings, keys and
// values in the same order. Nothing may crash or read out of bounds.

#include "vm/library/JSON/internal/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes every value it is given as text: a value is the index of its text, and objects and
// arrays take their members' texts as they are given them, so the root's text says the whole
// value whatever order the values were made in.
struct RecordingBuilder {
    using Value = int;
    Value string(const std::u16string& text) { return make(u"s" + text + u'\0'); }
    Value number(double value) { return make(u"n" + std::u16string(reinterpret_cast<const char16_t*>(&value), 4)); }
    Value boolean(bool value) { return make(value ? u"t" : u"f"); }
    Value null() { return make(u"z"); }
    Value newObject() { return make(u"{"); }
    Value newArray() { return make(u"["); }
    void setMember(Value& object, const std::u16string& key, Value value)
    {
        texts[size_t(object)].append(u"k").append(key).append(1, u'\0').append(texts[size_t(value)]).append(u";");
    }
    void push(Value& array, Value value) { texts[size_t(array)].append(texts[size_t(value)]).append(u","); }
    Value make(std::u16string text)
    {
        texts.push_back(std::move(text));
        return int(texts.size() - 1);
    }
    std::u16string textOf(int value) const { return size_t(value) < texts.size() ? texts[size_t(value)] : u""; }
    std::vector<std::u16string> texts;
};

// Also takes strings without escapes straight from the text, and makes arrays from their
// first elements in one step.
struct RawRecordingBuilder : RecordingBuilder {
    template <typename Unit> Value rawString(const Unit* units, size_t length)
    {
        return string(std::u16string(units, units + length));
    }
    template <typename Unit> void setMemberRaw(Value& object, const Unit* key, size_t length, Value value)
    {
        setMember(object, std::u16string(key, key + length), value);
    }
    Value newArrayOf(const Value* values, uint32_t count)
    {
        Value array = newArray();
        for (uint32_t i = 0; i < count; ++i)
            push(array, values[i]);
        return array;
    }
};

template <typename Text> void checkBothWays(const typename Text::Unit* units, size_t size)
{
    RecordingBuilder copied;
    RawRecordingBuilder raw;
    int copiedValue = -1;
    int rawValue = -1;
    auto fault = pondrak::json::Parser<RecordingBuilder, Text>(units, size, copied).parse(copiedValue);
    if (pondrak::json::Parser<RawRecordingBuilder, Text>(units, size, raw).parse(rawValue) != fault)
        std::abort();
    if (fault == pondrak::json::ParseFault::None && copied.textOf(copiedValue) != raw.textOf(rawValue))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkBothWays<pondrak::json::Utf8Text>(data, size);
    checkBothWays<pondrak::json::Latin1Text>(data, size);
    std::u16string wide(data, data + size);
    checkBothWays<pondrak::json::Utf16Text>(wide.data(), wide.size());
    return 0;
}
