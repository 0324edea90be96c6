// The JSON parser on any bytes, read as UTF-8, Latin-1 and (widened) UTF-16 units. Each
// reading is made twice: with a builder that copies every string and key out of the
// tokenizer's buffer, and with one that also takes strings without escapes straight from the
// text; both must give the same fault and the same strings, keys and values in the same order.
// Nothing may crash or read out of bounds.

#include "vm/library/JSON/internal/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Records every value it is given, in order, as text.
struct RecordingBuilder {
    using Value = int;
    Value string(const std::u16string& text)
    {
        record.append(u"s").append(text).push_back(0);
        return ++values;
    }
    Value number(double value)
    {
        record.append(u"n").append(std::u16string(reinterpret_cast<const char16_t*>(&value), 4));
        return ++values;
    }
    Value boolean(bool value)
    {
        record.append(value ? u"t" : u"f");
        return ++values;
    }
    Value null()
    {
        record.append(u"z");
        return ++values;
    }
    Value newObject()
    {
        record.append(u"{");
        return ++values;
    }
    Value newArray()
    {
        record.append(u"[");
        return ++values;
    }
    void setMember(Value&, const std::u16string& key, Value) { record.append(u"k").append(key).push_back(0); }
    void push(Value&, Value) { record.append(u","); }
    int values { 0 };
    std::u16string record;
};

struct RawRecordingBuilder : RecordingBuilder {
    template <typename Unit> Value rawString(const Unit* units, size_t length)
    {
        return string(std::u16string(units, units + length));
    }
    template <typename Unit> void setMemberRaw(Value& object, const Unit* key, size_t length, Value value)
    {
        setMember(object, std::u16string(key, key + length), value);
    }
};

template <typename Text> void checkBothWays(const typename Text::Unit* units, size_t size)
{
    RecordingBuilder copied;
    RawRecordingBuilder raw;
    int value = 0;
    auto fault = pondrak::json::Parser<RecordingBuilder, Text>(units, size, copied).parse(value);
    if (pondrak::json::Parser<RawRecordingBuilder, Text>(units, size, raw).parse(value) != fault
        || copied.values != raw.values || copied.record != raw.record)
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
