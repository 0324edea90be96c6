// Class 251: the legacy String class over UTF-16 strings, with the rules of older content versions.
#include "foundation/text/GlimtString16.h"
#include "foundation/text/LegacyText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace legacy {

namespace {

// Runs script string calls by method id and writes the answer into call.result. Object arguments
// are converted first; the constructor, valueOf and fromCharCode then run on their own, while the
// other methods turn the this value into a string and work on its UTF-16 units. Positions count
// those units, and the methods that cut out one piece pass a start and end to setRange, which
// gives an empty string unless the end is past the start. Content versions below 6 follow other
// rules in split, charCodeAt and fromCharCode.
enum StringMethod : int64_t {
    kConstructor = 0,
    kToString = 1,
    kValueOf = 2,
    kToUpperCase = 3,
    kToLowerCase = 4,
    kCharAt = 5,
    kCharCodeAt = 6,
    kConcat = 7,
    kIndexOf = 8,
    kLastIndexOf = 9,
    kSlice = 10,
    kSubstring = 11,
    kSplit = 12,
    kSubstr = 13,
    kFromCharCode = 14,
};

// Object arguments become strings or numbers in place before the method reads them.
void prepareStringArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    for (int32_t i = 0; i < call.argc; ++i) {
        bool toText = false;
        bool toNumber = false;
        switch (call.methodId) {
        case kConstructor:
        case kConcat:
            toText = call.methodId == kConcat || i == 0;
            break;
        case kIndexOf:
        case kLastIndexOf:
        case kSplit:
            toText = i == 0;
            toNumber = i == 1;
            break;
        case kCharAt:
        case kCharCodeAt:
            toNumber = i == 0;
            break;
        case kSlice:
        case kSubstring:
        case kSubstr:
            toNumber = i <= 1;
            break;
        case kFromCharCode:
            toNumber = true;
            break;
        default:
            break;
        }
        if (toText)
            player->toStringIfObject(call.args[i]);
        else if (toNumber)
            player->toNumberIfObject(call.args[i]);
    }
}

// A missing argument and an explicit undefined count the same, so substr(1, undefined) runs to the
// end of the string.
bool given(const NativeCallInfo& call, int32_t i)
{
    return call.argc > i && call.args[i].getType() != kTypeUndefined;
}

int32_t clampInt(int64_t value, int64_t low, int64_t high)
{
    return static_cast<int32_t>(std::min(std::max(value, low), high));
}

// The caller must make sure that position plus the text's length stays inside units, since nothing
// is checked here. An empty text matches at any position.
bool unitsMatch(const uint16_t* units, int32_t position, const foundation::GlimtString16& text)
{
    return !text.length()
        || !std::memcmp(units + position, text.rep()->getBuffer(), sizeof(uint16_t) * static_cast<size_t>(text.length()));
}

void constructString(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    foundation::GlimtString16 value = call.argc >= 1 ? player->toStringRep(call.args[0]) : foundation::GlimtString16(player);
    // Called without new, the constructor just returns the converted string and leaves the this
    // object alone.
    if (!call.construct) {
        call.result.initStringRep(value);
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    if (!self || !(self->canAttachNativeData() || self->kind == kKindString))
        return;
    // valueOf tests both the kind and the native data before it casts the data to a string rep, so
    // the two must be set together.
    self->setNativeData(value.rep());
    self->kind = kKindString;
    self->setVariableByName("length", player->newNumberAtom(value.length()), kVarDontEnum | kVarDontDelete | kStoreForce);
}

void setRange(NativeCallInfo& call, const foundation::GlimtString16& string, int32_t start, int32_t end)
{
    call.result.initStringRep(end > start ? string.substring(start, end) : foundation::GlimtString16(call.player));
}

void split(NativeCallInfo& call, const foundation::GlimtString16& string)
{
    CorePlayer* player = call.player;
    ScriptObject* array = player->newScriptArray(0);
    call.result.initObject(array);
    bool older = player->calcContentVersion() < 6;
    int32_t length = string.length();
    // With no limit given, the largest int64 lets every piece through; a limit of 0 gives an empty
    // array.
    int64_t limit = given(call, 1) ? player->toInteger(call.args[1]) : std::numeric_limits<int64_t>::max();
    auto add = [&](const foundation::GlimtString16& piece) {
        if (array->getLength() >= limit)
            return;
        ScriptAtom value;
        value.initStringRep(piece);
        array->pushElement(value, 0);
    };
    foundation::GlimtString16 separator(player);
    if (given(call, 0))
        separator = player->toStringRep(call.args[0]);
    if (older) {
        // Below version 6 an empty separator leaves the string whole, and a missing one means a
        // comma.
        if (given(call, 0) && separator.isEmpty()) {
            add(string);
            return;
        }
        if (!given(call, 0))
            separator = foundation::GlimtString16::GlimtString16FromChars(player, ",", player->calcContentVersion());
    } else {
        if (!length) {
            // An empty string split by an empty separator gives no pieces; with another separator,
            // or none, it gives one empty piece.
            if (!(given(call, 0) && separator.isEmpty()))
                add(string);
            return;
        }
        if (!given(call, 0)) {
            add(string);
            return;
        }
    }
    const uint16_t* units = string.rep()->getBuffer();
    int32_t separatorLength = separator.length();
    // Reached only from version 6 up, as the older branch has already returned. Each unit becomes
    // a piece, so a surrogate pair is split in two.
    if (!separatorLength) {
        for (int32_t j = 0; j < length; ++j)
            add(string.substring(j, j + 1));
        return;
    }
    // Older content compares one unit at a time with the whole separator, so only a one-unit
    // separator can ever match.
    bool canMatch = !older || separatorLength == 1;
    int32_t cut = 0;
    // Runs to length inclusive so that the last piece is added too. With a comma as separator,
    // "a,b," matches at 1 and 3, then adds an empty piece at 4: three in all.
    for (int32_t j = 0; j <= length;) {
        bool atEnd = j == length;
        // The length test must come before unitsMatch, which would otherwise read past the buffer.
        if (atEnd || (canMatch && j + separatorLength <= length && unitsMatch(units, j, separator))) {
            add(j > cut ? string.substring(cut, j) : foundation::GlimtString16(player));
            if (atEnd)
                break;
            // Skips the whole separator, so matches do not overlap: "aaa" split by "aa" gives an
            // empty piece and "a".
            j += separatorLength;
            cut = j;
            continue;
        }
        ++j;
    }
}

void fromCharCode(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    std::vector<uint16_t> units;
    // The cast keeps the low 16 bits of each code: 65601 becomes 65, "A".
    for (int32_t i = 0; i < call.argc; ++i)
        units.push_back(static_cast<uint16_t>(player->toInteger(call.args[i])));
    int version = player->calcContentVersion();
    if (version >= 6) {
        call.result.initStringRep(foundation::GlimtString16::GlimtString16FromUTF16N(player, units.data(),
            static_cast<uint32_t>(units.size()), version));
        return;
    }
    // Older versions build the string from bytes, in a buffer that is freed once the string is
    // made.
    char* bytes = foundation::legacyUnitsToBytes(units.data(), 0, static_cast<int32_t>(units.size()));
    call.result.initStringRep(foundation::GlimtString16::GlimtString16FromChars(player, bytes, version));
    grumel::systemFree(bytes);
}

} // namespace

void stringNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    prepareStringArguments(call);
    switch (call.methodId) {
    case kConstructor:
        constructString(call);
        return;
    case kValueOf: {
        ScriptObject* self = call.thisValue.getObject();
        if (self && self->kind == kKindString && self->nativeData())
            call.result.initStringRep(foundation::GlimtString16(static_cast<foundation::StringRep16*>(self->nativeData())));
        return;
    }
    case kFromCharCode:
        fromCharCode(call);
        return;
    default:
        break;
    }
    if (call.methodId < kToString || call.methodId > kSubstr)
        return;
    foundation::GlimtString16 string = player->toStringRep(call.thisValue);
    int32_t length = string.length();
    // Points into the buffer of string, which must stay alive and unchanged while units is used.
    const uint16_t* units = string.rep()->getBuffer();
    switch (call.methodId) {
    case kToString:
        call.result.initStringRep(string);
        return;
    case kToUpperCase:
        call.result.initStringRep(string.toUpperCase());
        return;
    case kToLowerCase:
        call.result.initStringRep(foundation::GlimtString16(string.rep()->toLowerCase()));
        return;
    case kCharAt: {
        int32_t index = call.argc >= 1 ? player->toInteger(call.args[0]) : 0;
        setRange(call, string, index, index >= 0 && index < length ? index + 1 : index);
        return;
    }
    case kCharCodeAt: {
        int32_t index = call.argc >= 1 ? player->toInteger(call.args[0]) : 0;
        // A negative index gives NaN in every version; an index past the end gives NaN from
        // version 6 up, but 0 below it.
        double code = kNaN;
        if (index >= 0 && index < length)
            code = units[index];
        else if (index >= length && player->calcContentVersion() < 6)
            code = 0;
        call.result.initNumber(player, code);
        return;
    }
    case kConcat: {
        foundation::GlimtString16 joined = string;
        for (int32_t i = 0; i < call.argc; ++i)
            joined.append(player->toStringRep(call.args[i]));
        call.result.initStringRep(joined);
        return;
    }
    case kIndexOf:
    case kLastIndexOf: {
        if (call.argc < 1)
            return;
        foundation::GlimtString16 text = player->toStringRep(call.args[0]);
        // The last position where text still fits: 6 units and a text of 2 give 4. It is negative
        // when text is longer than the string, so neither loop runs and the answer is -1.
        int32_t last = length - text.length();
        int32_t found = -1;
        if (call.methodId == kIndexOf) {
            int32_t from = given(call, 1) ? player->toInteger(call.args[1]) : 0;
            for (int32_t i = std::max(from, 0); i <= last && found < 0; ++i) {
                if (unitsMatch(units, i, text))
                    found = i;
            }
        } else {
            int32_t from = given(call, 1) ? player->toInteger(call.args[1]) : last;
            // Searching "banana" backwards for "an" starts at 4 and finds 3. A negative start
            // finds nothing here, while indexOf treats it as 0.
            for (int32_t i = std::min(last, from); i >= 0 && found < 0; --i) {
                if (unitsMatch(units, i, text))
                    found = i;
            }
        }
        call.result.initInt(found, player);
        return;
    }
    case kSlice:
    case kSubstring:
    case kSubstr: {
        if (call.argc < 1)
            return;
        // 64-bit values keep start plus count from overflowing when a script passes a very large
        // count.
        int64_t start = player->toInteger(call.args[0]);
        int64_t end = length;
        if (call.methodId == kSubstr) {
            if (start < 0)
                start = std::max<int64_t>(start + length, 0);
            // The second argument of substr is a count, so it is turned into an end: substr(-3, 2)
            // on "abcdef" gives 3 and 5, "de". An end past the string is cut back below.
            end = start + (given(call, 1) ? player->toInteger(call.args[1]) : length);
        } else if (given(call, 1)) {
            end = player->toInteger(call.args[1]);
        }
        if (call.methodId == kSubstring) {
            end = clampInt(end, 0, length);
            start = std::max<int64_t>(start, 0);
            // Must come before the swap: substring(8, 2) on 6 units is empty, where swapping first
            // would give a piece starting at 2. substring(4, 1) does swap and gives units 1 to 3.
            if (start >= length)
                start = end = 0;
            if (end < start)
                std::swap(start, end);
        } else {
            // Negative values count from the end: slice(-3, -1) on "abcdef" gives 3 and 5. Both
            // land between 0 and length, so the casts to 32 bits lose nothing.
            start = start < 0 ? std::max<int64_t>(start + length, 0) : std::min<int64_t>(start, length);
            end = end < 0 ? std::max<int64_t>(end + length, 0) : std::min<int64_t>(end, length);
            // An end before the start gives an empty result, not a swap as in substring.
            end = std::max(end, start);
        }
        setRange(call, string, static_cast<int32_t>(start), static_cast<int32_t>(end));
        return;
    }
    case kSplit:
        split(call, string);
        return;
    default:
        return;
    }
}

} // namespace legacy
