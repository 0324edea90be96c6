#include "vm/library/JSON/JSONNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/JSON/internal/JsonParser.h"
#include "vm/library/NativeClassFactory.h"

namespace pondrak {
namespace {

// Makes script values: plain objects through Object's construct, arrays through Array's.
class ScriptValueBuilder {
public:
    using Value = Atom;

    explicit ScriptValueBuilder(Toplevel* toplevel)
        : m_toplevel(toplevel)
        , m_core(toplevel->core())
    {
    }
    Value string(const std::u16string& text)
    {
        return String::createUTF16(m_core, text.data(), int32_t(text.size()))->toAtom();
    }
    Value number(double value) { return m_core->doubleToAtom(value); }
    Value boolean(bool value) { return value ? trueAtom : falseAtom; }
    Value null() { return nullObjectAtom; }
    Value newObject() { return construct(BuiltinClassId::Object); }
    Value newArray() { return construct(BuiltinClassId::Array); }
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
    void push(Value& array, Value value)
    {
        ScriptObject* target = static_cast<ScriptObject*>(atomPointer(array));
        Atom length = target->getAtomProperty(m_core->internStringLatin1("length")->toAtom());
        target->setUintProperty(uint32_t(m_core->atomToNumber(length)), value);
    }

private:
    Atom construct(BuiltinClassId id)
    {
        Atom argv[1] = { nullObjectAtom };
        return m_toplevel->builtinClass(id)->construct(0, argv);
    }

    Toplevel* m_toplevel;
    AvmCore* m_core;
};

// Notes whether a text has arrays, so that their class is asked for before parsing starts.
class ShapeBuilder {
public:
    using Value = int;
    Value string(const std::u16string&) { return 0; }
    Value number(double) { return 0; }
    Value boolean(bool) { return 0; }
    Value null() { return 0; }
    Value newObject() { return 0; }
    Value newArray()
    {
        hasArrays = true;
        return 0;
    }
    void setMember(Value&, const std::u16string&, Value) { }
    void push(Value&, Value) { }
    bool hasArrays { false };
};

// The syntax of the text, and whether it has arrays. The UTF-8 copy and the parser's buffers
// live in these functions only; the caller raises the errors once they are gone.
json::ParseFault checkText(String* text, bool& hasArrays)
{
    StackUTF8String utf8(text);
    ShapeBuilder shape;
    int ignored = 0;
    json::ParseFault fault
        = json::Parser<ShapeBuilder>(reinterpret_cast<const uint8_t*>(utf8.c_str()), size_t(utf8.length()), shape)
              .parse(ignored);
    hasArrays = shape.hasArrays;
    return fault;
}

Atom buildValue(Toplevel* toplevel, String* text)
{
    StackUTF8String utf8(text);
    ScriptValueBuilder builder(toplevel);
    Atom result = undefinedAtom;
    json::Parser<ScriptValueBuilder>(reinterpret_cast<const uint8_t*>(utf8.c_str()), size_t(utf8.length()), builder)
        .parse(result);
    return result;
}

} // namespace

ClassClosure* JSONClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<JSONClass>(cvtable);
}

Atom JSONClass::parseCore(String* text)
{
    return parse(toplevel(), text);
}

Atom JSONClass::parse(Toplevel* top, String* text)
{
    if (!text)
        top->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    bool hasArrays = false;
    json::ParseFault fault = checkText(text, hasArrays);
    if (fault == json::ParseFault::TooDeep)
        top->throwError(kStackOverflowError);
    if (fault != json::ParseFault::None)
        top->throwErrorOfClass(BuiltinClassId::SyntaxError, kJSONInvalidParseInputError);
    // Making an array is the one step of building that can raise short of running out of
    // memory: it is tried first, while nothing with a destructor is alive.
    if (hasArrays) {
        Atom argv[1] = { nullObjectAtom };
        top->builtinClass(BuiltinClassId::Array)->construct(0, argv);
    }
    Atom result = buildValue(top, text);
    return result;
}

} // namespace pondrak
