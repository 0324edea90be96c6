// The script core's side of the host's sandbox: capability checks and the forwarders of the
// application's identity, storage and URLs to the host's checker.

#include "player/script/PlayerAvmCore.h"

#include "player/security/SandboxCheckerInterface.h"
#include "player/security/SecurityContext.h"
#include "player/library/system/SecurityDomainObject.h"

#include "api/display/EventSystem.h"
#include "foundation/net/URLReference.h"
#include "foundation/text/TextUtils.h"
#include "gc/GC.h"

#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <filesystem>

namespace player {

namespace {

// The length is passed as an int32_t, so a text has to stay below 2^31 bytes.
pondrak::String* scriptString(PlayerAvmCore& core, const std::string& text)
{
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// A URL without a scheme: no ":" before its first "/", "?" or "#".
pondrak::String* scriptStringOrNull(PlayerAvmCore& core, const std::optional<std::string>& text)
{
    return text ? scriptString(core, *text) : nullptr;
}

} // namespace

// Returns when nothing is refused and throws a script SecurityError otherwise, so a caller puts it
// ahead of the work it guards. With no checker installed, or a null permission, it returns without
// asking.
void PlayerAvmCore::checkSandboxPermission(pondrak::String* permission)
{
    if (!m_sandboxChecker || !permission)
        return;
    pondrak::String* refusal = sandboxRefusal(permission, callerSecurityDomainObject());
    if (!refusal)
        return;
    // The first slot is the null receiver, which the argument count leaves out: two slots, one
    // argument, the refusal text as the error's message.
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, refusal->toAtom() };
    throwAtom(currentToplevel()->builtinClass(pondrak::BuiltinClassId::SecurityError)->construct(1, argv));
}

// The checker's texts are gone before anything is thrown: a throw skips destructors.
pondrak::String* PlayerAvmCore::sandboxRefusal(pondrak::String* permission, pondrak::ScriptObject* domainObject)
{
    // The checker is used here without a null test, so the caller has to make it first, as
    // checkSandboxPermission does. A null result means no refusal.
    return scriptStringOrNull(*this, m_sandboxChecker->checkPermission(utf8(permission), domainObject));
}

// Null when the running code has no security context. The pointer refers to what the context hands
// out by reference, so it is not the caller's to delete.
SecurityDomain* PlayerAvmCore::callerSecurityDomain()
{
    SecurityContext* context = callerSecurityContext();
    return context ? &context->securityDomain() : nullptr;
}

pondrak::ScriptObject* PlayerAvmCore::callerSecurityDomainObject()
{
    SecurityContext* context = callerSecurityContext();
    if (!context)
        return nullptr;
    // The object is made by the SecurityDomain class of the calling movie's toplevel.
    const movie::ScriptPlayer* movie = movieOfRunningCode();
    // Code that belongs to no movie falls back to the reported movie. If that is missing too, or
    // has no toplevel, the class comes from the current toplevel below.
    if (!movie)
        movie = reportedMovie();
    pondrak::LibraryToplevel* toplevel = movie ? toplevelForMovie(movie) : nullptr;
    pondrak::ClassClosure* cls
        = m_events->apiClass(api::display::ApiClass::SecurityDomain, toplevel ? toplevel : currentToplevel());
    return scriptDomainObject(context->securityDomain(), cls);
}

// --- Application objects

pondrak::ScriptObject* PlayerAvmCore::nativeApplication()
{
    // One object serves the core for good: later calls return the one made first.
    if (m_nativeApplication)
        return m_nativeApplication;
    // The class is looked up in the core's own toplevel, not the current one, so the shared object
    // does not depend on which movie asked first.
    pondrak::ClassClosure* cls = m_events->apiClass(api::display::ApiClass::NativeApplication, m_toplevel);
    // Nothing is stored when the class is not available, so a later call tries again.
    if (!cls)
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    pondrak::ScriptObject* made = api::display::objectOfAtom(cls->construct(0, argv));
    // The core holds it only in C++: the count keeps the zero-count reap off it.
    if (made)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(made));
    m_nativeApplication = made;
    return made;
}

// The values are stored before the object is made, so code run by its construction can already
// read them. When the object exists already, the values are still replaced and the same object is
// returned.
pondrak::ScriptObject* PlayerAvmCore::createNativeApplication(
    const char* runtimeVersion, int32_t patchLevel, bool keepsRunningAfterVerifyError, bool secondHostFlag)
{
    // A null version becomes an empty text, since a std::string must not be assigned from a null
    // pointer.
    m_runtimeVersion = runtimeVersion ? runtimeVersion : "";
    m_runtimePatchLevel = patchLevel;
    m_keepsRunningAfterVerifyError = keepsRunningAfterVerifyError;
    m_secondHostFlag = secondHostFlag;
    return nativeApplication();
}

// Without a checker this gives an empty script string, not null, as do the publisher and hash
// getters below.
pondrak::String* PlayerAvmCore::sandboxApplicationID()
{
    return scriptString(*this, m_sandboxChecker ? m_sandboxChecker->applicationID() : std::string());
}

// A null argument reaches the checker as an empty text, so the checker cannot tell the two apart.
pondrak::String* PlayerAvmCore::sandboxPublisherID(pondrak::String* argument)
{
    std::string given = argument ? utf8(argument) : std::string();
    return scriptString(*this, m_sandboxChecker ? m_sandboxChecker->publisherID(given) : std::string());
}

pondrak::String* PlayerAvmCore::sandboxVerifiedPublisher(pondrak::String* argument)
{
    std::string given = argument ? utf8(argument) : std::string();
    return scriptString(*this, m_sandboxChecker ? m_sandboxChecker->verifiedPublisher(given) : std::string());
}

pondrak::String* PlayerAvmCore::sandboxApplicationHash()
{
    return scriptString(*this, m_sandboxChecker ? m_sandboxChecker->applicationHash() : std::string());
}

bool PlayerAvmCore::sandboxPublisherIDDeprecated()
{
    return m_sandboxChecker && m_sandboxChecker->isPublisherIDDeprecated();
}

// Unlike the identity getters, the directory getters return null, both without a checker and when
// the checker names no directory.
pondrak::String* PlayerAvmCore::sandboxAppResourceDir()
{
    return m_sandboxChecker ? scriptStringOrNull(*this, m_sandboxChecker->applicationResourceDirectory()) : nullptr;
}

pondrak::String* PlayerAvmCore::sandboxStorageDir()
{
    return m_sandboxChecker ? scriptStringOrNull(*this, m_sandboxChecker->applicationStorageDirectory()) : nullptr;
}

bool PlayerAvmCore::sandboxStartAtLogin()
{
    return m_sandboxChecker && m_sandboxChecker->startAtLogin();
}

// False without a checker, in which case the wish is not kept anywhere; otherwise the checker's
// own answer.
bool PlayerAvmCore::sandboxSetStartAtLogin(bool start)
{
    return m_sandboxChecker && m_sandboxChecker->setStartAtLogin(start);
}

// The result is written only on success, so on false the caller's string keeps what it held.
bool PlayerAvmCore::pathForAppURL(pondrak::String* url, std::string& result)
{
    if (!m_sandboxChecker || !url)
        return false;
    std::optional<std::string> path = m_sandboxChecker->pathForAppURL(utf8(url));
    if (!path)
        return false;
    result = *path;
    return true;
}

// A missing base is passed on as an empty text, while a missing relative URL fails at once. As in
// pathForAppURL, the result is untouched on failure.
bool PlayerAvmCore::resolveAppURL(pondrak::String* relative, pondrak::String* base, std::string& result)
{
    if (!m_sandboxChecker || !relative)
        return false;
    std::optional<std::string> resolved
        = m_sandboxChecker->resolveAppURL(utf8(relative), base ? utf8(base) : std::string());
    if (!resolved)
        return false;
    result = *resolved;
    return true;
}

// An empty URL and one that is not a relative reference come back unchanged, without a look at the
// base.
std::string PlayerAvmCore::resolveLoadURL(const std::string& url, const std::string& base)
{
    if (url.empty() || !foundation::isRelativeURLReference(url))
        return url;
    // The host's checker resolves against an application URL; what it does not resolve is read
    // against the base as any URL reference is.
    std::string resolved;
    if (m_sandboxChecker && isApplicationURL(base) && resolveAppURL(scriptString(*this, url), scriptString(*this, base), resolved))
        return resolved;
    return foundation::resolveURLReference(base, url);
}

// The return value only says whether the URL is an application URL and a checker is there to
// answer for it. True with an empty path means an application URL that has no file, so callers
// have to test both.
bool PlayerAvmCore::applicationFileOf(const std::string& url, std::string& path)
{
    if (!m_sandboxChecker || !isApplicationURL(url))
        return false;
    path.clear();
    // A URL that climbs out of its folder is never handed to the checker, and its path stays
    // empty.
    if (!applicationURLLeavesFolder(url) && !pathForAppURL(scriptString(*this, url), path))
        path.clear();
    return true;
}

// The case of the scheme does not matter but the slash does: "APP:/a" counts, "app:a" does not.
bool isApplicationURL(const std::string& url)
{
    return foundation::skipPrefixNoCase(url.c_str(), "app:/") || foundation::skipPrefixNoCase(url.c_str(), "app-storage:/");
}

bool applicationURLLeavesFolder(const std::string& url)
{
    // Takes what follows the first colon. Without a colon, find gives npos, npos + 1 wraps to 0
    // and the whole text is taken.
    std::string path = url.substr(std::min(url.find(':') + 1, url.size()));
    path.resize(std::min(path.find_first_of("?#"), path.size()));
    // The leading slashes must go before normalizing, because ".." directly under a root is
    // dropped: "/../x" would become "/x", while "../x" keeps its "..".
    std::filesystem::path relative
        = std::filesystem::path(path.substr(std::min(path.find_first_not_of('/'), path.size()))).lexically_normal();
    // Normalizing leaves ".." only at the front, so the first element decides. "app:/a/../b"
    // becomes "b" and stays inside; "app:/a/../../b" becomes "../b" and leaves. "app:/" gives an
    // empty path, which has no first element to read.
    return !relative.empty() && *relative.begin() == "..";
}

} // namespace player
