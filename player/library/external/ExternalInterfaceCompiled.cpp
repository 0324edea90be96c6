// The compiled methods of ExternalInterface (ExternalInterface.gs): the availability answers, the
// access checks in front of the container, the registrations, and the conversions of values to
// and from the container's XML value format and script literals, from which call builds its
// script text and requests and with which a registered function answers the container.
//
// The conversions call script code (getters, toString, hasOwnProperty), which may throw: they
// build their texts as the VM's strings, so nothing with a destructor lives across those calls.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/LibrarySupport.h"
#include "player/library/external/ExternalInterfaceState.h"
#include "player/library/loader/LoaderCompiled.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/VTable.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/XML/XMLObject.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace pondrak::playerlib {

namespace {

using player::ExternalInterfaceState;
using player::SecurityContext;

// Content from this version on gets the container's full string escapes.
constexpr uint32_t kFullEscapesVersion = 25;

String* externalLiteral(const char* literal, MethodEnv* env)
{
    return coreOf(env)->internConstantStringLatin1(literal);
}

String* externalJoin(std::initializer_list<String*> parts, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    String* text = core->internConstantStringLatin1("");
    for (String* part : parts)
        text = core->concatStrings(text, part ? part : core->internConstantStringLatin1("null"));
    return text;
}

String* externalText(const std::string& utf8, MethodEnv* env)
{
    return coreOf(env)->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()));
}

bool isTypeNamed(Atom value, const char* name, MethodEnv* env)
{
    return coreOf(env)->typeofAtom(value)->equalsLatin1(name);
}

bool isBuiltinInstance(Atom value, BuiltinClassId id, MethodEnv* env)
{
    if (!objectOf(value))
        return false;
    ClassClosure* cls = builtinClassOf(env, id);
    return cls && coreOf(env)->isOfType(value, cls->instanceTraits());
}

Atom callPublic(Atom object, const char* name, std::initializer_list<Atom> arguments, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    Atom function = toplevel->getPublicProperty(object, externalLiteral(name, env));
    Atom argv[4] = { object };
    int32_t argc = 0;
    for (Atom argument : arguments)
        argv[++argc] = argument;
    return toplevel->callFunction(function, argc, argv);
}

Atom publicValue(Atom object, const char* name, MethodEnv* env)
{
    return env->toplevel()->getPublicProperty(object, externalLiteral(name, env));
}

bool marshalsExceptions(ClassClosure* cls)
{
    return booleanField(cls, "marshallExceptions");
}

ExternalInterfaceState& externalState(MethodEnv* env)
{
    return playerCore(env)->externalInterface();
}

// Only the main player reaches a container.
bool externalAvailable(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    return !core->isWorkerCore() && core->externalInterface().host();
}

bool externalActiveX(MethodEnv* env)
{
    player::ExternalHost* host = externalState(env).host();
    return host && host->activeX();
}

String* externalObjectID(MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return nullptr;
    player::ExternalHost* host = externalState(env).host();
    std::optional<std::string> id = host ? host->objectID() : std::nullopt;
    return id ? externalText(*id, env) : nullptr;
}

[[noreturn]] void throwUnavailable(MethodEnv* env)
{
    playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kExternalInterfaceUnavailableError, {});
}

SecurityContext* externalCaller(MethodEnv* env)
{
    SecurityContext* caller = playerCore(env)->callerSecurityContext();
    if (!caller)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kNoSecurityContextError, {});
    return caller;
}

// The container's page refused: SecurityError 2060 naming the caller and the page, which no
// container here can name.
[[noreturn]] void throwContainerRefused(SecurityContext* caller, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->throwFormattedError(BuiltinClassId::SecurityError, player::kExternalInterfaceCallerError,
        { externalText(caller->url(), env), core->internConstantStringLatin1("<unknown>") });
}

String* evaluateInContainer(String* text, MethodEnv* env)
{
    player::ExternalHost* host = externalState(env).host();
    if (!host || !text || text->length() == 0)
        return nullptr;
    std::optional<std::string> answer = host->evaluate(player::PlayerAvmCore::utf8(text));
    return answer ? externalText(*answer, env) : nullptr;
}

String* evalJS(String* expression, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isTerminated())
        return nullptr;
    if (!expression)
        env->toplevel()->throwNullArgumentError("expression");
    SecurityContext* caller = externalCaller(env);
    if (!player::mayScriptHostPage(caller))
        throwContainerRefused(caller, env);
    return evaluateInContainer(expression, env);
}

String* callOut(String* request, MethodEnv* env)
{
    if (!request)
        env->toplevel()->throwNullArgumentError("request");
    player::ExternalHost* host = externalState(env).host();
    if (!host || !player::mayScriptHostPage(playerCore(env)->callerSecurityContext()))
        return nullptr;
    std::optional<std::string> answer = host->deliverCall(player::PlayerAvmCore::utf8(request));
    return answer ? externalText(*answer, env) : nullptr;
}

void initJS(MethodEnv* env)
{
    ExternalInterfaceState& state = externalState(env);
    if (state.bridgeInstalled())
        return;
    SecurityContext* caller = externalCaller(env);
    if (!player::mayScriptHostPage(caller))
        throwContainerRefused(caller, env);
    evaluateInContainer(externalLiteral(player::externalBridgeScript(), env), env);
    state.setBridgeInstalled();
}

// --- Text rules

String* escapeXML(String* text, MethodEnv* env)
{
    if (!text)
        return externalLiteral("null", env);
    std::u16string escaped;
    for (int32_t i = 0; i < text->length(); ++i) {
        char16_t unit = char16_t(text->charAt(i));
        switch (unit) {
        case u'&': escaped += u"&amp;"; break;
        case u'<': escaped += u"&lt;"; break;
        case u'>': escaped += u"&gt;"; break;
        case u'"': escaped += u"&quot;"; break;
        case u'\'': escaped += u"&apos;"; break;
        default: escaped += unit; break;
        }
    }
    return coreOf(env)->newStringUTF16(escaped.data(), int32_t(escaped.size()));
}

// The text between double quotes as a string literal of the container's script. Content of
// version 25 and later escapes every control character, quotes, slashes and backslashes; older
// content escapes only line ends and double quotes, as it always did.
String* quoteForContainer(String* text, bool fullEscapes, MethodEnv* env)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string quoted(1, u'"');
    for (int32_t i = 0; text && i < text->length(); ++i) {
        char16_t unit = char16_t(text->charAt(i));
        const char16_t* escape = nullptr;
        switch (unit) {
        case u'\n': escape = u"\\n"; break;
        case u'\r': escape = u"\\r"; break;
        case u'"': escape = u"\\\""; break;
        case u'\b': escape = fullEscapes ? u"\\b" : nullptr; break;
        case u'\t': escape = fullEscapes ? u"\\t" : nullptr; break;
        case u'\f': escape = fullEscapes ? u"\\f" : nullptr; break;
        case u'/': escape = fullEscapes ? u"\\/" : nullptr; break;
        case u'\\': escape = fullEscapes ? u"\\\\" : nullptr; break;
        default: break;
        }
        if (escape) {
            quoted += escape;
        } else if (fullEscapes && unit < 32) {
            quoted += u"\\u00";
            quoted += kHex[unit >> 4];
            quoted += kHex[unit & 15];
        } else {
            quoted += unit;
        }
    }
    quoted += u'"';
    return coreOf(env)->newStringUTF16(quoted.data(), int32_t(quoted.size()));
}

bool usesFullEscapes(MethodEnv* env)
{
    return runningContentVersion(env) >= kFullEscapesVersion;
}

String* quotedFromString(String* text, MethodEnv* env)
{
    if (!text)
        env->toplevel()->throwNullArgumentError("string");
    return quoteForContainer(text, usesFullEscapes(env), env);
}

String* quotedFromError(Atom error, MethodEnv* env)
{
    if (isNullOrUndefined(error))
        env->toplevel()->throwNullArgumentError("error");
    String* text = coreOf(env)->atomToString(callPublic(error, "toString", {}, env));
    if (!usesFullEscapes(env))
        return externalJoin({ externalLiteral("\"", env), text, externalLiteral("\"", env) }, env);
    return quoteForContainer(text, true, env);
}

// --- Values to the XML value format

String* toXML(ClassClosure* cls, Atom value, MethodEnv* env);

String* arrayToXML(ClassClosure* cls, ArrayObject* array, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    String* text = externalLiteral("<array>", env);
    for (uint32_t i = 0; i < array->get_length(); ++i) {
        text = externalJoin({ text, externalLiteral("<property id=\"", env), core->uintToString(i), externalLiteral("\">", env),
                                toXML(cls, array->getUintProperty(i), env), externalLiteral("</property>", env) },
            env);
    }
    return core->concatStrings(text, externalLiteral("</array>", env));
}

String* argumentsToXML(ClassClosure* cls, const Atom* values, uint32_t count, MethodEnv* env)
{
    String* text = externalLiteral("<arguments>", env);
    for (uint32_t i = 0; i < count; ++i)
        text = coreOf(env)->concatStrings(text, toXML(cls, values[i], env));
    return coreOf(env)->concatStrings(text, externalLiteral("</arguments>", env));
}

String* objectToXML(ClassClosure* cls, Atom value, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    String* text = externalLiteral("<object>", env);
    ScriptObject* object = objectOf(value);
    for (int32_t index = object ? object->nextNameIndex(0) : 0; index > 0; index = object->nextNameIndex(index)) {
        String* name = core->internString(core->atomToString(object->nextName(index)));
        Atom property = env->toplevel()->getPublicProperty(value, name);
        text = externalJoin({ text, externalLiteral("<property id=\"", env), name, externalLiteral("\">", env),
                                toXML(cls, property, env), externalLiteral("</property>", env) },
            env);
    }
    return core->concatStrings(text, externalLiteral("</object>", env));
}

// value.hasOwnProperty("length"), as the value's own hasOwnProperty answers.
bool hasOwnLength(Atom value, MethodEnv* env)
{
    Atom length = externalLiteral("length", env)->toAtom();
    if (XMLObject* xml = atomToXML(value))
        return xml->hasOwnProperty(length);
    if (XMLListObject* list = atomToXMLList(value))
        return list->hasOwnProperty(length);
    return coreOf(env)->atomToBoolean(callPublic(value, "hasOwnProperty", { length }, env));
}

String* toXML(ClassClosure* cls, Atom value, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    if (isTypeNamed(value, "string", env))
        return externalJoin({ externalLiteral("<string>", env), escapeXML(core->atomToString(value), env), externalLiteral("</string>", env) }, env);
    if (isTypeNamed(value, "undefined", env))
        return externalLiteral("<undefined/>", env);
    if (isTypeNamed(value, "number", env))
        return externalJoin({ externalLiteral("<number>", env), core->atomToString(value), externalLiteral("</number>", env) }, env);
    if (isNullOrUndefined(value))
        return externalLiteral("<null/>", env);
    if (isTypeNamed(value, "boolean", env))
        return externalLiteral(value == trueAtom ? "<true/>" : "<false/>", env);
    // Whatever has a length of its own is written as an array: one that is none is refused by
    // the coercion (1034).
    if (hasOwnLength(value, env)) {
        Atom array = env->toplevel()->coerce(value, builtinClassOf(env, BuiltinClassId::Array)->instanceTraits());
        return arrayToXML(cls, static_cast<ArrayObject*>(objectOf(array)), env);
    }
    if (isBuiltinInstance(value, BuiltinClassId::Date, env))
        return externalJoin({ externalLiteral("<date>", env), core->atomToString(publicValue(value, "time", env)), externalLiteral("</date>", env) }, env);
    if (isBuiltinInstance(value, BuiltinClassId::Error, env) && marshalsExceptions(cls))
        return externalJoin({ externalLiteral("<exception>", env), core->atomToString(value), externalLiteral("</exception>", env) }, env);
    if (isTypeNamed(value, "object", env))
        return objectToXML(cls, value, env);
    return externalLiteral("<null/>", env);
}

// --- Values to the container's script literals

ArrayObject* propertyNames(Atom value, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    ArrayObject* names = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    ScriptObject* object = objectOf(value);
    if (!object)
        return names;
    auto add = [&](String* name) { names->insertAt(int32_t(names->get_length()), core->internString(name)->toAtom()); };
    // The public variables and readable accessors of the type and its bases, root first, each
    // once, as they are declared.
    Traits* traits = object->traits();
    std::vector<Traits*> chain;
    for (Traits* t = traits; t; t = t->base())
        chain.insert(chain.begin(), t);
    std::unordered_set<std::string_view> seen;
    for (Traits* t : chain) {
        for (const TraitRecord& record : t->traits) {
            if (record.name.ns.kind != NamespaceKind::Public || !record.name.ns.uri.empty() || !seen.insert(record.name.name).second)
                continue;
            Binding binding = traits->findBinding(record.name);
            if (binding.kind() != BindingKind::Var && !binding.hasGetter())
                continue;
            add(core->newStringUTF8(reinterpret_cast<const uint8_t*>(record.name.name.data()), int32_t(record.name.name.size())));
        }
    }
    if (!object->isDynamic())
        return names;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        if (isTypeNamed(object->nextValue(index), "function", env))
            continue;
        add(core->atomToString(object->nextName(index)));
    }
    return names;
}

String* toJS(ClassClosure* cls, Atom value, MethodEnv* env);

String* arrayToJS(ClassClosure* cls, ArrayObject* array, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    String* text = externalLiteral("[", env);
    for (uint32_t i = 0; array && i < array->get_length(); ++i) {
        if (i > 0)
            text = core->concatStrings(text, externalLiteral(",", env));
        text = core->concatStrings(text, toJS(cls, array->getUintProperty(i), env));
    }
    return core->concatStrings(text, externalLiteral("]", env));
}

String* objectToJS(ClassClosure* cls, Atom value, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    ArrayObject* names = propertyNames(value, env);
    String* text = externalLiteral("({", env);
    for (uint32_t i = 0; i < names->get_length(); ++i) {
        String* name = core->internString(core->atomToString(names->getUintProperty(i)));
        if (i > 0)
            text = core->concatStrings(text, externalLiteral(",", env));
        text = externalJoin({ text, name, externalLiteral(":", env), toJS(cls, env->toplevel()->getPublicProperty(value, name), env) }, env);
    }
    return core->concatStrings(text, externalLiteral("})", env));
}

String* toJS(ClassClosure* cls, Atom value, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    if (isBuiltinInstance(value, BuiltinClassId::Error, env) && marshalsExceptions(cls))
        return core->concatStrings(externalLiteral("throw ", env), quotedFromError(value, env));
    if (isTypeNamed(value, "string", env))
        return quotedFromString(core->atomToString(value), env);
    if (value == nullObjectAtom)
        return externalLiteral("null", env);
    if (isBuiltinInstance(value, BuiltinClassId::Date, env))
        return externalJoin({ externalLiteral("new Date (", env), core->atomToString(publicValue(value, "time", env)), externalLiteral(")", env) }, env);
    if (!isTypeNamed(value, "object", env))
        return core->atomToString(value);
    if (isBuiltinInstance(value, BuiltinClassId::Array, env))
        return arrayToJS(cls, static_cast<ArrayObject*>(objectOf(value)), env);
    return objectToJS(cls, value, env);
}

// --- The XML value format to values

Atom toAS(ClassClosure* cls, Atom element, MethodEnv* env);

// An XML list of one item stands for that item, as its methods do.
Atom singleItem(Atom value)
{
    XMLListObject* list = atomToXMLList(value);
    return list && list->length() == 1 ? list->getUintProperty(0) : value;
}

// The children of an XML value; an empty list for any other value.
Atom childrenOf(Atom value, MethodEnv* env)
{
    if (XMLObject* xml = atomToXML(value))
        return xml->children()->toAtom();
    if (XMLListObject* list = atomToXMLList(value))
        return list->children()->toAtom();
    Atom argv[] = { nullObjectAtom };
    return builtinClassOf(env, BuiltinClassId::XMLList)->construct(0, argv);
}

uint32_t listLength(Atom list)
{
    XMLListObject* items = atomToXMLList(list);
    return items ? uint32_t(items->length()) : 0;
}

Atom listItem(Atom list, uint32_t index)
{
    return atomToXMLList(list)->getUintProperty(index);
}

String* attributeOf(Atom element, const char* name, MethodEnv* env)
{
    Atom attributeName = externalLiteral(name, env)->toAtom();
    if (XMLObject* xml = atomToXML(element))
        return coreOf(env)->atomToString(xml->attribute(attributeName)->toAtom());
    if (XMLListObject* list = atomToXMLList(element))
        return coreOf(env)->atomToString(list->attribute(attributeName)->toAtom());
    return externalLiteral("", env);
}

// The element's name as a string ("null" for a node without one, "" for a value that is no XML).
String* elementName(Atom element, MethodEnv* env)
{
    if (XMLObject* xml = atomToXML(element))
        return coreOf(env)->atomToString(xml->name());
    if (XMLListObject* list = atomToXMLList(element))
        return coreOf(env)->atomToString(list->name());
    return externalLiteral("", env);
}

Atom objectToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    element = singleItem(element);
    ScriptObject* object = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    Atom children = childrenOf(element, env);
    uint32_t count = listLength(children);
    for (uint32_t i = 0; i < count; ++i) {
        Atom child = listItem(children, i);
        if (!elementName(child, env)->equalsLatin1("property"))
            continue;
        String* id = coreOf(env)->internString(attributeOf(child, "id", env));
        env->toplevel()->setPublicProperty(object->toAtom(), id, toAS(cls, childrenOf(child, env), env));
    }
    return object->toAtom();
}

Atom arrayToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    element = singleItem(element);
    ArrayObject* array = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    Atom children = childrenOf(element, env);
    uint32_t count = listLength(children);
    for (uint32_t i = 0; i < count; ++i) {
        Atom child = listItem(children, i);
        String* id = coreOf(env)->internString(attributeOf(child, "id", env));
        env->toplevel()->setPublicProperty(array->toAtom(), id, toAS(cls, childrenOf(child, env), env));
    }
    return array->toAtom();
}

ArrayObject* argumentsToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    element = singleItem(element);
    ArrayObject* values = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    Atom children = childrenOf(element, env);
    uint32_t count = listLength(children);
    for (uint32_t i = 0; i < count; ++i)
        values->insertAt(int32_t(i), toAS(cls, listItem(children, i), env));
    return values;
}

Atom toAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    element = singleItem(element);
    String* name = elementName(element, env);
    if (name->equalsLatin1("number"))
        return core->doubleToAtom(core->atomToNumber(core->atomToString(childrenOf(element, env))->toAtom()));
    if (name->equalsLatin1("string"))
        return core->atomToString(childrenOf(element, env))->toAtom();
    if (name->equalsLatin1("false"))
        return falseAtom;
    if (name->equalsLatin1("true"))
        return trueAtom;
    if (name->equalsLatin1("null"))
        return nullObjectAtom;
    if (name->equalsLatin1("date")) {
        Atom argv[] = { nullObjectAtom, core->doubleToAtom(core->atomToNumber(core->atomToString(childrenOf(element, env))->toAtom())) };
        return builtinClassOf(env, BuiltinClassId::Date)->construct(1, argv);
    }
    if (name->equalsLatin1("object"))
        return objectToAS(cls, element, env);
    if (name->equalsLatin1("array"))
        return arrayToAS(cls, element, env);
    if (name->equalsLatin1("class")) {
        player::PlayerAvmCore* player = playerCore(env);
        return player::PlayerToplevel(*player).getDefinition(
            player->currentDomainEnv(), core->atomToString(childrenOf(element, env)), kUndefinedVariableError);
    }
    if (name->equalsLatin1("exception")) {
        if (!marshalsExceptions(cls))
            return undefinedAtom;
        Atom argv[] = { nullObjectAtom, core->atomToString(childrenOf(element, env))->toAtom() };
        core->throwAtom(builtinClassOf(env, BuiltinClassId::Error)->construct(1, argv));
    }
    return undefinedAtom;
}

// Parses the text as XML with XML.ignoreWhitespace as given, restoring the setting afterwards,
// also when the text is no XML.
Atom parseXML(String* text, bool ignoreWhitespace, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    ClassClosure* xml = builtinClassOf(env, BuiltinClassId::XML);
    String* setting = externalLiteral("ignoreWhitespace", env);
    Atom remembered = env->toplevel()->getPublicProperty(xml->toAtom(), setting);
    env->toplevel()->setPublicProperty(xml->toAtom(), setting, ignoreWhitespace ? trueAtom : falseAtom);
    Atom parsed = undefinedAtom;
    Exception* failure = nullptr;
    if (!runCaught(core, [&] {
            Atom argv[] = { nullObjectAtom, text->toAtom() };
            parsed = xml->construct(1, argv);
        }))
        failure = core->pendingException();
    env->toplevel()->setPublicProperty(xml->toAtom(), setting, remembered);
    if (failure)
        core->throwException(failure);
    return parsed;
}

// Newer players keep the whitespace of a reply: the major version of Capabilities.version (its
// second piece, after the platform) above 9.
bool keepsReplyWhitespace(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    Atom capabilities = player::PlayerToplevel(*core).getDefinition(
        core->currentDomainEnv(), core->internConstantStringLatin1("glimt.system.Capabilities"), kUndefinedVariableError);
    std::string version = player::PlayerAvmCore::utf8(core->atomToString(publicValue(capabilities, "version", env)));
    size_t start = version.find_first_of(" ,");
    if (start == std::string::npos)
        return false;
    size_t end = version.find_first_of(" ,", start + 1);
    std::string major = version.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    return core->atomToNumber(externalText(major, env)->toAtom()) > 9;
}

// Runs the closure with the arguments and null as this; an Error it throws is the answer when
// exceptions cross, else goes on to the caller.
Atom applyCaught(ClassClosure* cls, FunctionObject* closure, ArrayObject* arguments, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    std::vector<Atom> argv(1 + arguments->get_length(), nullObjectAtom);
    for (uint32_t i = 0; i < arguments->get_length(); ++i)
        argv[1 + i] = arguments->getUintProperty(i);
    Atom result = undefinedAtom;
    Exception* failure = nullptr;
    if (!runCaught(core, [&] { result = env->toplevel()->callFunction(closure->toAtom(), int32_t(argv.size() - 1), argv.data()); }))
        failure = core->pendingException();
    // The throw below leaves this frame without running its destructors.
    std::vector<Atom>().swap(argv);
    if (!failure)
        return result;
    if (marshalsExceptions(cls) && isBuiltinInstance(failure->atom, BuiltinClassId::Error, env))
        return failure->atom;
    core->throwException(failure);
}

String* callIn(ClassClosure* cls, FunctionObject* closure, String* request, ArrayObject* arguments, MethodEnv* env)
{
    if (arguments)
        return toJS(cls, applyCaught(cls, closure, arguments, env), env);
    Atom parsed = parseXML(request ? request : externalLiteral("", env), false, env);
    XMLObject* document = atomToXML(parsed);
    Atom argumentElement = document ? document->child(externalLiteral("arguments", env)->toAtom())->toAtom() : nullObjectAtom;
    Atom result = applyCaught(cls, closure, argumentsToAS(cls, argumentElement, env), env);
    String* returnType = attributeOf(parsed, "returntype", env);
    if (returnType->equalsLatin1("javascript"))
        return toJS(cls, result, env);
    return toXML(cls, result, env);
}

// "try { NAME(ARGS) ... } catch (e) { ... }" with each argument a script literal; an id answers
// through the element's SetReturnValue.
String* containerCallText(ClassClosure* cls, String* functionName, const Atom* arguments, uint32_t count, String* id, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    String* element = id ? externalJoin({ externalLiteral("document.getElementById(\"", env), id, externalLiteral("\")", env) }, env) : nullptr;
    String* text = externalLiteral("try { ", env);
    if (element)
        text = externalJoin({ text, element, externalLiteral(".SetReturnValue(", env) }, env);
    text = externalJoin({ text, externalLiteral("__glimt__toXML(", env), functionName, externalLiteral("(", env) }, env);
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            text = core->concatStrings(text, externalLiteral(",", env));
        text = core->concatStrings(text, toJS(cls, arguments[i], env));
    }
    text = core->concatStrings(text, externalLiteral(")) ", env));
    if (element)
        text = core->concatStrings(text, externalLiteral(")", env));
    text = core->concatStrings(text, externalLiteral("; } catch (e) { ", env));
    bool marshals = marshalsExceptions(cls);
    if (element) {
        text = externalJoin({ text, element,
                                externalLiteral(marshals ? ".SetReturnValue(\"<exception>\" + e + \"</exception>\");"
                                                         : ".SetReturnValue(\"<undefined/>\");",
                                    env) },
            env);
    } else {
        text = core->concatStrings(
            text, externalLiteral(marshals ? "\"<exception>\" + e + \"</exception>\";" : "\"<undefined/>\";", env));
    }
    return core->concatStrings(text, externalLiteral(" }", env));
}

// Registers the function under the name; false, with the registration's holder, when the name
// is held by code the caller may not access. The caller throws: no C++ string outlives this.
bool registerExternalName(String* functionName, SecurityContext* caller, ScriptObject* function, SecurityContext*& holder, MethodEnv* env)
{
    std::string name = player::PlayerAvmCore::utf8(functionName);
    ExternalInterfaceState& state = externalState(env);
    holder = state.holderOf(name);
    return state.registerCallback(name, caller, function) != ExternalInterfaceState::Registration::Refused;
}

} // namespace

void makeExternalClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_external_ExternalInterface, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

// --- Natives

bool glimt_external_ExternalInterface_static_get_available(ClassClosure*, MethodEnv* env)
{
    return externalAvailable(env);
}

String* glimt_external_ExternalInterface_static_get_objectID(ClassClosure*, MethodEnv* env)
{
    return externalObjectID(env);
}

bool glimt_external_ExternalInterface_static_private_get_activeX(ClassClosure*, MethodEnv* env)
{
    return externalActiveX(env);
}

Atom glimt_external_ExternalInterface_static_private_initJS(ClassClosure*, MethodEnv* env)
{
    initJS(env);
    return undefinedAtom;
}

ArrayObject* glimt_external_ExternalInterface_static_private_getPropNames(ClassClosure*, Atom object, MethodEnv* env)
{
    return propertyNames(object, env);
}

Atom glimt_external_ExternalInterface_static_private_addCallback(
    ClassClosure*, String* functionName, FunctionObject* closure, bool hasNullCallback, MethodEnv* env)
{
    if (!functionName)
        env->toplevel()->throwNullArgumentError("functionName");
    SecurityContext* caller = externalCaller(env);
    SecurityContext* holder = nullptr;
    if (registerExternalName(functionName, caller, hasNullCallback ? nullptr : closure, holder, env))
        return undefinedAtom;
    playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kExternalCallbackOverwriteError,
        { externalText(caller->url(), env), holder ? externalText(holder->url(), env) : externalLiteral("", env) });
}

String* glimt_external_ExternalInterface_static_private_evalJS(ClassClosure*, String* expression, MethodEnv* env)
{
    return evalJS(expression, env);
}

String* glimt_external_ExternalInterface_static_private_callOut(ClassClosure*, String* request, MethodEnv* env)
{
    return callOut(request, env);
}

String* glimt_external_ExternalInterface_static_private_quotedStringFromError(ClassClosure*, ErrorObject* error, MethodEnv* env)
{
    return quotedFromError(error ? error->toAtom() : nullObjectAtom, env);
}

String* glimt_external_ExternalInterface_static_private_quotedStringFromString(ClassClosure*, String* text, MethodEnv* env)
{
    return quotedFromString(text, env);
}

// --- The script half

Atom glimt_external_ExternalInterface_static_call(
    ClassClosure* cls, String* functionName, Atom* arguments, uint32_t count, MethodEnv* env)
{
    if (!externalAvailable(env))
        throwUnavailable(env);
    initJS(env);
    String* id = externalActiveX(env) ? externalObjectID(env) : nullptr;
    if (id && id->length() == 0)
        id = nullptr;
    String* reply = evalJS(containerCallText(cls, functionName, arguments, count, id, env), env);
    if (!reply) {
        String* request = externalJoin({ externalLiteral("<invoke name=\"", env), functionName,
                                           externalLiteral("\" returntype=\"xml\">", env),
                                           argumentsToXML(cls, arguments, count, env), externalLiteral("</invoke>", env) },
            env);
        reply = callOut(request, env);
    }
    if (!reply)
        return nullObjectAtom;
    return toAS(cls, parseXML(reply, !keepsReplyWhitespace(env), env), env);
}

Atom glimt_external_ExternalInterface_static_addCallback(ClassClosure* cls, String* functionName, FunctionObject* closure, MethodEnv* env)
{
    if (!externalAvailable(env))
        throwUnavailable(env);
    initJS(env);
    // The registration keeps the closure itself; the container's calls reach it through callIn.
    return glimt_external_ExternalInterface_static_private_addCallback(cls, functionName, closure, closure == nullptr, env);
}

String* glimt_external_ExternalInterface_static_private_callIn(
    ClassClosure* cls, FunctionObject* closure, String* request, ArrayObject* arguments, MethodEnv* env)
{
    return callIn(cls, closure, request, arguments, env);
}

String* glimt_external_ExternalInterface_static_private_toXML(ClassClosure* cls, Atom value, MethodEnv* env)
{
    return toXML(cls, value, env);
}

String* glimt_external_ExternalInterface_static_private_arrayToXML(ClassClosure* cls, ArrayObject* array, MethodEnv* env)
{
    if (!array)
        return externalLiteral("<array></array>", env);
    return arrayToXML(cls, array, env);
}

String* glimt_external_ExternalInterface_static_private_argumentsToXML(ClassClosure* cls, ArrayObject* array, MethodEnv* env)
{
    std::vector<Atom> values;
    for (uint32_t i = 0; array && i < array->get_length(); ++i)
        values.push_back(array->getUintProperty(i));
    return argumentsToXML(cls, values.data(), uint32_t(values.size()), env);
}

String* glimt_external_ExternalInterface_static_private_objectToXML(ClassClosure* cls, Atom value, MethodEnv* env)
{
    return objectToXML(cls, value, env);
}

String* glimt_external_ExternalInterface_static_private_escapeXML(ClassClosure*, String* text, MethodEnv* env)
{
    return escapeXML(text, env);
}

Atom glimt_external_ExternalInterface_static_private_toAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    return toAS(cls, element, env);
}

Atom glimt_external_ExternalInterface_static_private_objectToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    return objectToAS(cls, element, env);
}

Atom glimt_external_ExternalInterface_static_private_arrayToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    return arrayToAS(cls, element, env);
}

ArrayObject* glimt_external_ExternalInterface_static_private_argumentsToAS(ClassClosure* cls, Atom element, MethodEnv* env)
{
    return argumentsToAS(cls, element, env);
}

String* glimt_external_ExternalInterface_static_private_toJS(ClassClosure* cls, Atom value, MethodEnv* env)
{
    return toJS(cls, value, env);
}

String* glimt_external_ExternalInterface_static_private_arrayToJS(ClassClosure* cls, ArrayObject* array, MethodEnv* env)
{
    return arrayToJS(cls, array, env);
}

String* glimt_external_ExternalInterface_static_private_objectToJS(ClassClosure* cls, Atom value, MethodEnv* env)
{
    return objectToJS(cls, value, env);
}

} // namespace pondrak::playerlib

namespace player {

std::optional<std::string> invokeExternalCallback(PlayerAvmCore& core, const std::string& name, const std::string& request)
{
    const ExternalCallback* callback = core.externalInterface().find(name);
    if (!callback)
        return std::nullopt;
    auto* closure = static_cast<pondrak::FunctionObject*>(callback->function);
    // The answer is copied out inside the entry: the collector may reuse its string after it.
    std::optional<std::string> answer;
    TelemetrySpan span(core.corePlayer().telemetry(), ".as.externalinterfacecallback");
    pondrak::embed::Report report = core.runNative([&] {
        pondrak::Atom found = PlayerToplevel(core).getDefinition(core.systemDomainEnv(),
            core.internConstantStringLatin1("glimt.external.ExternalInterface"), pondrak::kUndefinedVariableError);
        auto* cls = static_cast<pondrak::ClassClosure*>(pondrak::objectOf(found));
        pondrak::MethodEnv* env = cls->vtable()->init();
        pondrak::String* text = core.newStringUTF8(reinterpret_cast<const uint8_t*>(request.data()), int32_t(request.size()));
        pondrak::String* result = pondrak::playerlib::glimt_external_ExternalInterface_static_private_callIn(cls, closure, text, nullptr, env);
        if (result)
            answer = PlayerAvmCore::utf8(result);
    });
    if (!report.completed())
        return std::nullopt;
    return answer;
}

} // namespace player
