// The JSON parser on any bytes, with a builder that makes nothing; each text that parses is
// parsed again and must give the same fault. Nothing may crash or read out of bounds.

#include "vm/library/JSON/internal/JsonParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct CountingBuilder {
    using Value = int;
    Value string(const std::u16string&) { return ++values; }
    Value number(double) { return ++values; }
    Value boolean(bool) { return ++values; }
    Value null() { return ++values; }
    Value newObject() { return ++values; }
    Value newArray() { return ++values; }
    void setMember(Value&, const std::u16string&, Value) { }
    void push(Value&, Value) { }
    int values { 0 };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CountingBuilder first;
    int value = 0;
    pondrak::json::ParseFault fault = pondrak::json::Parser<CountingBuilder>(data, size, first).parse(value);
    CountingBuilder second;
    if (pondrak::json::Parser<CountingBuilder>(data, size, second).parse(value) != fault || first.values != second.values)
        std::abort();
    return 0;
}
