// Conversions of legacy values to booleans, numbers, strings, primitives and objects.
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "shared/numbertext/NumberText.h"
#include "legacy/core/ScriptObject.h"

#include "gc/SystemAlloc.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace legacy {

namespace {

// The copy includes the terminating NUL and comes from systemAlloc, so whoever receives it
// releases it with systemFree.
char* copyOf(const char* text)
{
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(grumel::systemAlloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The number of a text under the rules of content version 6 and above: hexadecimal and octal forms
// parse strictly in their radix, anything else by the decimal parse.
double numberFromText(const char* text)
{
    const char* body = text;
    bool negative = false;
    if (*body == '-' || *body == '+')
        negative = *body++ == '-';
    // The sign was stepped over, so the digits start two characters into body and the sign is
    // applied afterwards: "-0x10" parses "10" in radix 16 and gives -16. A strict parse that fails
    // gives NaN.
    if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        int32_t value = 0;
        if (!parseIntRadix(body + 2, &value, 16, true))
            return kNaN;
        return negative ? -static_cast<double>(value) : static_cast<double>(value);
    }
    // A leading zero means octal only when every later character is 0 to 7: "010" gives 8, while
    // "09" and "0.5" go on to the decimal parse. A lone "0" is decimal too. Unlike the hexadecimal
    // branch, this one hands the whole text, sign included, to the parser.
    if (body[0] == '0' && body[1]) {
        bool octal = true;
        for (const char* p = body + 1; *p && octal; ++p)
            octal = *p >= '0' && *p <= '7';
        if (octal) {
            int32_t value = 0;
            if (!parseIntRadix(text, &value, 8, true))
                return kNaN;
            return static_cast<double>(value);
        }
    }
    double value = 0;
    if (!parseDouble(text, &value, true))
        return kNaN;
    return value;
}

// Wraps modulo 2^32 instead of clamping: 4294967298 becomes 2 and 4294967295 becomes -1. NaN and
// the infinities give 0. Since fmod keeps the sign of its operand, a negative remainder is moved
// into the unsigned range first, as converting a negative double to uint32_t is undefined.
int32_t doubleToInt32(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return 0;
    double truncated = std::trunc(x);
    double reduced = std::fmod(truncated, 4294967296.0);
    if (reduced < 0)
        reduced += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(reduced));
}

} // namespace

bool CorePlayer::toBoolean(const ScriptAtom& value)
{
    switch (value.getType()) {
    case kTypeClip:
    case kTypeObject:
        return true;
    case kTypeString:
    case kTypeName:
        // From version 7 a string is true when it has any characters, so "0" is true. Below that
        // it falls through to the numeric test, where "0" is false and a text that parses to NaN
        // is false as well.
        if (calcContentVersion() >= 7)
            return value.getStringRep()->length() > 0;
        [[fallthrough]];
    case kTypeInteger:
    case kTypeDouble: {
        double x = toNumber(value);
        return !std::isnan(x) && x != 0;
    }
    default:
        return value.innerWord() == kTrueWord;
    }
}

double CorePlayer::toNumberSlow(const ScriptAtom& value, bool undefinedIsNaN)
{
    switch (value.getType()) {
    case kTypeInteger:
    case kTypeDouble:
        return value.getNumber();
    case kTypeUndefined:
    case kTypeNull:
        // Undefined and null count as 0 only when the root movie is below version 7 and the caller
        // did not ask for NaN. The root's version decides here, while the string case below uses
        // calcContentVersion.
        return undefinedIsNaN || rootContentVersion() >= 7 ? kNaN : 0;
    case kTypeBoolean:
        return value.isTrue() ? 1 : 0;
    case kTypeString:
    case kTypeName: {
        char* text = value.copyText();
        double result = kNaN;
        // Below version 6 the text goes straight to parseDouble, without the radix branches of
        // numberFromText; a failed parse leaves the NaN set above.
        if (calcContentVersion() < 6) {
            double parsed = 0;
            if (parseDouble(text, &parsed, false))
                result = parsed;
        } else {
            result = numberFromText(text);
        }
        grumel::systemFree(text);
        return result;
    }
    case kTypeObject: {
        ScriptAtom primitive;
        // toPrimitive succeeds only with a result that is not an object, so this recursion goes
        // one level deep.
        if (toPrimitive(value, &primitive, ToPrimitiveHint::Number))
            return toNumberSlow(primitive, undefinedIsNaN);
        return kNaN;
    }
    default:
        return kNaN;
    }
}

// Unlike toNumberSlow, this does not run toPrimitive on an object. A wrapped number is unwrapped,
// and any other object is logged and counts as 0 rather than NaN.
double CorePlayer::toNumberChecked(const ScriptAtom& value, bool undefinedIsNaN)
{
    ScriptObject* object = value.getObject();
    if (!object)
        return toNumberSlow(value, undefinedIsNaN);
    double wrapped = 0;
    if (wrappedNumber(object, &wrapped))
        return wrapped;
    logToStderr("Parameters of type Object are no longer coerced into the required primitive type - number.\n");
    return 0;
}

int32_t CorePlayer::toInteger(const ScriptAtom& value)
{
    if (value.getType() == kTypeInteger)
        return static_cast<int32_t>(value.getNumber());
    return doubleToInt32(toNumber(value));
}

// The caller owns the returned buffer and toStringRep releases it with systemFree, so a new branch
// must return memory from that allocator, even for an empty text.
char* CorePlayer::toCString(const ScriptAtom& value)
{
    switch (value.getType()) {
    case kTypeInteger:
        return intToStringRadix(static_cast<int64_t>(value.getNumber()), 10);
    case kTypeDouble:
        return numberToString(value.getNumber());
    case kTypeUndefined:
        return copyOf(rootContentVersion() >= 7 ? "undefined" : "");
    case kTypeClip: {
        ScriptThread* timeline = value.toScriptThread();
        return copyOf(timeline ? getTargetPath(timeline, '.').c_str() : "");
    }
    case kTypeString:
    case kTypeName:
        return value.copyText();
    case kTypeNull:
        return copyOf("null");
    case kTypeBoolean:
        if (slashSyntax())
            return copyOf(value.isTrue() ? "1" : "0");
        return copyOf(value.isTrue() ? "true" : "false");
    case kTypeObject: {
        ScriptObject* object = value.getObject();
        // A String object that holds native text is read directly, without calling its toString
        // method.
        if (object->kind == kKindString && object->extension() && object->extension()->nativeData) {
            foundation::GlimtString16 text(static_cast<foundation::StringRep16*>(object->extension()->nativeData));
            ScriptAtom atom;
            atom.initStringRep(text);
            return atom.copyText();
        }
        // The result is used only when it is already a string. It is not converted further, so a
        // toString that returns 5 yields "[type Object]", or "[type Function]" for a function.
        ScriptAtom result = callMethodForResult(object, intern("toString"), 0);
        int type = result.getType();
        if (type == kTypeString || type == kTypeName)
            return result.copyText();
        return copyOf(object->isFunction() ? "[type Function]" : "[type Object]");
    }
    default:
        return copyOf("");
    }
}

foundation::GlimtString16 CorePlayer::toStringRep(const ScriptAtom& value)
{
    // Looks for an existing string to share before building one: the value's own, a cached name
    // for a small non-negative integer, or the native text of a String object. It stays null when
    // there is none.
    foundation::StringRep16* candidate = nullptr;
    int type = value.getType();
    if (type == kTypeString || type == kTypeName) {
        candidate = value.getStringRep();
    } else if (type == kTypeInteger && value.getNumber() >= 0) {
        double n = value.getNumber();
        if (n < m_intNameCacheSize)
            candidate = m_intNameCache[static_cast<uint32_t>(n)];
    } else if (ScriptObject* object = value.getObject()) {
        if (object->kind == kKindString && object->extension())
            candidate = static_cast<foundation::StringRep16*>(object->extension()->nativeData);
    }
    bool legacy = calcContentVersion() <= 5;
    // An existing string is shared only if its encoding fits the running content: legacy up to
    // version 5, the other form above. An empty or mismatched one is rebuilt through toCString.
    if (candidate && candidate->length() && candidate->isLegacyEncoding() == legacy)
        return foundation::GlimtString16(candidate);
    char* text = toCString(value);
    foundation::GlimtString16 result = foundation::GlimtString16::GlimtString16FromChars(this, text, calcContentVersion());
    grumel::systemFree(text);
    return result;
}

// Objects other than String objects are logged and not converted, so their toString method is not
// called here.
foundation::GlimtString16 CorePlayer::toStringRepChecked(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (object && object->kind != kKindString) {
        logToStderr("Parameters of type Object are no longer coerced into the required primitive type - string.\n");
        return foundation::GlimtString16(this);
    }
    return toStringRep(value);
}

ScriptObject* CorePlayer::toScriptObject(const ScriptAtom& value)
{
    if (ScriptObject* object = value.getObject())
        return object;
    if (value.getType() == kTypeClip) {
        // The low three bits of the word are the tag and must be masked off to get the handle
        // pointer. Resolving with Apply makes a clip the player may not access give null, just
        // like one that is gone.
        auto* handle = reinterpret_cast<ScriptObjectHandle*>(value.innerWord() & ~uint64_t(7));
        return handle ? handle->resolve(ScriptObjectHandle::Check::Apply) : nullptr;
    }
    ScriptAtom wrapper;
    if (!toWrapperObject(value, &wrapper))
        return nullptr;
    if (ScriptObject* object = wrapper.getObject())
        return object;
    return wrapper.getType() == kTypeClip ? toScriptObject(wrapper) : nullptr;
}

// Returns false for undefined and null, which have no wrapper and are copied to out unchanged, and
// when there is no global object. Objects and clips are copied as they are and count as success.
bool CorePlayer::toWrapperObject(const ScriptAtom& value, ScriptAtom* out)
{
    const char* className = nullptr;
    switch (value.getType()) {
    case kTypeInteger:
    case kTypeDouble:
        className = "Number";
        break;
    case kTypeString:
    case kTypeName:
        className = "String";
        break;
    case kTypeBoolean:
        className = "Boolean";
        break;
    case kTypeUndefined:
    case kTypeNull:
        *out = value;
        return false;
    default:
        *out = value;
        return true;
    }
    ScriptObject* global = getGlobalObject(true);
    if (!global) {
        out->word = kUndefinedWord;
        return false;
    }
    ScriptAtom primitive;
    primitive.word = value.innerWord();
    // The constructor call below is told of one argument, so the primitive has to be on the
    // operand stack before it.
    operandStack().push(primitive);
    *out = callMethodForResult(global, intern(className), 1, true);
    // The constructor received only the inner word, so a name attached to the original value is
    // put back here, both in the wrapper's extension and on the resulting atom.
    ScriptAtom boundName = value.getAttachedName();
    if (boundName.tag() == kTagName) {
        if (ScriptObject* wrapper = out->getObject()) {
            wrapper->ensureExtension()->cachedName.set(boundName);
            out->attachName(this, boundName);
        }
    }
    return true;
}

void CorePlayer::toNumberIfObject(ScriptAtom& value)
{
    if (value.getType() == kTypeObject)
        value = newNumberAtom(toNumber(value));
}

void CorePlayer::toStringIfObject(ScriptAtom& value)
{
    if (value.getType() == kTypeObject)
        value.initStringRep(toStringRep(value));
}

// Undefined, null and values that cannot be wrapped stay as they were, so callers must still be
// ready for a value that is not an object.
void CorePlayer::toObjectInPlace(ScriptAtom& value)
{
    if (value.isUndefinedOrNull() || value.getType() == kTypeObject)
        return;
    ScriptAtom wrapper;
    if (toWrapperObject(value, &wrapper))
        value = wrapper;
}

void CorePlayer::nameIfObject(ScriptAtom& value)
{
    if (value.getType() == kTypeObject)
        value = toName(value);
}

// Calls just one method, toString or valueOf by the hint, and does not try the other if that
// returns an object. It then answers false, with that object left in out. Values that are not
// objects pass through unchanged.
bool CorePlayer::toPrimitive(const ScriptAtom& value, ScriptAtom* out, ToPrimitiveHint hint)
{
    ScriptObject* object = value.getObject();
    if (!object) {
        *out = value;
        return true;
    }
    if (hint == ToPrimitiveHint::Default)
        hint = object->kind == kKindStringHint ? ToPrimitiveHint::String : ToPrimitiveHint::Number;
    *out = callMethodForResult(object, intern(hint == ToPrimitiveHint::String ? "toString" : "valueOf"), 0);
    return out->getType() != kTypeObject;
}

bool CorePlayer::valuesEqual(const ScriptAtom& a, const ScriptAtom& b)
{
    ScriptAtom left;
    left.word = a.innerWord();
    ScriptAtom right;
    right.word = b.innerWord();
    // Each round replaces a boolean or an object by a primitive, so three rounds settle any pair.
    for (int round = 0; round < 4; ++round) {
        if (left.word == right.word)
            return true;
        int lt = left.getType();
        int rt = right.getType();
        // Integers and doubles are different types, so numbers are matched as a group; otherwise
        // integer 1 and double 1 would miss the numeric comparison. Strings and names are grouped
        // for the same reason.
        bool bothNumbers = left.isNumber() && right.isNumber();
        bool bothText = (lt == kTypeString || lt == kTypeName) && (rt == kTypeString || rt == kTypeName);
        if (lt == rt || bothNumbers || bothText) {
            if (bothNumbers)
                return left.getNumber() == right.getNumber();
            if (bothText)
                return left.getStringRep()->compare(right.getStringRep()) == 0;
            switch (lt) {
            case kTypeUndefined:
            case kTypeNull:
                return true;
            case kTypeBoolean:
                return left.isTrue() == right.isTrue();
            case kTypeClip: {
                ScriptThread* lc = left.toScriptThread();
                ScriptThread* rc = right.toScriptThread();
                // Two handles may lead to the same timeline. The null test keeps two vanished
                // clips from matching merely because both resolve to nothing; they, and clips on
                // different timelines, are equal only if their recorded paths are.
                if (lc && lc == rc)
                    return true;
                auto* lh = reinterpret_cast<ScriptObjectHandle*>(left.pointer());
                auto* rh = reinterpret_cast<ScriptObjectHandle*>(right.pointer());
                return lh && rh && lh->hasPath() && rh->hasPath() && lh->path() == rh->path();
            }
            default:
                // Two objects reach this point only when their words differ, so they are unequal
                // and valueOf is not called on either.
                return false;
            }
        }
        if (left.isUndefinedOrNull() && right.isUndefinedOrNull())
            return true;
        bool leftText = lt == kTypeString || lt == kTypeName;
        bool rightText = rt == kTypeString || rt == kTypeName;
        if ((left.isNumber() && rightText) || (leftText && right.isNumber()))
            return toNumber(left) == toNumber(right);
        // A boolean becomes 1 or 0 and the pair goes round again: true against "1" turns into 1
        // against "1", which the numeric comparison above finds equal. Undefined against false
        // ends unequal, since undefined is not converted to 0.
        if (lt == kTypeBoolean) {
            left = newNumberAtom(left.isTrue() ? 1 : 0);
            continue;
        }
        if (rt == kTypeBoolean) {
            right = newNumberAtom(right.isTrue() ? 1 : 0);
            continue;
        }
        // At least one side must be an object to go on, so null against 0 ends here as unequal.
        if (lt != kTypeObject && rt != kTypeObject)
            return false;
        ScriptAtom lp;
        ScriptAtom rp;
        // The side that is not an object passes through unchanged. An object whose valueOf gives 5
        // compared with "5" becomes 5 against "5" and matches in the next round; if valueOf
        // returns another object, the pair is unequal.
        if (!toPrimitive(left, &lp, ToPrimitiveHint::Number) || !toPrimitive(right, &rp, ToPrimitiveHint::Number))
            return false;
        left = lp;
        right = rp;
    }
    return false;
}

} // namespace legacy
