#include "vm/library/JSON/JSONNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MathUtils.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Exception.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/JSON/internal/JsonParser.h"
#include "vm/library/JSON/internal/JsonStringifier.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/Serialization/SerializedMembers.h"
#include "vm/library/Serialization/internal/Externalizable.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/VTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace pondrak {
namespace {

// Makes script values: plain objects and arrays as Object's and Array's constructors make them.
// An object's table is made for as many members as the last object at its depth had, which in
// a text of records is the number each record has; tables grow as usual past it.
class ScriptValueBuilder {
public:
    using Value = Atom;

    // The text is the script string the parser reads in its own storage.
    ScriptValueBuilder(Toplevel* toplevel, String* text)
        : m_toplevel(toplevel)
        , m_core(toplevel->core())
        , m_text(text)
    {
    }
    Value string(const std::u16string& text)
    {
        return String::createUTF16(m_core, text.data(), int32_t(text.size()))->toAtom();
    }
    Value rawString(const uint8_t* latin1, size_t length)
    {
        if (String* window = windowOfText(latin1, length))
            return window->toAtom();
        return String::createLatin1(m_core, reinterpret_cast<const char*>(latin1), int32_t(length))->toAtom();
    }
    Value rawString(const char16_t* units, size_t length)
    {
        if (String* window = windowOfText(units, length))
            return window->toAtom();
        return String::createUTF16(m_core, units, int32_t(length))->toAtom();
    }
    Value number(double value) { return m_core->doubleToAtom(value); }
    Value boolean(bool value) { return value ? trueAtom : falseAtom; }
    Value null() { return nullObjectAtom; }
    Value newObject() { return newObjectAt(0); }
    Value newObjectAt(int depth)
    {
        Atom object = construct(BuiltinClassId::Object);
        // The table takes its members without growing: it grows once five times its members
        // and five reach twice its slots, two for each pair.
        uint32_t members = m_membersAtDepth[size_t(depth) % kDepthsRemembered];
        if (members > 0)
            static_cast<ScriptObject*>(atomPointer(object))->initDynamicTable(int32_t((5 * members + 5) / 4 + 1));
        return object;
    }
    void endObject(Value&, int depth, uint32_t members)
    {
        m_membersAtDepth[size_t(depth) % kDepthsRemembered] = std::min<uint32_t>(members, kMembersPredictedAtMost);
    }
    Value newArray() { return construct(BuiltinClassId::Array); }
    // An array whose elements from index 0 are the values, made in one step (one block for a
    // few) where the class is the core library's own.
    Value newArrayOf(const Value* values, uint32_t count)
    {
        if (!m_arrayClass)
            m_arrayClass = dynamic_cast<ArrayClass*>(m_toplevel->builtinClass(BuiltinClassId::Array));
        if (m_arrayClass)
            return m_arrayClass->newArrayOf(values, count)->toAtom();
        Value array = newArray();
        for (uint32_t i = 0; i < count; ++i)
            push(array, values[i]);
        return array;
    }
    // An index key is stored as an index, any other key interned; a repeated key overwrites.
    void setMember(Value& object, const std::u16string& key, Value value)
    {
        String* name = String::createUTF16(m_core, key.data(), int32_t(key.size()));
        ScriptObject* target = static_cast<ScriptObject*>(atomPointer(object));
        uint32_t index;
        if (name->toArrayIndex(index) && index != UINT32_MAX)
            target->setUintProperty(index, value);
        else
            target->setAtomProperty(m_core->internString(name)->toAtom(), value);
    }
    // A key without escapes is looked up in the interned strings straight from the text; one
    // that starts with a digit may be an index and takes the general route.
    template <typename Unit> void setMemberRaw(Value& object, const Unit* key, size_t length, Value value)
    {
        if (length > 0 && key[0] >= '0' && key[0] <= '9') {
            setMember(object, std::u16string(key, key + length), value);
            return;
        }
        String* name;
        if constexpr (sizeof(Unit) == 1)
            name = internedLatin1Key(key, length);
        else
            name = m_core->internStringUTF16(key, int32_t(length));
        setNamedMember(static_cast<ScriptObject*>(atomPointer(object)), name, value);
    }
    // Records repeat their keys in the same order: the key last seen at the same depth and
    // place is tried first, by its characters alone, before the remembered keys are hashed.
    template <typename Unit>
    void setMemberRaw(Value& object, const Unit* key, size_t length, Value value, int depth, uint32_t place)
    {
        if constexpr (sizeof(Unit) == 1) {
            if (length > 0 && (key[0] < '0' || key[0] > '9')) {
                String*& predicted
                    = m_keysByPlace[size_t(depth) % kDepthsRemembered][std::min(place, kPlacesRemembered - 1)];
                if (!predicted || !isLatin1Text(predicted, key, length))
                    predicted = internedLatin1Key(key, length);
                setNamedMember(static_cast<ScriptObject*>(atomPointer(object)), predicted, value);
                return;
            }
        }
        setMemberRaw(object, key, length, value);
    }
    void push(Value& array, Value value)
    {
        auto* target = static_cast<ArrayObject*>(static_cast<ScriptObject*>(atomPointer(array))->asArray());
        target->setUintProperty(target->get_length(), value);
    }

private:
    // A member whose interned name is no integer (it starts with no digit) is the name's own
    // key: it goes into the table of an object the builder made as a plain dynamic Object
    // straight, without the property store's checks of the object and the name, nor its look
    // for the thread's toplevel.
    void setNamedMember(ScriptObject* target, String* name, Value value)
    {
        Traits* traits = target->traits();
        if (traits != m_plainTraits) {
            if (m_plainTraits || !target->isDynamic() || !target->hasDynamicTableOffset() || traits->isDictionary()) {
                target->setAtomProperty(name->toAtom(), value);
                return;
            }
            m_plainTraits = traits;
        }
        InlineHashtable* table = target->embeddedTableAt(traits->tableOffset());
        if (!table->hasSlots())
            target->initDynamicTable(ScriptObject::kInitialTableCapacity);
        table->add(name->toAtom(), value, m_toplevel);
    }

    // A string whose units are the text's own (no escapes, and the text's width) is a
    // substring of the text, which shares its storage as every substring does: no buffer of
    // its own and no copy. Units from elsewhere (a narrowed copy) give null.
    template <typename Unit> String* windowOfText(const Unit* units, size_t length)
    {
        if (sizeof(Unit) != (m_text->is8Bit() ? 1u : 2u))
            return nullptr;
        const Unit* first = m_text->is8Bit() ? reinterpret_cast<const Unit*>(m_text->latin1Chars())
                                             : reinterpret_cast<const Unit*>(m_text->utf16Chars());
        // Compared as addresses: the units may lie in another buffer altogether.
        uintptr_t at = reinterpret_cast<uintptr_t>(units);
        uintptr_t begin = reinterpret_cast<uintptr_t>(first);
        uintptr_t end = begin + size_t(m_text->length()) * sizeof(Unit);
        if (at < begin || at > end || length > (end - at) / sizeof(Unit))
            return nullptr;
        int32_t start = int32_t((at - begin) / sizeof(Unit));
        return m_text->substring(start, start + int32_t(length));
    }

    // Keys repeat from record to record: each is looked up in the interned strings once, then
    // found here by its characters. The builder lives on the stack, which the collector scans,
    // so the strings it remembers stay alive while it does. The slot comes from every character
    // of the key: keys of one length that share their first and last characters ("name" and
    // "note") would otherwise take one slot and push each other out on every record.
    String* internedLatin1Key(const uint8_t* key, size_t length)
    {
        uint32_t hash = uint32_t(length);
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ key[i]) * 0x01000193u;
        size_t slot = (hash ^ (hash >> 15)) % kKeysRemembered;
        String* name = m_keys[slot];
        if (name && isLatin1Text(name, key, length))
            return name;
        name = m_core->internStringLatin1(reinterpret_cast<const char*>(key), int32_t(length));
        m_keys[slot] = name;
        return name;
    }

    // Whether the string holds these Latin-1 characters. Keys are short: compared in a loop
    // of their own rather than by a call.
    static bool isLatin1Text(String* name, const uint8_t* key, size_t length)
    {
        if (size_t(name->length()) != length || !name->is8Bit())
            return false;
        const uint8_t* units = name->latin1Chars();
        for (size_t i = 0; i < length; ++i) {
            if (units[i] != key[i])
                return false;
        }
        return true;
    }

    // An instance as the class's constructor without arguments would leave it: Object's and
    // Array's constructors set nothing more, so their calls are not made.
    Atom construct(BuiltinClassId id) { return m_toplevel->builtinClass(id)->newInstance()->toAtom(); }

    static constexpr size_t kDepthsRemembered = 32;
    // A table made ahead for more members than this could waste much on a lone large object.
    static constexpr uint32_t kMembersPredictedAtMost = 1024;
    static constexpr size_t kKeysRemembered = 64;
    static constexpr uint32_t kPlacesRemembered = 16;

    Toplevel* m_toplevel;
    AvmCore* m_core;
    String* m_text;
    Traits* m_plainTraits { nullptr }; // of the objects the builder made, once one was checked
    ArrayClass* m_arrayClass { nullptr };
    uint32_t m_membersAtDepth[kDepthsRemembered] {};
    String* m_keys[kKeysRemembered] {};
    String* m_keysByPlace[kDepthsRemembered][kPlacesRemembered] {};
};

// Runs the parser over a script string in its own storage: 8-bit strings as Latin-1, wide
// ones as UTF-16. The string stays alive and unmoved meanwhile (the caller holds it on its
// stack, and the collector moves nothing), so nothing is copied.
template <typename Builder>
json::ParseFault parseText(String* text, Builder& builder, typename Builder::Value& result)
{
    size_t length = size_t(text->length());
    if (text->is8Bit())
        return json::Parser<Builder, json::Latin1Text>(text->latin1Chars(), length, builder).parse(result);
    return json::Parser<Builder, json::Utf16Text>(text->utf16Chars(), length, builder).parse(result);
}

bool hasBracket(String* text)
{
    size_t length = size_t(text->length());
    if (text->is8Bit())
        return std::memchr(text->latin1Chars(), '[', length) != nullptr;
    const char16_t* units = text->utf16Chars();
    return std::find(units, units + length, u'[') != units + length;
}

// The value of the text, or undefined with the fault. The parser's buffers live in this
// function only; the caller raises the errors once they are gone.
Atom buildValue(Toplevel* toplevel, String* text, json::ParseFault& fault)
{
    ScriptValueBuilder builder(toplevel, text);
    Atom result = undefinedAtom;
    fault = parseText(text, builder, result);
    return fault == json::ParseFault::None ? result : undefinedAtom;
}

std::string utf8Of(String* text)
{
    StackUTF8String utf8(text);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

// A property read that raised: the stringifier sees it as a value whose transform raises.
constexpr Atom kReadFailed = undefinedAtom | 0x100;

// Walks script values for the stringifier. Every call into script code (toJSON, the replacer,
// property reads, which may run getters) runs under its own exception frame; what it raised
// is kept and rethrown by the native once the stringifier's buffers are gone.
class ScriptValueAdapter {
public:
    using Value = Atom;

    ScriptValueAdapter(Toplevel* toplevel, ScriptObject* replacer, Namespace* as3ns)
        : m_toplevel(toplevel)
        , m_core(toplevel->core())
        , m_replacer(replacer)
        , m_as3ns(as3ns)
        , m_toJSON(m_core->internStringLatin1("toJSON"))
    {
    }

    Exception* exception() const { return m_exception; }

    bool transform(Atom holder, const json::MemberKey& key, Atom& value)
    {
        if (value == kReadFailed)
            return false;
        // The stringifier recurses once per level, with frames larger than a script's: the
        // stack check (which also delivers the script time limit) runs on every value, and
        // what it raises ends the walk as a callback's error does.
        if (!m_core->nativeStackHasRoom() || m_core->isInterruptDue()) {
            if (!guarded([&] {
                    if (!m_core->nativeStackHasRoom())
                        m_toplevel->throwError(kStackOverflowError);
                    m_core->checkStackForToplevel(m_toplevel);
                }))
                return false;
        }
        if (!isNullOrUndefined(value) && atomKind(value) == kObjectType) {
            Atom method = findToJSON(value);
            if (method == kReadFailed)
                return false;
            if (isFunction(method)) {
                Atom argv[2] = { value, keyAtom(key) };
                if (!guarded([&] { value = m_toplevel->callFunction(method, 1, argv); }))
                    return false;
            }
        }
        if (m_replacer) {
            Atom argv[3] = { holder, keyAtom(key), value };
            Atom function = m_replacer->toAtom();
            if (!guarded([&] { value = m_toplevel->callFunction(function, 2, argv); }))
                return false;
        }
        return true;
    }

    json::JsonKind kind(Atom value)
    {
        if (value == undefinedAtom)
            return json::JsonKind::Skip;
        if (isNullOrUndefined(value) || value == nullObjectAtom || value == nullStringAtom)
            return json::JsonKind::Null;
        switch (atomKind(value)) {
        case kBooleanType:
            return json::JsonKind::Boolean;
        case kIntptrType:
        case kDoubleType:
            return json::JsonKind::Number;
        case kStringType:
            return json::JsonKind::String;
        case kObjectType:
            if (isFunction(value))
                return json::JsonKind::Skip;
            if (isPlain(value, BUILTIN_object))
                return json::JsonKind::Object;
            return objectOf(value)->asArray() || isVector(value) ? json::JsonKind::Array : json::JsonKind::Object;
        default:
            // Namespaces and anything else are not written.
            return json::JsonKind::Skip;
        }
    }
    bool boolean(Atom value) { return value == trueAtom; }
    double number(Atom value) { return m_core->atomToNumber(value); }
    // The number's text as the core prints it, written straight into the output.
    void appendNumber(json::TextOutput& out, double value)
    {
        // Integers, the most common numbers, as formatNumber writes them (-0 as 0), without
        // its general machinery.
        if (value >= -2147483647.0 && value <= 2147483647.0 && value == double(int32_t(value))) {
            char digits[12];
            char* end = digits + sizeof digits;
            char* start = end;
            int32_t integer = int32_t(value);
            uint32_t magnitude = integer < 0 ? 0u - uint32_t(integer) : uint32_t(integer);
            do {
                *--start = char('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            if (integer < 0)
                *--start = '-';
            out.append(std::string_view(start, size_t(end - start)));
            return;
        }
        FormattedNumber text;
        MathUtils::formatNumber(kFormatDefault, 15, value, m_core->currentCompatibilityFlags(), text);
        out.append(text.view());
    }
    // A string is quoted from its own storage.
    void appendQuotedText(json::TextOutput& out, Atom value)
    {
        auto* string = static_cast<String*>(atomPointer(value));
        size_t length = size_t(string->length());
        if (string->is8Bit())
            out.appendQuoted(string->latin1Chars(), length);
        else
            out.appendQuoted(string->utf16Chars(), length);
    }
    uintptr_t identity(Atom value) { return uintptr_t(atomPointer(value)); }
    uint32_t length(Atom value)
    {
        if (isPlain(value, BUILTIN_array))
            return static_cast<ArrayObject*>(objectOf(value)->asArray())->get_length();
        Atom length = read(value, "length");
        return length == kReadFailed ? 0 : uint32_t(m_core->atomToInt32(length));
    }
    Atom element(Atom value, uint32_t index)
    {
        ScriptObject* object = objectOf(value);
        if (isPlain(value, BUILTIN_array))
            return object->getUintProperty(index);
        Atom element = undefinedAtom;
        return guarded([&] { element = object->getUintProperty(index); }) ? element : kReadFailed;
    }
    template <typename F> bool members(Atom value, F each)
    {
        ScriptObject* object = objectOf(value);
        // The declared public variables, then the readable accessors, of the class and its
        // bases, without those marked Transient; then the dynamic properties.
        // A plain object declares no members, and its dynamic properties are values: reading
        // them runs no script, so they are taken straight from its table.
        std::string keyText;
        Traits* traits = object->traits();
        if (isPlain(value, BUILTIN_object) && traits->tableOffset() && !traits->isDictionary()) {
            InlineHashtable* table = object->embeddedTableAt(traits->tableOffset());
            if (!table->hasSlots())
                return true;
            uint32_t cursor = 0;
            Atom name;
            Atom member;
            while (table->nextPair(cursor, name, member)) {
                if (!eachDynamic(name, member, keyText, each))
                    return false;
            }
            return true;
        }
        bool written = true;
        for (uint32_t selection :
            { serialization::kVariables | serialization::kConstants, uint32_t(serialization::kReadableAccessors) }) {
            serialization::forEachSerializedMember(traits, selection, [&](std::string_view name) {
                if (written)
                    written = each(name, read(value, std::string(name)));
            });
        }
        if (!written)
            return false;
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            Atom name = object->nextName(index);
            if (atomKind(name) == kStringType && !object->getAtomPropertyIsEnumerable(name))
                continue;
            Atom member = undefinedAtom;
            if (!guarded([&] { member = object->getAtomProperty(name); }))
                member = kReadFailed;
            if (!eachDynamic(name, member, keyText, each))
                return false;
        }
        return true;
    }
    Atom member(Atom value, const std::string& key) { return read(value, key); }

private:
    template <typename Body> bool guarded(Body body)
    {
        ++m_callsOut;
        if (Exception* raised = serialization::callGuarded(m_toplevel, body)) {
            m_exception = raised;
            return false;
        }
        return true;
    }
    // A dynamic property under its name: a string's 8-bit units as they are, a wide string's
    // in UTF-8, an index as its digits; other names are not written.
    template <typename F> bool eachDynamic(Atom name, Atom member, std::string& keyText, F& each)
    {
        json::MemberKey key;
        if (atomKind(name) == kStringType) {
            auto* string = static_cast<String*>(atomPointer(name));
            if (string->is8Bit()) {
                key.text
                    = std::string_view(reinterpret_cast<const char*>(string->latin1Chars()), size_t(string->length()));
                key.isLatin1 = true;
                return each(key, member);
            }
            keyText = utf8Of(string);
        } else if (atomKind(name) == kIntptrType && atomGetIntptr(name) >= 0
            && atomGetIntptr(name) <= int64_t(UINT32_MAX)) {
            keyText = std::to_string(atomGetIntptr(name));
        } else {
            return true;
        }
        key.text = keyText;
        return each(key, member);
    }
    // The value's toJSON: in the as3ns namespace, else the public one; undefined when it has
    // none (a sealed object without one raises nothing).
    Atom findToJSON(Atom value)
    {
        Atom found = undefinedAtom;
        auto look = [&] {
            VTable* vtable = m_toplevel->vtableOf(value);
            for (Namespace* ns : { m_as3ns, m_core->findPublicNamespace() }) {
                if (!ns)
                    continue;
                Multiname multiname(ns, m_toJSON);
                if (m_toplevel->hasProperty(value, multiname, vtable)) {
                    found = m_toplevel->getProperty(value, multiname, vtable);
                    return;
                }
            }
        };
        // Looking a name up on a plain object or array runs no script. Such a value without
        // a toJSON of its own finds what the last one with the same traits and prototype
        // found, as long as no script has run since, which could have given the prototypes one.
        bool plainObject = isPlain(value, BUILTIN_object);
        if (plainObject || isPlain(value, BUILTIN_array)) {
            ScriptObject* object = objectOf(value);
            ChainWithoutToJSON& known = m_chainsWithoutToJSON[plainObject ? 0 : 1];
            bool hasOwn = object->hasAtomProperty(m_toJSON->toAtom());
            if (!hasOwn && known.traits == object->traits() && known.delegate == object->getDelegate()
                && known.callsOut == m_callsOut)
                return undefinedAtom;
            look();
            if (!hasOwn && found == undefinedAtom)
                known = { object->traits(), object->getDelegate(), m_callsOut };
            return found;
        }
        return guarded(look) ? found : kReadFailed;
    }
    // An instance of the builtin class itself (not of a class derived from it), whose reads
    // find values and never call out.
    static bool isPlain(Atom value, BuiltinType type)
    {
        Traits* traits = objectOf(value)->traits();
        return traits && traits->builtinType() == type;
    }
    static bool isVector(Atom value)
    {
        ScriptObject* object = objectOf(value);
        return dynamic_cast<IntVectorObject*>(object) || dynamic_cast<UIntVectorObject*>(object)
            || dynamic_cast<DoubleVectorObject*>(object) || dynamic_cast<ObjectVectorObject*>(object);
    }
    Atom read(Atom value, const std::string& key)
    {
        String* name = String::createUTF8(m_core, reinterpret_cast<const uint8_t*>(key.data()), int32_t(key.size()));
        Atom result = undefinedAtom;
        return guarded([&] { result = m_toplevel->getPublicProperty(value, name); }) ? result : kReadFailed;
    }
    Atom keyAtom(const json::MemberKey& key)
    {
        if (key.isLatin1)
            return String::createLatin1(m_core, key.text.data(), int32_t(key.text.size()))->toAtom();
        std::string text = key.toString();
        return String::createUTF8(m_core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))
            ->toAtom();
    }
    static ScriptObject* objectOf(Atom value) { return static_cast<ScriptObject*>(atomPointer(value)); }
    static bool isFunction(Atom value)
    {
        if (atomKind(value) != kObjectType || isNullOrUndefined(value) || value == nullObjectAtom)
            return false;
        Traits* traits = objectOf(value)->traits();
        return traits && (traits->builtinType() == BUILTIN_function || traits->builtinType() == BUILTIN_methodClosure);
    }

    Toplevel* m_toplevel;
    AvmCore* m_core;
    ScriptObject* m_replacer;
    Namespace* m_as3ns;
    // Interned, so the intern table keeps it.
    String* m_toJSON;
    Exception* m_exception { nullptr };
    // Calls into script so far (toJSON, the replacer, reads that may run getters).
    uint64_t m_callsOut { 0 };
    // The last prototype chain of a plain object, and of a plain array, found without a
    // toJSON, and when.
    struct ChainWithoutToJSON {
        Traits* traits { nullptr };
        ScriptObject* delegate { nullptr };
        uint64_t callsOut { 0 };
    };
    ChainWithoutToJSON m_chainsWithoutToJSON[2];
};

// Writes the value under the empty key of a new holder; the text, or null when nothing was
// written. The output and the stringifier's state live in this function only.
json::WriteResult stringifyValue(Toplevel* toplevel, Atom value, ScriptObject* propertyList, ScriptObject* replacer,
    String* gap, Namespace* as3ns, String*& text, Exception*& exception)
{
    AvmCore* core = toplevel->core();
    Atom argv[1] = { nullObjectAtom };
    Atom holder = toplevel->builtinClass(BuiltinClassId::Object)->construct(0, argv);
    static_cast<ScriptObject*>(atomPointer(holder))->setAtomProperty(core->emptyString()->toAtom(), value);
    std::vector<std::string> names;
    if (propertyList) {
        auto* list = static_cast<ArrayObject*>(propertyList->asArray());
        for (uint32_t i = 0, count = list ? list->get_length() : 0; i < count; ++i)
            names.push_back(utf8Of(core->atomToString(propertyList->getUintProperty(i))));
    }
    ScriptValueAdapter adapter(toplevel, replacer, as3ns);
    json::Stringifier<ScriptValueAdapter, json::TextOutput> stringifier(adapter, gap ? utf8Of(gap) : std::string(),
        propertyList ? &names : nullptr);
    // The text's bytes stay below a string's limit. The output is written into the memory
    // the thread's last stringify used, which its pages already back; the string made from
    // it is the one copy into fresh memory.
    static thread_local json::TextBuffer s_reusedOutput;
    json::TextOutput out(size_t(String::kLengthLimit - 1), &s_reusedOutput);
    json::WriteResult result = stringifier.stringify(holder, value, out);
    exception = adapter.exception();
    text = nullptr;
    if (result == json::WriteResult::Written) {
        text = out.wide() ? String::createUTF16(core, out.utf16(), int32_t(out.size()))
                          : String::createLatin1(core, out.latin1(), int32_t(out.size()));
    }
    return result;
}

} // namespace

ClassClosure* JSONClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<JSONClass>(cvtable);
}

Atom JSONClass::construct(int32_t, Atom*)
{
    throwNotInstantiable();
}

Atom JSONClass::parseCore(String* text)
{
    return parse(toplevel(), text);
}

Atom JSONClass::parse(Toplevel* top, String* text)
{
    if (!text)
        top->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    // Making an array is the one step of building that can raise short of running out of
    // memory: it is tried first, while nothing with a destructor is alive, for a text with a
    // bracket anywhere. Values built before a syntax fault are left to the collector.
    if (hasBracket(text)) {
        Atom argv[1] = { nullObjectAtom };
        top->builtinClass(BuiltinClassId::Array)->construct(0, argv);
    }
    json::ParseFault fault = json::ParseFault::None;
    Atom result = buildValue(top, text, fault);
    if (fault == json::ParseFault::TooDeep)
        top->throwError(kStackOverflowError);
    if (fault != json::ParseFault::None)
        top->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    return result;
}

String* JSONClass::stringifySpecializedToString(
    Atom value, ArrayObject* propertyList, FunctionObject* replacer, String* gap)
{
    // The class constant as3ns: the namespace where toJSON is looked for first.
    Binding slot = traits()->findAnyNamespace("as3ns");
    Atom as3ns = slot.kind() == BindingKind::Const ? getSlotAtom(slot.index()) : undefinedAtom;
    return stringify(toplevel(), value, propertyList, reinterpret_cast<ScriptObject*>(replacer), gap,
        atomKind(as3ns) == kNamespaceType && as3ns != kNamespaceType ? static_cast<Namespace*>(atomPointer(as3ns))
                                                                      : nullptr);
}

String* JSONClass::stringify(
    Toplevel* top, Atom value, ArrayObject* propertyList, ScriptObject* replacer, String* gap, Namespace* as3ns)
{
    String* text = nullptr;
    Exception* exception = nullptr;
    json::WriteResult result = stringifyValue(top, value, propertyList, replacer, gap, as3ns, text, exception);
    switch (result) {
    case json::WriteResult::Written:
    case json::WriteResult::Skipped:
        return text;
    case json::WriteResult::Cycle:
        top->throwTypeError(kJSONCyclicStructureError);
    case json::WriteResult::TooDeep:
        top->throwError(kStackOverflowError);
    case json::WriteResult::TooLong:
        top->throwError(kOutOfMemoryError);
    case json::WriteResult::Raised:
        top->core()->throwException(exception);
    }
    return text;
}

} // namespace pondrak
