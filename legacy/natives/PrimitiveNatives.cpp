// The natives of primitive values: the Number (106) and Boolean (107) wrappers, string case (102),
// the conversion functions (3), the global functions (100) and Math (200).
#include "foundation/text/GlimtString.h"
#include "foundation/text/GlimtString16.h"
#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"
#include "shared/numbertext/NumberText.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/PlayerServices.h"
#include "legacy/xml/XMLText.h"

#include <cmath>
#include <limits>
#include <string>

namespace legacy {

namespace {

// Converts, parses and formats primitive values, with one dispatcher for each class that picks the
// method by call.methodId. Number and Boolean wrappers keep their value in the object's native
// data, and their other methods read it back from there. Text the helpers allocate either goes to
// setOwnedText, which frees it after setting the result, or is freed by the dispatcher itself.
void setText(NativeCallInfo& call, const char* text)
{
    call.result.initString(call.player, text, call.player->calcContentVersion());
}

// Takes ownership: the result is set before the buffer is freed, and the caller must not use or
// free the text afterwards. Null gives an empty text.
void setOwnedText(NativeCallInfo& call, char* text)
{
    setText(call, text ? text : "");
    grumel::systemFree(text);
}

// A double truncated toward zero into 32 bits, saturating at the ends (NaN gives 0).
int32_t saturatedInt32(double x)
{
    // NaN would fail both comparisons below, and casting it or an out-of-range double to an
    // integer is undefined in C++, so all three tests must precede the cast.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(x);
}

// The number text in a radix: 2 to 36 except 10 writes the truncated integer, anything else the
// player's decimal text.
char* numberTextInRadix(double x, bool hasRadix, int32_t radix)
{
    if (!hasRadix || radix < 2 || radix > 36 || radix == 10)
        return numberToString(x);
    // The fraction is dropped: 5.7 in radix 2 is written as 101. A value such as 1e12 is written
    // as 2147483647 in that radix.
    return intToStringRadix(saturatedInt32(x), radix);
}

void freeNumber(ScriptObject*, void* data)
{
    grumel::systemFree(data);
}

// Reads digits up to the first character that is none in the radix, so 12.5 gives 12; no digit at
// all, or a radix outside 2 to 36, gives NaN. Without a radix the text chooses it: 0x1F is read in
// 16 after its prefix and gives 31.
double parseIntText(const char* text, bool hasRadix, int32_t radix)
{
    const char* start = text;
    const char* body = text;
    if (*body == '+' || *body == '-')
        ++body;
    bool hexPrefix = body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    if (!hasRadix) {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            start = text + 2;
        } else if (body[0] == '0') {
            // The whole rest of the text must be octal digits: 017 gives 15, but 019 and 017px are
            // read as decimal, 19 and 17.
            bool octal = true;
            for (const char* p = body + 1; *p && octal; ++p)
                octal = *p >= '0' && *p <= '7';
            if (octal)
                radix = 8;
        }
    } else if (hexPrefix) {
        // The prefix is looked for past a sign, but the skip counts from the start of the text.
        start = text + 2;
    }
    if (radix < 2 || radix > 36)
        return kNaN;
    const char* p = skipSpace(start);
    bool negative = false;
    p = parseSign(p, &negative);
    // Summing in a double lets a long run of digits lose precision instead of overflowing an
    // integer.
    double sum = 0;
    bool anyDigit = false;
    for (; *p; ++p) {
        int digit = digitValue(static_cast<unsigned char>(*p));
        if (digit < 0 || digit >= radix)
            break;
        sum = sum * radix + digit;
        anyDigit = true;
    }
    if (!anyDigit)
        return kNaN;
    return negative ? -sum : sum;
}


std::string escapeXML(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (const char* entity = xmlEntityFor(static_cast<unsigned char>(*p)))
            out += entity;
        else
            out += *p;
    }
    return out;
}

} // namespace

// A plus becomes a space and %41 becomes A; a % without two hex digits after it stays as it is.
// The second digit is read only if the first is valid, so a % ending the text does not lead past
// the terminator.
std::string unescapeText(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '+') {
            out += ' ';
        } else if (*p == '%' && hexDigitValue(static_cast<unsigned char>(p[1])) >= 0
            && hexDigitValue(static_cast<unsigned char>(p[2])) >= 0) {
            out += static_cast<char>(
                hexDigitValue(static_cast<unsigned char>(p[1])) * 16 + hexDigitValue(static_cast<unsigned char>(p[2])));
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

void numberNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (call.methodId == 2) {
        if (call.argc >= 1)
            player->toNumberIfObject(call.args[0]);
        double value = call.argc >= 1 ? player->toNumber(call.args[0]) : 0;
        if (!call.construct) {
            call.result.initNumber(player, value);
            return;
        }
        if (!self || !self->canAttachNativeData())
            return;
        // The wrapper owns this cell once it is attached; freeNumber releases it, so the allocator
        // used here and the one in the finalizer must stay a pair.
        auto* stored = static_cast<double*>(grumel::systemAlloc(sizeof(double)));
        *stored = value;
        self->setNativeData(stored);
        self->kind = kKindNumber;
        self->setNativeDataFinalizer(freeNumber);
        return;
    }
    double value = 0;
    if (!wrappedNumber(self, &value))
        return;
    if (call.methodId == 0) {
        call.result.initNumber(player, value);
    } else if (call.methodId == 1) {
        int32_t radix = call.argc >= 1 ? player->toInteger(call.args[0]) : 10;
        setOwnedText(call, numberTextInRadix(value, call.argc >= 1, radix));
    }
}

void booleanNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (call.methodId == 2) {
        if (!call.construct) {
            if (call.argc >= 1)
                call.result.initBoolean(player->toBoolean(call.args[0]));
            return;
        }
        if (!self || !self->canAttachNativeData())
            return;
        bool value = call.argc >= 1 && player->toBoolean(call.args[0]);
        // The pointer itself is the value: null for false, 1 for true. Nothing is allocated, so no
        // finalizer is set, and it must not be dereferenced. False looks like an object without
        // native data, which is why the kind is tested before reading.
        self->setNativeData(reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
        self->kind = kKindBoolean;
        return;
    }
    if (!self || self->kind != kKindBoolean)
        return;
    bool value = self->nativeData() != nullptr;
    if (call.methodId == 0)
        call.result.initBoolean(value);
    else if (call.methodId == 1)
        setText(call, value ? "true" : "false");
}

// Changes ASCII letters alone, method 0 to upper and method 1 to lower case, so the text keeps its
// length and is edited in place. Multi-byte characters are skipped whole: in double-byte code
// pages a trail byte can equal an ASCII letter, and changing it would alter the character.
void stringCaseNatives(NativeCallInfo& call)
{
    if (call.methodId != 0 && call.methodId != 1)
        return;
    CorePlayer* player = call.player;
    char* text = player->toCString(call.thisValue);
    bool unicode = player->calcContentVersion() >= 6;
    char from = call.methodId == 0 ? 'a' : 'A';
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p;) {
        if (unicode && *p >= 0x80) {
            int length = foundation::utf8SequenceLength(*p);
            // The terminator is tested at each byte, so a sequence cut short by the end of the
            // text does not carry p past it.
            for (int i = 0; i < length && *p; ++i)
                ++p;
            continue;
        }
        if (!unicode && isLeadByte(*p)) {
            p += p[1] ? 2 : 1;
            continue;
        }
        if (*p >= from && *p <= from + 25)
            *p = static_cast<unsigned char>(call.methodId == 0 ? *p - 32 : *p + 32);
        ++p;
    }
    setOwnedText(call, text);
}

void conversionNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.argc >= 1) {
        if (call.methodId == 0)
            player->toStringIfObject(call.args[0]);
        else if (call.methodId == 1 || call.methodId == 4)
            player->toNumberIfObject(call.args[0]);
        else if (call.methodId == 3)
            player->toObjectInPlace(call.args[0]);
    }
    // Method 4 formats the this value with an optional radix, so it must come before the check
    // that holds the others to exactly one argument.
    if (call.methodId == 4) {
        double value = player->toNumber(call.thisValue);
        int32_t radix = call.argc >= 1 ? player->toInteger(call.args[0]) : 10;
        setOwnedText(call, numberTextInRadix(value, call.argc >= 1, radix));
        return;
    }
    if (call.argc != 1)
        return;
    switch (call.methodId) {
    case 0:
        call.result.initStringRep(player->toStringRep(call.args[0]));
        return;
    case 1:
        call.result.initNumber(player, player->toNumber(call.args[0]));
        return;
    case 2:
        call.result.initBoolean(player->toBoolean(call.args[0]));
        return;
    case 3:
        call.result = call.args[0];
        return;
    default:
        return;
    }
}

void globalFunctionNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    player->toStringIfObject(call.args[0]);
    if (call.methodId == 2 && call.argc >= 2)
        player->toNumberIfObject(call.args[1]);
    // This buffer is freed after the switch, so a case has to leave by break, not return.
    char* text = player->toCString(call.args[0]);
    int version = player->calcContentVersion();
    switch (call.methodId) {
    case 0: {
        foundation::GlimtString escaped;
        escaped.appendUrlEncoded(text, version, false, player->useCodePage());
        setText(call, escaped.text());
        break;
    }
    case 1: {
        std::string decoded = unescapeText(text);
        // From version 6, with a code page in use, the unescaped bytes are converted to UTF-8;
        // otherwise they are taken as they stand.
        if (version >= 6 && player->useCodePage()) {
            setOwnedText(call, foundation::systemToUTF8(decoded.c_str(), 6, false));
        } else {
            setText(call, decoded.c_str());
        }
        break;
    }
    case 2:
        call.result.initNumber(
            player, parseIntText(text, call.argc >= 2, call.argc >= 2 ? player->toInteger(call.args[1]) : 10));
        break;
    case 3: {
        double value = 0;
        call.result.initNumber(player, parseDouble(text, &value, false) ? value : kNaN);
        break;
    }
    case 4:
        player->debuggerTrace(text);
        break;
    case 5:
        setText(call, escapeXML(text).c_str());
        break;
    default:
        break;
    }
    grumel::systemFree(text);
}

// Converts up to two arguments before the method is chosen, even for methods that ignore them. A
// missing argument counts as NaN, and an unknown method number returns NaN.
void mathNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    double a = call.argc >= 1 ? player->toNumber(call.args[0]) : kNaN;
    double b = call.argc >= 2 ? player->toNumber(call.args[1]) : kNaN;
    double result = kNaN;
    switch (call.methodId) {
    case 0:
        result = std::fabs(a);
        break;
    case 1:
    case 2:
        // No arguments give infinity for the minimum and minus infinity for the maximum. A single
        // argument leaves b as NaN, so the result stays NaN.
        if (!call.argc)
            result = call.methodId == 1 ? HUGE_VAL : -HUGE_VAL;
        else if (!std::isnan(a) && !std::isnan(b))
            result = call.methodId == 1 ? (a < b ? a : b) : (a > b ? a : b);
        break;
    case 3:
        result = std::sin(a);
        break;
    case 4:
        result = std::cos(a);
        break;
    case 5:
        result = std::atan2(a, b);
        break;
    case 6:
        result = std::tan(a);
        break;
    case 7:
        result = std::exp(a);
        break;
    case 8:
        result = std::log(a);
        break;
    case 9:
        result = std::sqrt(a);
        break;
    case 10:
        // Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
        result = std::floor(a + 0.5);
        break;
    case 11:
        // Scales by 2 to the 31st: a draw of 1073741824 gives 0.5.
        result = player->fastRandom() * (1.0 / 2147483648.0);
        break;
    case 12:
        result = std::floor(a);
        break;
    case 13:
        result = std::ceil(a);
        break;
    case 14:
        result = std::atan(a);
        break;
    case 15:
        result = std::asin(a);
        break;
    case 16:
        result = std::acos(a);
        break;
    case 17:
        result = std::pow(a, b);
        break;
    case 18:
        // Returns instead of breaking, since the number set after the switch would replace the
        // boolean. With no argument this is true and the finite test below is false.
        call.result.initBoolean(std::isnan(a));
        return;
    case 19:
        call.result.initBoolean(std::isfinite(a));
        return;
    default:
        break;
    }
    call.result.initNumber(player, result);
}

} // namespace legacy
