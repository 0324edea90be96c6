#include "debug/debugger/DebugValue.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace debugger {

DebugValue DebugValue::ofNumber(double value, std::string text)
{
    DebugValue result;
    result.type = ValueTypeCode::Number;
    result.number = value;
    result.text = std::move(text);
    return result;
}

DebugValue DebugValue::ofBoolean(bool value)
{
    DebugValue result;
    result.type = ValueTypeCode::Boolean;
    result.boolean = value;
    return result;
}

DebugValue DebugValue::ofString(std::string value)
{
    DebugValue result;
    result.type = ValueTypeCode::String;
    result.text = std::move(value);
    return result;
}

DebugValue DebugValue::ofObject(uint64_t id, uint32_t kind, bool isFunction, std::string className)
{
    DebugValue result;
    result.type = ValueTypeCode::Object;
    result.objectId = id;
    result.resolved = id != 0;
    result.objectKind = kind;
    result.isFunction = isFunction;
    result.className = std::move(className);
    return result;
}

DebugValue DebugValue::ofClip(uint64_t id, uint32_t kind, std::string className)
{
    DebugValue result = ofObject(id, kind, false, std::move(className));
    result.type = ValueTypeCode::Clip;
    return result;
}

DebugValue DebugValue::null()
{
    DebugValue result;
    result.type = ValueTypeCode::Null;
    return result;
}

std::optional<std::string> DebugValue::valueText() const
{
    switch (type) {
    case ValueTypeCode::Object:
    case ValueTypeCode::Clip:
        if (!resolved)
            return std::nullopt;
        return std::to_string(objectId);
    case ValueTypeCode::Number:
    case ValueTypeCode::String:
        return text;
    case ValueTypeCode::Boolean:
        return std::string(boolean ? "true" : "false");
    case ValueTypeCode::Null:
        return std::string("null");
    case ValueTypeCode::Undefined:
        return std::string("undefined");
    }
    return std::nullopt;
}

bool DebugValue::operator==(const DebugValue& other) const
{
    if (type != other.type)
        return false;
    switch (type) {
    case ValueTypeCode::Number:
        // NaN stays NaN: no change to report.
        return number == other.number || (std::isnan(number) && std::isnan(other.number));
    case ValueTypeCode::Boolean:
        return boolean == other.boolean;
    case ValueTypeCode::String:
        return text == other.text;
    case ValueTypeCode::Object:
    case ValueTypeCode::Clip:
        return objectId == other.objectId && resolved == other.resolved;
    default:
        return true;
    }
}

void appendValue(DataRecorder& out, const DebugValue& value)
{
    switch (value.type) {
    case ValueTypeCode::Undefined:
    case ValueTypeCode::Null:
        return;
    case ValueTypeCode::Boolean:
        out.putU8(value.boolean ? 1 : 0);
        return;
    case ValueTypeCode::Object:
        if (!value.resolved) {
            out.putU32(uint32_t(-1));
            return;
        }
        out.putU64(value.objectId);
        out.putU32(value.objectKind);
        out.putU16(value.isFunction ? 1 : 0);
        out.putU16(0);
        out.putString(value.className);
        return;
    case ValueTypeCode::Clip:
        if (!value.resolved) {
            out.putU32(uint32_t(-1));
            return;
        }
        out.putU64(value.objectId);
        out.putU32(value.objectKind);
        out.putU32(0);
        out.putString(value.className);
        return;
    case ValueTypeCode::Number:
    case ValueTypeCode::String:
        out.putString(value.text);
        return;
    }
}

void appendVariableRecord(DataRecorder& out, uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags)
{
    out.putU64(owner);
    out.putString(name);
    out.putU16(uint16_t(value.type));
    out.putU32(flags);
    appendValue(out, value);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool isTrueWord(const std::string& text)
{
    return equalsIgnoringCase(text, "on") || text == "1" || equalsIgnoringCase(text, "true");
}

namespace {

std::string numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

double parseNumber(const std::string& text)
{
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Only decimal text counts: strtod's hexadecimal and infinity spellings are not numbers here.
    bool decimal = text.find_first_not_of("0123456789+-.eE \t") == std::string::npos;
    if (!decimal || !end || *end != '\0')
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

} // namespace

DebugValue parseValue(const std::string& text, const std::string& typeName)
{
    if (equalsIgnoringCase(typeName, "string"))
        return DebugValue::ofString(text);
    if (equalsIgnoringCase(typeName, "number")) {
        double value = parseNumber(text);
        return DebugValue::ofNumber(value, numberText(value));
    }
    if (equalsIgnoringCase(typeName, "boolean"))
        return DebugValue::ofBoolean(equalsIgnoringCase(text, "true"));
    if (equalsIgnoringCase(typeName, "null"))
        return DebugValue::null();
    return DebugValue::undefined();
}

} // namespace debugger
