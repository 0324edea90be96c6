#include "player/script/PlayerToplevel.h"

#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/library/natives/PackageNatives.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptEnv.h"

#include <cstring>
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"

#include <algorithm>
#include <string>

namespace player {

using pondrak::BuiltinClassId;
using pondrak::String;

namespace {

constexpr uint32_t kFirstBlendModeString = 244; // "opaque"
constexpr int32_t kBlendModeCount = 16;

} // namespace

void PlayerToplevel::checkNullArgument(const void* pointer, const char* parameter)
{
    if (pointer)
        return;
    m_core.throwFormattedError(BuiltinClassId::TypeError, pondrak::kNullParameterError, { m_core.internConstantStringLatin1(parameter) });
}

void PlayerToplevel::checkNonNegative(int32_t value, const char* parameter)
{
    if (value >= 0)
        return;
    m_core.throwFormattedError(
        BuiltinClassId::RangeError, player::kNegativeNumberError, { m_core.internConstantStringLatin1(parameter), m_core.intToString(value) });
}

void PlayerToplevel::checkArgumentCount(int32_t given, int32_t required)
{
    if (given >= required)
        return;
    throwArgumentError(player::kTooFewArgumentsError, m_core.intToString(given), m_core.intToString(required));
}

void PlayerToplevel::throwArgumentError(int32_t errorId, String* arg1, String* arg2)
{
    m_core.throwFormattedError(BuiltinClassId::ArgumentError, errorId, { arg1, arg2 });
}

int32_t PlayerToplevel::lookupEnumArgument(const EnumEntry* table, const char* parameter, String* text)
{
    checkNullArgument(text, parameter);
    for (const EnumEntry* entry = table; entry->text; ++entry) {
        if (text->equalsLatin1(entry->text))
            return entry->value;
    }
    throwArgumentError(pondrak::kInvalidEnumValueError, m_core.internConstantStringLatin1(parameter));
}

int32_t PlayerToplevel::lookupEnumArgumentByString(
    const PlayerStringEnumEntry* table, const char* parameter, String* text)
{
    checkNullArgument(text, parameter);
    String* interned = m_core.internString(text);
    for (const PlayerStringEnumEntry* entry = table; entry->stringIndex; ++entry) {
        if (m_core.playerString(entry->stringIndex) == interned)
            return entry->value;
    }
    throwArgumentError(pondrak::kInvalidEnumValueError, m_core.internConstantStringLatin1(parameter));
}

String* PlayerToplevel::enumValueToString(const EnumEntry* table, const char* parameter, int32_t value)
{
    for (const EnumEntry* entry = table; entry->text; ++entry) {
        if (entry->value == value)
            return m_core.internStringLatin1(entry->text);
    }
    throwArgumentError(pondrak::kInvalidEnumValueError, m_core.internConstantStringLatin1(parameter));
}

int32_t PlayerToplevel::blendModeFromString(String* text)
{
    checkNullArgument(text, "blendMode");
    String* interned = m_core.internString(text);
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        if (m_core.playerString(kFirstBlendModeString + uint32_t(mode)) == interned)
            return mode;
    }
    throwArgumentError(pondrak::kInvalidEnumValueError, m_core.internConstantStringLatin1("blendMode"));
}

void PlayerToplevel::splitQualifiedName(String* name, pondrak::Namespace*& ns, String*& localName)
{
    String* uri = m_core.emptyString();
    localName = name;
    int32_t colons = name->lastIndexOf(m_core.internConstantStringLatin1("::"));
    int32_t dot = name->lastIndexOf(m_core.internConstantStringLatin1("."));
    if (colons >= 0) {
        uri = name->substring(0, colons);
        localName = name->substring(colons + 2, name->length());
    } else if (dot >= 0) {
        uri = name->substring(0, dot);
        localName = name->substring(dot + 1, name->length());
    }
    ns = m_core.internNamespace(m_core.newNamespaceFromURI(m_core.internString(uri), pondrak::Namespace::Public));
    localName = m_core.internString(localName);
}

pondrak::ScriptEnv* PlayerToplevel::definingScript(pondrak::DomainEnv* env, String* uri, String* localName)
{
    if (!env)
        return nullptr;
    std::string uriText = PlayerAvmCore::utf8(uri);
    std::string nameText = PlayerAvmCore::utf8(localName);
    pondrak::QualifiedName name { nameText, { pondrak::NamespaceKind::Public, uriText, nullptr, 0 } };
    pondrak::DomainMgr& domains = m_core.loader().domainMgr();
    pondrak::MethodInfo* script = domains.findScriptInDomains(env->domain(), name, pondrak::LookupCaching::None);
    if (!script)
        return nullptr;
    pondrak::MethodEnv* scriptEnv = domains.scriptEnvForMethod(env, script);
    return scriptEnv ? scriptEnv->asScriptEnv() : nullptr;
}

int32_t PlayerToplevel::vectorMarker(String* name)
{
    int32_t length = name->length();
    if (length <= 9 || name->charAt(length - 1) != '>')
        return -1;
    return name->indexOf(m_core.internConstantStringLatin1("Vector.<"));
}

pondrak::Atom PlayerToplevel::getDefinition(pondrak::DomainEnv* env, String* name, int32_t missingError)
{
    // The domain's definitions are read through its own toplevel, which knows their types.
    pondrak::Toplevel* toplevel = env && env->toplevel() ? env->toplevel() : m_core.toplevel();
    int32_t marker = vectorMarker(name);
    if (marker >= 0) {
        pondrak::Atom base = marker == 0 ? toplevel->builtinClass(BuiltinClassId::Vector)->toAtom()
                                         : getDefinition(env, name->substring(0, marker + 6), missingError);
        pondrak::Atom element = getDefinition(env, name->substring(marker + 8, name->length() - 1), missingError);
        return toplevel->applyTypeArguments(base, 1, &element);
    }
    pondrak::Namespace* ns = nullptr;
    String* localName = nullptr;
    splitQualifiedName(name, ns, localName);
    pondrak::ScriptEnv* script = definingScript(env, ns->uri(), localName);
    if (!script)
        m_core.throwFormattedError(BuiltinClassId::ReferenceError, missingError, { name });
    pondrak::ScriptObject* global = script->initGlobal();
    pondrak::Multiname multiname(ns, localName);
    return toplevel->getProperty(global->toAtom(), multiname, toplevel->vtableOf(global->toAtom()));
}

bool PlayerToplevel::hasDefinition(pondrak::DomainEnv* env, String* name)
{
    if (!name)
        return false;
    int32_t marker = vectorMarker(name);
    if (marker >= 0) {
        return (marker == 0 || hasDefinition(env, name->substring(0, marker + 6)))
            && hasDefinition(env, name->substring(marker + 8, name->length() - 1));
    }
    pondrak::Namespace* ns = nullptr;
    String* localName = nullptr;
    splitQualifiedName(name, ns, localName);
    return definingScript(env, ns->uri(), localName) != nullptr;
}

std::vector<std::string> PlayerToplevel::qualifiedDefinitionNames(pondrak::DomainEnv* env)
{
    std::vector<std::string> texts;
    if (env) {
        for (const auto& [name, script] : env->domain()->namedScripts) {
            std::string text(name.ns.uri);
            texts.push_back(text.empty() ? std::string(name.name) : text + "::" + std::string(name.name));
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace player

namespace player {

bool PlayerToplevel::canAccess(const SecurityContext* from, const SecurityContext* to)
{
    return from && to && (from == to || m_core.security().canAccess(*from, *to));
}

pondrak::String* PlayerToplevel::urlOf(const SecurityContext* context)
{
    const char* url = context ? context->url().c_str() : "unknown URL";
    return m_core.internStringUTF8(reinterpret_cast<const uint8_t*>(url), int32_t(std::strlen(url)));
}

void PlayerToplevel::checkAccess(const SecurityContext* caller, const SecurityContext* owner, const char* operation)
{
    if (canAccess(caller, owner))
        return;
    m_core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, player::kCannotAccessError,
        { m_core.internConstantStringLatin1(operation), urlOf(caller), urlOf(owner) });
}

void PlayerToplevel::checkContentAccess(
    const SecurityContext* caller, const SecurityContext* content, const char* operation)
{
    if (!caller || !content || caller == content)
        return;
    int verdict = m_core.security().checkContentAccess(*caller, *content);
    if (verdict != kAccessAllowed)
        throwSecurityError(m_core, verdict, operation, caller->url().c_str(), content->url().c_str());
}

} // namespace player
