// The native methods of the script class String.

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/MathUtils.h"
#include "vm/core/RegExpOperations.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <cmath>

namespace pondrak {

namespace {

// Compatibility flag: localeCompare with null or undefined compares their text.
constexpr uint32_t kCompatibilityLocaleCompareConverts = 0x2000;

// The start position of indexOf and charAt: -1 at or below -1, the length at or past
// the end, 0 for NaN, else truncated.
int32_t forwardPosition(double position, int32_t length)
{
    if (MathUtils::isNaN(position))
        return 0;
    if (position <= -1)
        return -1;
    if (position >= length)
        return length;
    return int32_t(position);
}

} // namespace

int32_t String::clampIndex(double index, int32_t length)
{
    if (MathUtils::isNaN(index))
        return 0;
    if (index < 0)
        return int32_t(std::max(index + length, 0.0));
    if (index > length)
        return length;
    return int32_t(index);
}

int32_t String::indexOf(const String* other, double position) const
{
    return indexOf(other, forwardPosition(position, m_length));
}

int32_t String::lastIndexOf(const String* other, double position) const
{
    int32_t start;
    if (MathUtils::isNaN(position) || position >= m_length)
        start = m_length;
    else if (position <= -1)
        start = -1;
    else
        start = int32_t(position);
    return lastIndexOf(other, start);
}

String* String::charAt(double position) const
{
    int32_t index = forwardPosition(position, m_length);
    StringCore* stringCore = core();
    if (index < 0 || index >= m_length)
        return stringCore->emptyString();
    uint32_t unit = charAt(index);
    if (unit < 0x80)
        return stringCore->cachedChar(unit);
    char16_t single = char16_t(unit);
    return stringCore->newStringUTF16(&single, 1);
}

double String::charCodeAt(double position) const
{
    if (MathUtils::isNaN(position))
        position = 0;
    if (position <= -1 || position >= m_length)
        return MathUtils::kNaN;
    return charAt(int32_t(position));
}

int32_t String::localeCompare(Atom other)
{
    StringCore* stringCore = core();
    String* text;
    if (atomKind(other) == kStringType && atomPointer(other)) {
        text = static_cast<String*>(atomPointer(other));
    } else {
        if (isNullOrUndefined(other)
            && !(stringCore->currentCompatibilityFlags() & kCompatibilityLocaleCompareConverts))
            return isEmpty() ? 1 : 0;
        text = stringCore->atomToString(other);
    }
    return text->compare(this, 0, 0);
}

String* String::slice(double start, double end)
{
    int32_t s = clampIndex(MathUtils::toInteger(start), m_length);
    int32_t e = clampIndex(MathUtils::toInteger(end), m_length);
    return substring(s, std::max(e, s));
}

String* String::_substring(int32_t start, int32_t end)
{
    int32_t e = end < 0 ? 0 : std::min(end, m_length);
    int32_t s = start < 0 ? 0 : std::min(start, m_length);
    if (e < s)
        std::swap(s, e);
    return substring(s, e);
}

String* String::substring(double start, double end)
{
    auto bound = [&](double x) {
        x = MathUtils::toInteger(x);
        return x < 0 ? 0 : int32_t(std::min(x, double(m_length)));
    };
    int32_t s = bound(start);
    int32_t e = bound(end);
    if (e < s)
        std::swap(s, e);
    return substring(s, e);
}

String* String::_substr(int32_t start, int32_t length)
{
    int32_t s = clampIndex(start, m_length);
    int32_t end;
    if (length == INT32_MAX)
        end = m_length;
    else
        end = clampIndex(double(s) + double(length), m_length);
    return substr(s, std::max(end, s) - s);
}

String* String::substr(double start, double length)
{
    int32_t s = clampIndex(MathUtils::toInteger(start), m_length);
    int32_t end = clampIndex(MathUtils::toInteger(length) + s, m_length);
    return substr(s, std::max(end, s) - s);
}

ArrayObject* newEmptyArray(Toplevel* toplevel)
{
    Atom argv[1] = { nullObjectAtom };
    return reinterpret_cast<ArrayObject*>(atomToScriptObject(toplevel->builtinClass(BuiltinClassId::Array)->construct(0, argv)));
}

namespace {

// No limit on the pieces of split.
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

bool isRegExp(AvmCore* core, Atom value)
{
    Traits* traits = core->builtinTraits().regexpTraits;
    return traits && atomKind(value) == kObjectType && !isNullOrUndefined(value) && core->isOfType(value, traits);
}

RegExpOperations* regExpOperations(Toplevel* toplevel)
{
    auto* operations = dynamic_cast<RegExpOperations*>(toplevel->builtinClass(BuiltinClassId::RegExp));
    if (!operations)
        toplevel->throwError(kNotImplementedError, toplevel->core()->newConstantStringLatin1("RegExp"));
    return operations;
}

// The pattern of match and search: a RegExp as it is, anything else the source of a new one.
ScriptObject* patternRegExp(StringClass* strings, Atom pattern)
{
    AvmCore* core = strings->toplevel()->core();
    RegExpOperations* operations = regExpOperations(strings->toplevel());
    if (isRegExp(core, pattern))
        return atomToScriptObject(pattern);
    return operations->newRegExp(core->atomToString(pattern), core->emptyString());
}

} // namespace

String* StringClass::fromCharCode(Atom* rest, uint32_t restCount)
{
    AvmCore* avm = core();
    String* result = avm->emptyString();
    for (uint32_t i = 0; i < restCount; ++i) {
        char16_t unit = char16_t(avm->atomToInt32(rest[i]) & 0xFFFF);
        if (unit < 256) {
            uint8_t narrow = uint8_t(unit);
            result = result->appendChars(&narrow, 1, String::k8Bit);
        } else {
            result = result->appendChars(&unit, 1, String::k16Bit);
        }
    }
    return result;
}

ArrayObject* StringClass::_match(String* s, Atom pattern)
{
    ScriptObject* regexp = patternRegExp(this, pattern);
    return regExpOperations(toplevel())->matchWith(regexp, s);
}

int32_t StringClass::_search(String* s, Atom pattern)
{
    ScriptObject* regexp = patternRegExp(this, pattern);
    return regExpOperations(toplevel())->searchWith(regexp, s);
}

String* StringClass::_replace(String* s, Atom pattern, Atom replacement)
{
    AvmCore* avm = core();
    ScriptObject* function = nullptr;
    String* text = nullptr;
    Traits* functionTraits = avm->builtinTraits().functionTraits;
    if (atomKind(replacement) == kObjectType && !isNullOrUndefined(replacement) && functionTraits
        && avm->isOfType(replacement, functionTraits))
        function = atomToScriptObject(replacement);
    else
        text = avm->atomToString(replacement);

    if (isRegExp(avm, pattern)) {
        RegExpOperations* operations = regExpOperations(toplevel());
        ScriptObject* regexp = atomToScriptObject(pattern);
        return function ? operations->replaceWithFunctionOf(regexp, s, function)
                        : operations->replaceWith(regexp, s, text);
    }

    String* target = avm->atomToString(pattern);
    int32_t found = s->indexOf(target, 0);
    if (found < 0)
        return s;
    if (function) {
        Atom argv[4] = { undefinedAtom, target->toAtom(), AvmCore::intToAtom(found), s->toAtom() };
        text = avm->atomToString(function->call(3, argv));
    }
    String* before = s->substring(0, found);
    String* after = s->substring(found + target->length(), s->length());
    return avm->concatStrings(avm->concatStrings(before, text), after);
}

ArrayObject* StringClass::_split(String* s, Atom delimiter, uint32_t limit)
{
    AvmCore* avm = core();
    ArrayObject* result = newEmptyArray(toplevel());
    auto* elements = reinterpret_cast<ScriptObject*>(result);
    if (limit == 0)
        return result;
    if (s->isEmpty()) {
        elements->setUintProperty(0, s->toAtom());
        return result;
    }
    if (isRegExp(avm, delimiter))
        return regExpOperations(toplevel())->splitWith(atomToScriptObject(delimiter), s, limit);

    String* text = avm->atomToString(delimiter);
    int32_t length = s->length();
    if (text->isEmpty()) {
        for (uint32_t i = 0; i < uint32_t(length) && i < limit; ++i)
            elements->setUintProperty(i, s->substring(int32_t(i), int32_t(i) + 1)->toAtom());
        return result;
    }
    int32_t start = 0;
    uint32_t count = 0;
    while (start <= length) {
        if (limit != kNoLimit && count >= limit)
            break;
        int32_t found = s->indexOf(text, start);
        if (found < 0)
            found = length;
        elements->setUintProperty(count++, s->substring(start, found)->toAtom());
        start = found + text->length();
    }
    return result;
}

} // namespace pondrak
