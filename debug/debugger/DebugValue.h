#pragma once

#include "debug/debugger/DataRecorder.h"

#include <cstdint>
#include <optional>
#include <string>

namespace debugger {

// Value type codes of the debugger's variable records.
enum class ValueTypeCode : uint16_t {
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    Clip = 4,
    Null = 5,
    Undefined = 6,
};

// Attribute flag bits the debugger reads in a variable record.
namespace variableflag {
// The variable is hidden from enumeration; reported only with "enumerate_override".
constexpr uint32_t DontEnumerate = 0x1;
// The record shows the getter or the setter function of an accessor pair.
constexpr uint32_t ShowsGetter = 1u << 19;
constexpr uint32_t ShowsSetter = 1u << 20;
} // namespace variableflag

// A script value as the debugger sees it: the player's engine fills one in for every value it
// reports, so that the records are written in one place whatever engine holds the value.
struct DebugValue {
    ValueTypeCode type { ValueTypeCode::Undefined };
    double number { 0 };
    bool boolean { false };
    // A string's text; for a number, its text as the engine converts it.
    std::string text;
    // Objects and clips: the identifier (the object's address) and whether it could be
    // resolved (a clip without a display object, a null object pointer cannot).
    uint64_t objectId { 0 };
    bool resolved { true };
    // The object's type byte, whether it is a function, its class name (for a named function,
    // its own name).
    uint32_t objectKind { 0 };
    bool isFunction { false };
    std::string className;

    static DebugValue ofNumber(double value, std::string text);
    static DebugValue ofBoolean(bool value);
    static DebugValue ofString(std::string value);
    static DebugValue ofObject(uint64_t id, uint32_t kind, bool isFunction, std::string className);
    static DebugValue ofClip(uint64_t id, uint32_t kind, std::string className);
    static DebugValue null();
    static DebugValue undefined() { return DebugValue(); }

    bool isObjectLike() const { return type == ValueTypeCode::Object || type == ValueTypeCode::Clip; }
    // The value as the debugger shows it in text: an object or clip as its identifier in
    // decimal (nothing for one that cannot be resolved), a number or string as its text,
    // a boolean "true" or "false", null and undefined by name.
    std::optional<std::string> valueText() const;
    bool operator==(const DebugValue& other) const;
};

// The value part of a variable record.
void appendValue(DataRecorder& out, const DebugValue& value);
// A variable record: owner, name, type code, flags, value part.
void appendVariableRecord(DataRecorder& out, uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags);

// A value the debugger sent as text with a type name (compared without regard to case):
// "string", "number" (Infinity, -Infinity, NaN and text that is no number give those), "boolean"
// (true exactly for "true" in any case), "null"; anything else is undefined.
DebugValue parseValue(const std::string& text, const std::string& typeName);

// "on", "1" or "true" in any case.
bool isTrueWord(const std::string& text);
bool equalsIgnoringCase(const std::string& a, const std::string& b);

} // namespace debugger
