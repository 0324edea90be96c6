// The compiled methods of the loader area: ApplicationDomain over the script core's domains,
// LoaderContext, LoaderInfo and Loader over the core's ScriptLoaders, DisplayObject's
// loaderInfo, and the package functions getDefinitionByName and getAliasName.
//
// Every check that throws comes before any state changes or any object with a destructor is
// made: the natives throw through longjmp.

#include "player/library/LoaderCompiled.h"

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/ScriptPlayer.h"
#include "player/CorePlayer.h"
#include "player/PlayerToplevel.h"
#include "player/SecurityContext.h"
#include "player/ScriptLoaders.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/loader/ApplicationDomainObject.h"
#include "player/library/loader/LoaderNatives.h"
#include "player/library/natives/PackageNatives.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/loading/Domain.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

namespace pondrak::playerlib {

using player::ApplicationDomainObject;
using player::LoaderInfoRecord;
using player::LoaderRecord;

namespace {

constexpr uint32_t kMinDomainMemoryLength = 1024;
constexpr int32_t kDefinitionNotFound = 2131;
constexpr int32_t kNotSufficientlyLoaded = 2099;
constexpr int32_t kNotAMovie = 2098;
constexpr int32_t kEmptyLoadBytes = 2100;
constexpr int32_t kMustBeNull = 2114;
constexpr int32_t kMustBeFalse = 2115;
constexpr int32_t kNoStreamOpened = 2029;
constexpr int32_t kDigestNotSupported = 2042;
constexpr int32_t kOnlyStringValues = 2196;

ApplicationDomainObject* newDomainObject(DomainEnv* domainEnv, player::SecurityContext* owner, MethodEnv* env)
{
    ClassClosure* cls = playerCore(env)->playerClass(player::PlayerClass::ApplicationDomain);
    Atom argv[] = { nullObjectAtom, nullObjectAtom };
    // The constructor makes a domain of its own; the object then stands for the given one.
    auto* made = static_cast<ApplicationDomainObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
    made->set(domainEnv, owner, owner ? &owner->securityDomain() : nullptr);
    return made;
}

player::SecurityContext* callerOf(MethodEnv* env)
{
    return playerCore(env)->callerSecurityContext();
}

// Whether the calling code reaches the domain's definitions: only a domain with an owner, and
// only for code with a security context; a refusal raises 2047 naming the operation.
bool isDomainReachable(ApplicationDomainObject* domain, const char* operation, MethodEnv* env)
{
    player::SecurityContext* caller = callerOf(env);
    if (!domain->hasOwner() || !caller)
        return false;
    player::PlayerToplevel(*playerCore(env)).checkAccess(caller, domain->owner(), operation);
    return true;
}

// Keeps the URL's text in the loader's record: a frame of its own makes the string.
[[gnu::noinline]] void keepCheckedURL(LoaderRecord& loader, String* url)
{
    loader.checkedURL = url ? player::PlayerAvmCore::utf8(url) : std::string();
}

// The security layer's load check of the caller for the URL: its SecurityError naming
// "Loader.load" when refused.
void checkLoadOfCaller(LoaderRecord& loader, String* url, MethodEnv* env)
{
    keepCheckedURL(loader, url);
    player::SecurityContext* caller = callerOf(env);
    if (!caller)
        return;
    player::PlayerAvmCore* core = playerCore(env);
    int verdict = core->security().checkLoadURL(*caller, loader.checkedURL);
    if (verdict != player::kAccessAllowed)
        player::throwSecurityError(*core, verdict, "Loader.load", caller->url().c_str(), loader.checkedURL.c_str());
}

// The domain given to a load must be of the caller's security domain: SecurityError 2112.
void checkDomainOfCaller(ApplicationDomainObject* domain, MethodEnv* env)
{
    constexpr int32_t kDisallowedDomain = 2112;
    player::SecurityContext* caller = callerOf(env);
    if (!domain || !caller || domain->securityDomain() == &caller->securityDomain())
        return;
    playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, kDisallowedDomain, {});
}

player::ScriptLoaders& loadersOf(MethodEnv* env)
{
    return playerCore(env)->loaders();
}

LoaderRecord* loaderOf(ScriptObject* receiver, MethodEnv* env)
{
    LoaderRecord* record = loadersOf(env).loaderRecord(receiver);
    if (!record) {
        // A Loader whose constructor did not run (a subclass that skipped it).
        loadersOf(env).initLoader(receiver);
        record = loadersOf(env).loaderRecord(receiver);
    }
    return record;
}

LoaderInfoRecord* infoOf(ScriptObject* receiver, MethodEnv* env)
{
    return loadersOf(env).infoRecord(receiver);
}

// Error 2099 before the content initialised; 2098 for content that is no movie.
LoaderInfoRecord* movieInfoOf(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->ready)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, kNotSufficientlyLoaded, {});
    if (!info->isMovie)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, kNotAMovie, {});
    return info;
}

// The two sides a LoaderInfo's cross-scripting answers compare: the loading code's context and
// the content's. A main movie's LoaderInfo has the caller on both sides.
struct InfoSides {
    player::SecurityContext* loader;
    player::SecurityContext* content;
};

InfoSides sidesOf(LoaderInfoRecord* info, MethodEnv* env)
{
    if (!info->loader)
        return { callerOf(env), callerOf(env) };
    player::SecurityContext* content = info->movie ? playerCore(env)->securityContextOf(*info->movie) : nullptr;
    return { info->loaderContext, content };
}

LoaderInfoRecord* readyInfoOf(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->ready)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, kNotSufficientlyLoaded, {});
    return info;
}

// The content a caller asks for, or the SecurityError of the layer's verdict naming the
// operation; null when the caller or the content has no context.
ScriptObject* reachableContent(ScriptObject* content, player::SecurityContext* contentContext, const char* operation,
    MethodEnv* env)
{
    player::SecurityContext* caller = callerOf(env);
    if (!content || !caller || !contentContext)
        return nullptr;
    player::PlayerToplevel(*playerCore(env)).checkContentAccess(caller, contentContext, operation);
    return content;
}

String* stringOf(const std::string& text, MethodEnv* env)
{
    return playerCore(env)->internStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.size()));
}

// What a load's context chooses, read from a LoaderContext (or its defaults for null).
struct ContextChoice {
    Atom applicationDomain;
    Atom securityDomain;
    Atom parameters;
    bool checkPolicyFile;
    ScriptObject* requestedContentParent;
};

ContextChoice readContext(ScriptObject* context)
{
    if (!context)
        return { nullObjectAtom, nullObjectAtom, nullObjectAtom, false, nullptr };
    return { player::eventVariable(context, "applicationDomain"), player::eventVariable(context, "securityDomain"),
        player::eventVariable(context, "parameters"), player::eventVariable(context, "checkPolicyFile") == trueAtom,
        api::display::objectOfAtom(player::eventVariable(context, "requestedContentParent")) };
}

// The content version of the running code (that of its movie).
uint32_t runningContentVersion(MethodEnv* env)
{
    const movie::ScriptPlayer* movie = playerCore(env)->movieOfRunningCode();
    return movie ? movie->calcVersion() : uint32_t(playerCore(env)->corePlayer().contentVersion());
}

// The requested parent counts from content version 11 on; a Loader may not be one
// (IllegalOperationError 2194).
ScriptObject* requestedParentOf(const ContextChoice& choice, MethodEnv* env)
{
    constexpr int32_t kParentIsLoader = 2194;
    constexpr uint32_t kRequestedParentVersion = 11;
    ScriptObject* parent = choice.requestedContentParent;
    if (!parent || runningContentVersion(env) < kRequestedParentVersion)
        return nullptr;
    ClassClosure* loaderClass = playerCore(env)->playerClass(player::PlayerClass::Loader);
    if (loaderClass && parent->traits()->isSubtypeOf(loaderClass->instanceTraits())) {
        playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, kParentIsLoader,
            { env->toplevel()->core()->internConstantStringLatin1("LoaderContext.requestedContentParent") });
    }
    return parent;
}

// IllegalOperationError 2196 when a parameter value is no String.
void checkParameters(Atom parameters, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(parameters);
    if (!object)
        return;
    AvmCore* core = env->toplevel()->core();
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        if (atomKind(object->nextValue(index)) != kStringType) {
            playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, kOnlyStringValues,
                { core->internConstantStringLatin1("LoaderContext.parameters") });
        }
    }
}

// The domain the load goes into: the context's, else a new child of the running code's.
ApplicationDomainObject* chosenDomain(const ContextChoice& choice, MethodEnv* env)
{
    if (ScriptObject* given = api::display::objectOfAtom(choice.applicationDomain))
        return static_cast<ApplicationDomainObject*>(given);
    player::PlayerAvmCore* core = playerCore(env);
    return newDomainObject(core->newDomainEnv(core->currentDomainEnv()), callerOf(env), env);
}

// Appends the names a domain defines to a new vector of strings, each held by the vector before
// the next is made: a string kept only in C++ memory dies at the next allocation. Pushes into
// a vector that is not fixed do not throw, so the texts may live on this frame.
void appendDefinitionNames(player::PlayerAvmCore* core, DomainEnv* domainEnv, ObjectVectorObject* names)
{
    for (const std::string& text : player::PlayerToplevel(*core).qualifiedDefinitionNames(domainEnv)) {
        Atom value
            = core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.size()))->toAtom();
        names->push(&value, 1);
    }
}

} // namespace

void makeLoaderClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.core()->setPlayerClass(
        player::PlayerClass::ApplicationDomain, maker.make(classIndex_glimt_system_ApplicationDomain, object));
    maker.make(classIndex_glimt_system_LoaderContext, object);
    ClassClosure* loaderInfo
        = maker.make(classIndex_glimt_display_LoaderInfo, maker.made(classIndex_glimt_events_EventDispatcher));
    maker.core()->setPlayerClass(player::PlayerClass::LoaderInfo, loaderInfo);
    maker.core()->setPlayerClass(
        player::PlayerClass::UncaughtErrorEvents, maker.made(classIndex_glimt_events_UncaughtErrorEvents));
    maker.core()->setPlayerClass(player::PlayerClass::Loader,
        maker.make(classIndex_glimt_display_Loader, maker.made(classIndex_glimt_display_DisplayObjectContainer)));
}

// --- glimt.system.ApplicationDomain

Atom glimt_system_ApplicationDomain_iinit(
    ApplicationDomainObject* receiver, ApplicationDomainObject* parentDomain, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    DomainEnv* base = parentDomain && parentDomain->domainEnv() ? parentDomain->domainEnv() : core->systemDomainEnv();
    player::SecurityContext* caller = callerOf(env);
    receiver->set(core->newDomainEnv(base), nullptr, caller ? &caller->securityDomain() : nullptr);
    return undefinedAtom;
}

Atom glimt_system_ApplicationDomain_cinit(player::ApplicationDomainClass*, MethodEnv*)
{
    return undefinedAtom;
}

ApplicationDomainObject* glimt_system_ApplicationDomain_static_get_currentDomain(
    player::ApplicationDomainClass*, MethodEnv* env)
{
    return newDomainObject(playerCore(env)->currentDomainEnv(), callerOf(env), env);
}

uint32_t glimt_system_ApplicationDomain_static_get_MIN_DOMAIN_MEMORY_LENGTH(player::ApplicationDomainClass*, MethodEnv*)
{
    return kMinDomainMemoryLength;
}

// The system domain, and the domain right under it, have no parent a script may see.
ApplicationDomainObject* glimt_system_ApplicationDomain_get_parentDomain(
    ApplicationDomainObject* receiver, MethodEnv* env)
{
    DomainEnv* domainEnv = receiver->domainEnv();
    if (!domainEnv || domainEnv == playerCore(env)->systemDomainEnv())
        return nullptr;
    const std::vector<DomainEnv*>& chain = domainEnv->chain();
    if (chain.size() < 3)
        return nullptr;
    return newDomainObject(chain[1], receiver->owner(), env);
}

Atom glimt_system_ApplicationDomain_getDefinition(
    ApplicationDomainObject* receiver, String* definitionName, MethodEnv* env)
{
    if (!isDomainReachable(receiver, "getDefinition", env))
        return nullObjectAtom;
    checkNotNull(definitionName, "definitionName", env);
    return player::PlayerToplevel(*playerCore(env)).getDefinition(receiver->domainEnv(), definitionName, kDefinitionNotFound);
}

bool glimt_system_ApplicationDomain_hasDefinition(ApplicationDomainObject* receiver, String* name, MethodEnv* env)
{
    if (!receiver->hasOwner() || !name)
        return false;
    if (!player::PlayerToplevel(*playerCore(env)).canAccess(callerOf(env), receiver->owner()))
        return false;
    return player::PlayerToplevel(*playerCore(env)).hasDefinition(receiver->domainEnv(), name);
}

ObjectVectorObject* glimt_system_ApplicationDomain_getQualifiedDefinitionNames(
    ApplicationDomainObject* receiver, MethodEnv* env)
{
    // The operation's name is spelled so in the error.
    if (!isDomainReachable(receiver, "getQualifidDefinitionNames", env))
        return nullptr;
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* stringVector = vectors->typedClass(builtinClassOf(env, BuiltinClassId::String));
    Atom argv[1] = { stringVector->toAtom() };
    auto* names = static_cast<ObjectVectorObject*>(api::display::objectOfAtom(stringVector->construct(0, argv)));
    player::PlayerAvmCore* core = playerCore(env);
    if (receiver->domainEnv() != core->systemDomainEnv())
        appendDefinitionNames(core, receiver->domainEnv(), names);
    return names;
}

Atom glimt_system_ApplicationDomain_get_domainMemory(ApplicationDomainObject* receiver, MethodEnv* env)
{
    if (!isDomainReachable(receiver, "globalMemory", env))
        return nullObjectAtom;
    ScriptObject* memory = loadersOf(env).domainMemory(receiver->domainEnv());
    return memory ? memory->toAtom() : nullObjectAtom;
}

Atom glimt_system_ApplicationDomain_set_domainMemory(ApplicationDomainObject* receiver, Atom mem, MethodEnv* env)
{
    if (!isDomainReachable(receiver, "globalMemory", env))
        return undefinedAtom;
    ScriptObject* given = api::display::objectOfAtom(mem);
    ByteArrayObject* bytes = nullptr;
    if (given) {
        ClassClosure* byteArrayClass = builtinClassOf(env, BuiltinClassId::ByteArray);
        env->toplevel()->coerce(mem, byteArrayClass->instanceTraits());
        bytes = dynamic_cast<ByteArrayObject*>(given);
        if (!bytes || bytes->get_length() < kMinDomainMemoryLength)
            playerCore(env)->throwFormattedError(BuiltinClassId::Error, kEndOfFileError, {});
    }
    loadersOf(env).setDomainMemory(receiver->domainEnv(), bytes);
    return undefinedAtom;
}

// --- glimt.system.LoaderContext

Atom glimt_system_LoaderContext_iinit(
    ScriptObject* receiver, bool checkPolicyFile, ApplicationDomainObject* applicationDomain, Atom securityDomain, MethodEnv*)
{
    player::setEventVariable(receiver, "checkPolicyFile", booleanAtom(checkPolicyFile));
    player::setEventVariable(receiver, "applicationDomain", applicationDomain ? applicationDomain->toAtom() : nullObjectAtom);
    player::setEventVariable(receiver, "securityDomain", securityDomain);
    player::setEventVariable(receiver, "allowCodeImport", trueAtom);
    return undefinedAtom;
}

Atom glimt_system_LoaderContext_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- glimt.display.LoaderInfo

Atom glimt_display_LoaderInfo_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_display_LoaderInfo_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

ScriptObject* glimt_display_LoaderInfo_get_uncaughtErrorEvents(ScriptObject* receiver, MethodEnv* env)
{
    return playerCore(env)->uncaughtErrorEventsOf(receiver);
}

String* glimt_display_LoaderInfo_get_loaderURL(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return info && (info->ready || info->movie) ? stringOf(info->loaderURL, env) : nullptr;
}

String* glimt_display_LoaderInfo_get_url(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return info && (info->ready || info->movie) ? stringOf(info->url, env) : nullptr;
}

// Every movie of this player is of one security domain: no URL is hidden from another.
bool glimt_display_LoaderInfo_get_isURLInaccessible(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return !info || !info->movie;
}

uint32_t glimt_display_LoaderInfo_get_bytesLoaded(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->movie)
        return 0;
    if (!info->loader)
        return uint32_t(std::max<int64_t>(info->movie->bytesReceived(), 0));
    return uint32_t(std::max(info->bytesLoaded, 0));
}

uint32_t glimt_display_LoaderInfo_get_bytesTotal(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->movie)
        return 0;
    if (!info->loader)
        return uint32_t(std::max(info->movie->fileLength(), 0));
    return uint32_t(std::max(info->bytesTotal, 0));
}

// The domain, when the caller may access its owner: SecurityError 2119 otherwise.
ApplicationDomainObject* glimt_display_LoaderInfo_get_applicationDomain(ScriptObject* receiver, MethodEnv* env)
{
    constexpr int32_t kCannotAccessDomain = 2119;
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info)
        return nullptr;
    player::PlayerAvmCore* core = playerCore(env);
    ApplicationDomainObject* domain = static_cast<ApplicationDomainObject*>(info->applicationDomain);
    if (!domain && !info->loader && info->movie)
        domain = newDomainObject(core->movieDomain(*info->movie), core->securityContextOf(*info->movie), env);
    player::SecurityContext* caller = callerOf(env);
    if (!domain || !caller || !domain->owner())
        return nullptr;
    player::PlayerToplevel toplevel(*core);
    if (!toplevel.canAccess(caller, domain->owner())) {
        core->throwFormattedError(BuiltinClassId::SecurityError, kCannotAccessDomain,
            { toplevel.urlOf(caller), toplevel.urlOf(domain->owner()) });
    }
    return domain;
}

uint32_t glimt_display_LoaderInfo_get_zktVersion(ScriptObject* receiver, MethodEnv* env)
{
    return movieInfoOf(receiver, env)->zktVersion;
}

uint32_t glimt_display_LoaderInfo_get_glimtScriptVersion(ScriptObject* receiver, MethodEnv* env)
{
    return movieInfoOf(receiver, env)->scriptVersion;
}

double glimt_display_LoaderInfo_get_frameRate(ScriptObject* receiver, MethodEnv* env)
{
    return movieInfoOf(receiver, env)->frameRate;
}

int32_t glimt_display_LoaderInfo_get_width(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->ready)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, kNotSufficientlyLoaded, {});
    return int32_t(info->width);
}

int32_t glimt_display_LoaderInfo_get_height(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->ready)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, kNotSufficientlyLoaded, {});
    return int32_t(info->height);
}

String* glimt_display_LoaderInfo_get_contentType(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return info && !info->contentType.empty() ? stringOf(info->contentType, env) : nullptr;
}

ScriptObject* glimt_display_LoaderInfo_get_sharedEvents(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return info ? loadersOf(env).sharedEventsOf(*info) : nullptr;
}

bool glimt_display_LoaderInfo_get_sameDomain(ScriptObject* receiver, MethodEnv* env)
{
    InfoSides sides = sidesOf(readyInfoOf(receiver, env), env);
    return sides.loader && sides.content && &sides.loader->securityDomain() == &sides.content->securityDomain();
}

// The content's code may script the loading side, and is script-3 content.
bool glimt_display_LoaderInfo_get_parentAllowsChild(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = readyInfoOf(receiver, env);
    InfoSides sides = sidesOf(info, env);
    return sides.loader && sides.content && info->scriptVersion == 3
        && player::PlayerToplevel(*playerCore(env)).canAccess(sides.content, sides.loader);
}

// The loading side may reach the content, and the content is script-3 content.
bool glimt_display_LoaderInfo_get_childAllowsParent(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = readyInfoOf(receiver, env);
    InfoSides sides = sidesOf(info, env);
    if (!sides.loader || !sides.content || info->scriptVersion != 3)
        return false;
    return sides.loader == sides.content
        || playerCore(env)->security().checkContentAccess(*sides.loader, *sides.content) == player::kAccessAllowed;
}

ScriptObject* glimt_display_LoaderInfo_get_loader(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info)
        return nullptr;
    return reachableContent(info->loader, sidesOf(info, env).loader, "LoaderInfo.loader", env);
}

ScriptObject* glimt_display_LoaderInfo_get_content(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->loader)
        return nullptr;
    LoaderRecord* loader = loadersOf(env).loaderRecord(info->loader);
    return reachableContent(loader ? loader->content : nullptr, sidesOf(info, env).content, "LoaderInfo.content", env);
}

// The loaded bytes, unless a policy file (or the origin) keeps them from the loading code:
// then "securityError" 2121 on this LoaderInfo and null.
Atom glimt_display_LoaderInfo_get_bytes(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    LoaderRecord* loader = info && info->loader && info->movie ? loadersOf(env).loaderRecord(info->loader) : nullptr;
    if (loader && loader->accessVerdict != player::kAccessAllowed) {
        loadersOf(env).refuseBytes(*info);
        return nullObjectAtom;
    }
    ScriptObject* bytes = info ? loadersOf(env).bytesOf(*info) : nullptr;
    return bytes ? bytes->toAtom() : nullObjectAtom;
}

Atom glimt_display_LoaderInfo_get_parameters(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (info && info->parameters)
        return info->parameters->toAtom();
    ClassClosure* objectClass = builtinClassOf(env, BuiltinClassId::Object);
    Atom argv[] = { nullObjectAtom };
    return objectClass->construct(0, argv);
}

ScriptObject* glimt_display_DisplayObject_get_loaderInfo(ScriptObject* receiver, MethodEnv* env)
{
    return playerCore(env)->loaderInfoOfObject(receiver);
}

// --- glimt.display.Loader

Atom glimt_display_Loader_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_display_DisplayObjectContainer_iinit(receiver, env);
    loadersOf(env).initLoader(receiver);
    return undefinedAtom;
}

Atom glimt_display_Loader_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

ScriptObject* glimt_display_Loader_get_content(ScriptObject* receiver, MethodEnv* env)
{
    LoaderRecord* loader = loaderOf(receiver, env);
    const movie::ScriptPlayer* movie = loader->info ? loader->info->movie : nullptr;
    player::SecurityContext* contentContext = movie ? playerCore(env)->securityContextOf(*movie) : nullptr;
    return reachableContent(loader->content, contentContext, "Loader.content", env);
}

ScriptObject* glimt_display_Loader_get_contentLoaderInfo(ScriptObject* receiver, MethodEnv* env)
{
    LoaderRecord* loader = loaderOf(receiver, env);
    return loader->info ? loader->info->loaderInfo : nullptr;
}

ScriptObject* glimt_display_Loader_get_uncaughtErrorEvents(ScriptObject* receiver, MethodEnv* env)
{
    return loaderOf(receiver, env)->uncaughtErrorEvents;
}

// The checks of a byte load, in their order: null bytes, a shareable array, then (after the
// previous content went) an empty array, the security domain and the policy-file flag.
Atom glimt_display_Loader_loadBytes(ScriptObject* receiver, Atom bytesAtom, ScriptObject* context, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    LoaderRecord* loader = loaderOf(receiver, env);
    ScriptObject* bytesObject = api::display::objectOfAtom(bytesAtom);
    checkNotNull(bytesObject, "bytes", env);
    env->toplevel()->coerce(bytesAtom, builtinClassOf(env, BuiltinClassId::ByteArray)->instanceTraits());
    auto* bytes = dynamic_cast<ByteArrayObject*>(bytesObject);
    ContextChoice choice = readContext(context);
    core->loaders().unload(*loader, false);
    if (!bytes || bytes->get_length() == 0)
        core->throwFormattedError(BuiltinClassId::ArgumentError, kEmptyLoadBytes, {});
    ScriptObject* requestedParent = requestedParentOf(choice, env);
    if (choice.securityDomain != nullObjectAtom && choice.securityDomain != undefinedAtom) {
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kMustBeNull,
            { core->internConstantStringLatin1("LoaderContext.securityDomain") });
    }
    if (choice.checkPolicyFile) {
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kMustBeFalse,
            { core->internConstantStringLatin1("LoaderContext.checkPolicyFile") });
    }
    checkParameters(choice.parameters, env);
    ApplicationDomainObject* domain = chosenDomain(choice, env);
    checkDomainOfCaller(domain, env);
    DomainEnv* domainEnv = domain->domainEnv() ? domain->domainEnv() : core->currentDomainEnv();
    ApplicationDomainObject* loadedDomain = newDomainObject(domainEnv, callerOf(env), env);
    core->loaders().setRequestedParent(*loader, requestedParent);
    core->loaders().loadBytes(*loader, bytes->store().data(), bytes->get_length(), domainEnv, loadedDomain,
        api::display::objectOfAtom(choice.parameters), core->movieOfRunningCode());
    return undefinedAtom;
}

// The request's URL names a movie or an image; its events come as the stream brings it.
Atom glimt_display_Loader_load(ScriptObject* receiver, Atom requestAtom, ScriptObject* context, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    LoaderRecord* loader = loaderOf(receiver, env);
    ScriptObject* request = api::display::objectOfAtom(requestAtom);
    checkNotNull(request, "request", env);
    Atom digest = player::eventVariable(request, "digest");
    if (digest != nullObjectAtom && digest != undefinedAtom && digest != nullStringAtom)
        core->throwFormattedError(BuiltinClassId::IOError, kDigestNotSupported, {});
    Atom urlAtom = player::eventVariable(request, "url");
    ContextChoice choice = readContext(context);
    ScriptObject* requestedParent = requestedParentOf(choice, env);
    checkParameters(choice.parameters, env);
    core->loaders().unload(*loader, false);
    checkLoadOfCaller(*loader, core->atomToString(urlAtom), env);
    ApplicationDomainObject* domain = chosenDomain(choice, env);
    checkDomainOfCaller(domain, env);
    DomainEnv* domainEnv = domain->domainEnv() ? domain->domainEnv() : core->currentDomainEnv();
    ApplicationDomainObject* loadedDomain = newDomainObject(domainEnv, callerOf(env), env);
    core->loaders().setRequestedParent(*loader, requestedParent);
    bool started = core->loaders().loadURL(*loader, loader->checkedURL, choice.checkPolicyFile, domainEnv, loadedDomain,
        api::display::objectOfAtom(choice.parameters), core->movieOfRunningCode());
    if (!started)
        core->throwFormattedError(BuiltinClassId::IOError, kNoStreamOpened, {});
    return undefinedAtom;
}

Atom glimt_display_Loader_unload(ScriptObject* receiver, MethodEnv* env)
{
    loadersOf(env).unload(*loaderOf(receiver, env), false);
    return undefinedAtom;
}

Atom glimt_display_Loader_unloadAndStop(ScriptObject* receiver, bool, MethodEnv* env)
{
    loadersOf(env).unload(*loaderOf(receiver, env), true);
    return undefinedAtom;
}

// Stops the running stream of a URL load: IOError 2029 when there is none.
Atom glimt_display_Loader_close(ScriptObject* receiver, MethodEnv* env)
{
    if (!loadersOf(env).closeStream(*loaderOf(receiver, env)))
        playerCore(env)->throwFormattedError(BuiltinClassId::IOError, kNoStreamOpened, {});
    return undefinedAtom;
}

} // namespace pondrak::playerlib

pondrak::Atom player::libraryGetDefinitionByName(pondrak::ScriptObject*, pondrak::String* name)
{
    auto* core = static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore());
    if (!name) {
        core->throwFormattedError(
            pondrak::BuiltinClassId::ArgumentError, pondrak::kNullArgumentError, { core->internConstantStringLatin1("name") });
    }
    return PlayerToplevel(*core).getDefinition(core->currentDomainEnv(), name, pondrak::kUndefinedVariableError);
}

pondrak::String* player::libraryGetAliasName(pondrak::ScriptObject*, pondrak::Atom value)
{
    pondrak::ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        return nullptr;
    pondrak::Toplevel* toplevel = static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore())->toplevel();
    pondrak::String* alias = toplevel->getAliasForClass(object->traits());
    if (alias->isEmpty()) {
        if (auto* cls = dynamic_cast<pondrak::ClassClosure*>(object))
            alias = toplevel->getAliasForClass(cls->instanceTraits());
    }
    return alias->isEmpty() ? nullptr : alias;
}
