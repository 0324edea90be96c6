// The compiled methods of the loader area: ApplicationDomain over the script core's domains,
// LoaderContext, LoaderInfo and Loader over the core's ScriptLoaders, DisplayObject's
// loaderInfo, and the package functions getDefinitionByName and getAliasName.
//
// Every check that throws comes before any state changes or any object with a destructor is
// made: the natives throw through longjmp.

#include "player/library/loader/LoaderCompiled.h"

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "player/script/ScriptLoaders.h"
#include "player/library/GeomSupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/loader/ApplicationDomainObject.h"
#include "player/library/loader/LoaderNatives.h"
#include "player/library/system/SecurityDomainObject.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/URLRequestObject.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/exec/loading/Domain.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <strings.h>

namespace pondrak::playerlib {

using player::ApplicationDomainObject;
using player::LoaderInfoRecord;
using player::LoaderRecord;

namespace {

constexpr uint32_t kMinDomainMemoryLength = 1024;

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

// Resolves the URL in the loader's record, a relative URL under an application movie by the
// host's sandbox checker: a frame of its own makes the strings.
[[gnu::noinline]] void resolveCheckedURL(LoaderRecord& loader, player::SecurityContext* caller, MethodEnv* env)
{
    if (caller)
        loader.checkedURL = playerCore(env)->resolveLoadURL(loader.checkedURL, caller->url());
}

// The security layer's load check of the caller for the request's loading URL (GET data
// appended): its SecurityError naming "Loader.load" when refused.
void checkLoadOfCaller(LoaderRecord& loader, player::URLRequestObject* request, MethodEnv* env)
{
    player::SecurityContext* caller = callerOf(env);
    request->readLoadingURL(loader.checkedURL);
    resolveCheckedURL(loader, caller, env);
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
    player::SecurityContext* caller = callerOf(env);
    if (!domain || !caller || domain->securityDomain() == &caller->securityDomain())
        return;
    playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kDisallowedDomainError, {});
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
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kNotSufficientlyLoadedError, {});
    if (!info->isMovie)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kNotAMovieError, {});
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
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kNotSufficientlyLoadedError, {});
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
    bool allowCodeImport;
    Atom imageDecodingPolicy;
};

ContextChoice readContext(ScriptObject* context)
{
    if (!context)
        return { nullObjectAtom, nullObjectAtom, nullObjectAtom, false, nullptr, true, nullObjectAtom };
    return { pondrak::privateField(context, "applicationDomain"), pondrak::privateField(context, "securityDomain"),
        pondrak::privateField(context, "parameters"), pondrak::booleanField(context, "checkPolicyFile"),
        api::display::objectOfAtom(pondrak::privateField(context, "requestedContentParent")),
        pondrak::privateField(context, "allowCodeImport") != falseAtom, pondrak::privateField(context, "imageDecodingPolicy") };
}

bool hasSecurityDomain(const ContextChoice& choice)
{
    return choice.securityDomain != nullObjectAtom && choice.securityDomain != undefinedAtom;
}

// The security domain a URL load's context asks for, null when none: only remote code may
// ask (SecurityError 2142 naming the caller's and the request's URLs), and only for its own
// domain (SecurityError 2113).
player::SecurityDomain* requestedSecurityDomain(const ContextChoice& choice, LoaderRecord& loader, MethodEnv* env)
{
    if (!hasSecurityDomain(choice))
        return nullptr;
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = callerOf(env);
    if (!caller || caller->sandboxType() != player::SandboxType::Remote) {
        String* callerURL = caller ? stringOf(caller->url(), env) : core->internConstantStringLatin1("");
        core->throwFormattedError(
            BuiltinClassId::SecurityError, player::kLocalSecurityDomainError, { callerURL, stringOf(loader.checkedURL, env) });
    }
    auto* given = dynamic_cast<player::SecurityDomainObject*>(api::display::objectOfAtom(choice.securityDomain));
    if (!given || given->domain() != &caller->securityDomain())
        core->throwFormattedError(BuiltinClassId::SecurityError, player::kDisallowedSecurityDomainError, {});
    return given->domain();
}

} // namespace

uint32_t runningContentVersion(player::PlayerAvmCore& core)
{
    const movie::ScriptPlayer* movie = core.movieOfRunningCode();
    return movie ? movie->calcVersion() : uint32_t(core.corePlayer().contentVersion());
}

uint32_t runningContentVersion(MethodEnv* env)
{
    return runningContentVersion(*playerCore(env));
}

namespace {

constexpr player::EnumEntry kImageDecodingPolicies[] = { { "onDemand", 0 }, { "onLoad", 1 }, { nullptr, 0 } };

// A new load stops the decode of the previous image, and takes the context's
// imageDecodingPolicy when one is given: ArgumentError 2008 for a text outside the table.
void takeImageDecodingPolicy(LoaderRecord& loader, Atom policy, MethodEnv* env)
{
    loadersOf(env).cancelDecode(loader);
    if (isNullOrUndefined(policy))
        return;
    player::PlayerAvmCore* core = playerCore(env);
    loader.imageDecodingPolicy = player::PlayerToplevel(*core).lookupEnumArgument(
        kImageDecodingPolicies, "imageDecodingPolicy", core->atomToString(policy));
}

// The content version from which a movie loads only into the caller's current domain.
constexpr uint32_t kSingleDomainVersion = 19;

// IllegalOperationError 3747 unless the domain is the caller's current one (its definitions,
// of the caller's security domain).
void checkCurrentDomain(ApplicationDomainObject* domain, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = callerOf(env);
    bool current = domain && domain->domainEnv() == core->currentDomainEnv()
        && (!caller || domain->securityDomain() == &caller->securityDomain());
    if (!current)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kMultipleDomainsError, {});
}

// Whether the URL's last four characters are ".zkt" in any case.
bool namesMovieFile(const std::string& url)
{
    static constexpr char kExtension[] = ".zkt";
    if (url.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        char c = url[url.size() - 4 + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != kExtension[i])
            return false;
    }
    return true;
}

// A movie URL loads into the caller's current domain only from content version 19 on (3747);
// a movie URL that a Loader of the toplevel loaded before is a reload.
void checkMovieURL(LoaderRecord& loader, ApplicationDomainObject* domain, MethodEnv* env)
{
    loader.reloadOfLoadedMovie = false;
    if (runningContentVersion(env) < kSingleDomainVersion || !namesMovieFile(loader.checkedURL))
        return;
    checkCurrentDomain(domain, env);
    loader.reloadOfLoadedMovie = loadersOf(env).noteLoadedMovieURL(env->toplevel(), loader.checkedURL);
}

// Bytes that are a movie (a movie signature and a version) go into the caller's current domain
// only, from content version 19 on.
void checkMovieBytes(ByteArrayObject* bytes, ApplicationDomainObject* domain, MethodEnv* env)
{
    if (bytes->get_length() <= 3 || runningContentVersion(env) < kSingleDomainVersion)
        return;
    const uint8_t* data = bytes->store().data();
    bool signature = (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'T' && data[2] == 'K';
    if (signature && data[3] != 0)
        checkCurrentDomain(domain, env);
}

// Bytes of a movie may carry code: a load whose context forbids importing code refuses them
// at once (SecurityError 3226, or 3015 for content of version 7 and below).
void checkCodeImport(const LoaderRecord& loader, const uint8_t* bytes, size_t length, MethodEnv* env)
{
    constexpr uint32_t kCodeImportMessageVersion = 8;
    if (loader.allowCodeImport || !movie::ScriptPlayer::isMovieSignature(bytes, length))
        return;
    int32_t error = runningContentVersion(env) >= kCodeImportMessageVersion ? player::kCodeImportRefusedError : player::kExecutableBytesRefusedError;
    playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, error, {});
}

// The requested parent counts from content version 11 on; a Loader may not be one
// (IllegalOperationError 2194).
ScriptObject* requestedParentOf(const ContextChoice& choice, MethodEnv* env)
{
    constexpr uint32_t kRequestedParentVersion = 11;
    ScriptObject* parent = choice.requestedContentParent;
    if (!parent || runningContentVersion(env) < kRequestedParentVersion)
        return nullptr;
    ClassClosure* loaderClass = playerCore(env)->playerClass(player::PlayerClass::Loader);
    if (loaderClass && parent->traits()->isSubtypeOf(loaderClass->instanceTraits())) {
        playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kParentIsLoaderError,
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
            playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kOnlyStringValuesError,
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
    maker.core()->setPlayerClass(player::PlayerClass::LoaderContext, maker.make(classIndex_glimt_system_LoaderContext, object));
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
    return player::PlayerToplevel(*playerCore(env)).getDefinition(receiver->domainEnv(), definitionName, player::kDefinitionNotFoundError);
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
    ScriptObject* receiver, bool checkPolicyFile, ApplicationDomainObject* applicationDomain, Atom securityDomain, MethodEnv* env)
{
    pondrak::setPrivateField(receiver, "checkPolicyFile", booleanAtom(checkPolicyFile));
    pondrak::setPrivateField(receiver, "applicationDomain", applicationDomain ? applicationDomain->toAtom() : nullObjectAtom);
    pondrak::setPrivateField(receiver, "securityDomain", securityDomain);
    pondrak::setPrivateField(receiver, "requestedContentParent", nullObjectAtom);
    pondrak::setPrivateField(receiver, "parameters", nullObjectAtom);
    pondrak::setPrivateField(receiver, "imageDecodingPolicy", playerCore(env)->internConstantStringLatin1("onDemand")->toAtom());
    // FIXME: application content should import no code unless it asks to (allowCodeImport
    // false there); the loaders' byte loads of application content still rely on true.
    pondrak::setPrivateField(receiver, "allowCodeImport", trueAtom);
    return undefinedAtom;
}

// --- glimt.display.LoaderInfo

Atom glimt_display_LoaderInfo_iinit(ScriptObject*, MethodEnv*)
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

// The content's URL is hidden from code that may not access the content when a redirect to
// another server brought it: the redirect's target is not the loading code's to learn.
bool isURLHidden(LoaderInfoRecord* info, MethodEnv* env)
{
    if (!info || !info->movie)
        return true;
    player::SecurityContext* caller = callerOf(env);
    player::SecurityContext* content = sidesOf(info, env).content;
    if (!caller || !content)
        return true;
    return caller != content && info->reachedThroughRedirect
        && playerCore(env)->security().checkContentAccess(*caller, *content) != player::kAccessAllowed;
}

// The server root ("scheme://host/") of an http or https URL, else "".
[[gnu::noinline]] String* serverRootOf(const std::string& url, MethodEnv* env)
{
    player::URLOrigin origin = player::classifyURL(url);
    if ((origin.scheme != "http" && origin.scheme != "https") || origin.host.empty())
        return stringOf(std::string(), env);
    return stringOf(origin.scheme + "://" + origin.host + "/", env);
}

String* glimt_display_LoaderInfo_get_url(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || (!info->ready && !info->movie))
        return nullptr;
    if (info->movie && info->reachedThroughRedirect && isURLHidden(info, env))
        return serverRootOf(info->url, env);
    return stringOf(info->url, env);
}

bool glimt_display_LoaderInfo_get_isURLInaccessible(ScriptObject* receiver, MethodEnv* env)
{
    return isURLHidden(infoOf(receiver, env), env);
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
        core->throwFormattedError(BuiltinClassId::SecurityError, player::kCannotAccessDomainError,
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
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kNotSufficientlyLoadedError, {});
    return int32_t(info->width);
}

int32_t glimt_display_LoaderInfo_get_height(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    if (!info || !info->ready)
        playerCore(env)->throwFormattedError(BuiltinClassId::Error, player::kNotSufficientlyLoadedError, {});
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

namespace {

// A bridge as the caller sees it: itself to the code that set it, a proxy of it made for the
// caller's domain to any other; null when none is set.
Atom bridgeFor(ScriptObject* receiver, const char* field, player::SecurityContext* setter, MethodEnv* env)
{
    ScriptObject* bridge = api::display::objectOfAtom(privateField(receiver, field));
    if (!bridge)
        return nullObjectAtom;
    if (setter == callerOf(env))
        return bridge->toAtom();
    Atom argv[] = { nullObjectAtom };
    ScriptObject* proxy
        = api::display::objectOfAtom(eventsOf(env).apiClass(api::display::ApiClass::SandboxBridgeProxy)->construct(0, argv));
    setPrivateField(proxy, "_bridge", bridge->toAtom());
    return proxy->toAtom();
}

// Stores the bridge for a caller that may reach the other side (owner): null clears it,
// anything but an object is refused (ArgumentError 2004); refused callers get SecurityError
// 3206 naming the property.
void setBridge(ScriptObject* receiver, const char* field, const char* property, player::SecurityContext* owner,
    player::SecurityContext*& setter, Atom value, MethodEnv* env)
{
    constexpr int32_t kBridgeRefused = 3206;
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = callerOf(env);
    player::PlayerToplevel checks(*core);
    if (!caller || !owner || !checks.canAccess(caller, owner)) {
        core->throwFormattedError(
            BuiltinClassId::SecurityError, kBridgeRefused, { checks.urlOf(caller), core->internStringLatin1(property) });
    }
    if (value != nullObjectAtom && !api::display::objectOfAtom(value))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    setPrivateField(receiver, field, value == nullObjectAtom ? nullObjectAtom : value);
    setter = caller;
}

} // namespace

Atom glimt_display_LoaderInfo_get_parentSandboxBridge(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return bridgeFor(receiver, "_parentSandboxBridge", info ? info->parentBridgeSetter : nullptr, env);
}

// Set by the content for its loader's side: the caller must reach the loading code's context.
Atom glimt_display_LoaderInfo_set_parentSandboxBridge(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    player::SecurityContext* owner = info && info->loader ? info->loaderContext : nullptr;
    player::SecurityContext* unused = nullptr;
    setBridge(receiver, "_parentSandboxBridge", "parentSandboxBridge", owner, info ? info->parentBridgeSetter : unused,
        value, env);
    return undefinedAtom;
}

Atom glimt_display_LoaderInfo_get_childSandboxBridge(ScriptObject* receiver, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    return bridgeFor(receiver, "_childSandboxBridge", info ? info->childBridgeSetter : nullptr, env);
}

// Set by the loading side for the content: the caller must reach the content's context.
Atom glimt_display_LoaderInfo_set_childSandboxBridge(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    LoaderInfoRecord* info = infoOf(receiver, env);
    player::SecurityContext* owner = info && info->loader ? sidesOf(info, env).content : nullptr;
    player::SecurityContext* unused = nullptr;
    setBridge(receiver, "_childSandboxBridge", "childSandboxBridge", owner, info ? info->childBridgeSetter : unused,
        value, env);
    return undefinedAtom;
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

// The context of a load from bytes: no security domain (IllegalOperationError 2114), no
// policy file (2115), a domain (ArgumentError 1507) of the caller's (SecurityError 2112).
void checkByteLoadContext(const ContextChoice& choice, ApplicationDomainObject* domain, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (hasSecurityDomain(choice)) {
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kMustBeNullError,
            { core->internConstantStringLatin1("LoaderContext.securityDomain") });
    }
    if (choice.checkPolicyFile) {
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kMustBeFalseError,
            { core->internConstantStringLatin1("LoaderContext.checkPolicyFile") });
    }
    if (!domain) {
        core->throwFormattedError(
            BuiltinClassId::ArgumentError, kNullArgumentError, { core->internConstantStringLatin1("applicationDomain") });
    }
    checkDomainOfCaller(domain, env);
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
    takeImageDecodingPolicy(*loader, choice.imageDecodingPolicy, env);
    core->loaders().unload(*loader, false);
    if (!bytes || bytes->get_length() == 0)
        core->throwFormattedError(BuiltinClassId::ArgumentError, player::kEmptyLoadBytesError, {});
    ScriptObject* requestedParent = requestedParentOf(choice, env);
    ApplicationDomainObject* domain = chosenDomain(choice, env);
    checkMovieBytes(bytes, domain, env);
    checkParameters(choice.parameters, env);
    loader->allowCodeImport = choice.allowCodeImport;
    checkByteLoadContext(choice, domain, env);
    DomainEnv* domainEnv = domain->domainEnv() ? domain->domainEnv() : core->currentDomainEnv();
    ApplicationDomainObject* loadedDomain = newDomainObject(domainEnv, callerOf(env), env);
    checkCodeImport(*loader, bytes->store().data(), bytes->get_length(), env);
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
    auto* request = dynamic_cast<player::URLRequestObject*>(api::display::objectOfAtom(requestAtom));
    checkNotNull(request, "request", env);
    if (request->hasDigest())
        core->throwFormattedError(BuiltinClassId::IOError, player::kDigestNotSupportedError, {});
    ContextChoice choice = readContext(context);
    takeImageDecodingPolicy(*loader, choice.imageDecodingPolicy, env);
    ScriptObject* requestedParent = requestedParentOf(choice, env);
    checkParameters(choice.parameters, env);
    core->loaders().unload(*loader, false);
    checkLoadOfCaller(*loader, request, env);
    loader->allowCodeImport = true;
    loader->securityDomain = nullptr;
    ApplicationDomainObject* domain = chosenDomain(choice, env);
    checkDomainOfCaller(domain, env);
    loader->securityDomain = requestedSecurityDomain(choice, *loader, env);
    if (loader->securityDomain)
        loader->allowCodeImport = choice.allowCodeImport;
    loader->fromBytes = false;
    checkMovieURL(*loader, domain, env);
    DomainEnv* domainEnv = domain->domainEnv() ? domain->domainEnv() : core->currentDomainEnv();
    ApplicationDomainObject* loadedDomain = newDomainObject(domainEnv, callerOf(env), env);
    request->readFields(loader->request);
    core->loaders().setRequestedParent(*loader, requestedParent);
    bool started = core->loaders().loadURL(*loader, loader->checkedURL, choice.checkPolicyFile, domainEnv, loadedDomain,
        api::display::objectOfAtom(choice.parameters), core->movieOfRunningCode());
    if (!started)
        core->throwFormattedError(BuiltinClassId::IOError, player::kNoStreamOpenedError, {});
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

// --- File promises

namespace {

// Calls the object's public method of the name with up to two arguments.
Atom callMethodOf(Atom object, const char* name, std::initializer_list<Atom> arguments, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    Atom method = toplevel->getPublicProperty(object, toplevel->core()->internConstantStringLatin1(name));
    Atom argv[3] = { object, nullObjectAtom, nullObjectAtom };
    int32_t argc = 0;
    for (Atom argument : arguments) {
        if (argc < 2)
            argv[++argc] = argument;
    }
    return toplevel->callFunction(method, argc, argv);
}

// What the data input has ready, read into a new ByteArray.
Atom readAvailable(Atom input, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Atom argv[] = { nullObjectAtom };
    Atom bytes = builtinClassOf(env, BuiltinClassId::ByteArray)->construct(0, argv);
    double available
        = core->atomToNumber(toplevel->getPublicProperty(input, core->internConstantStringLatin1("bytesAvailable")));
    if (available >= 1) {
        Atom length = AvmCore::uintToAtom(uint32_t(std::min<double>(available, UINT32_MAX)));
        Atom method = toplevel->getPublicProperty(input, core->internConstantStringLatin1("readBytes"));
        Atom call[] = { input, bytes, AvmCore::intToAtom(0), length };
        toplevel->callFunction(method, 3, call);
    }
    return bytes;
}

constexpr const char* kPromiseEvents[] = { "progress", "complete", "close", "ioError" };

// The Loader stops listening to its promise's input and lets go of the promise.
void endPromise(LoaderRecord& loader, MethodEnv* env)
{
    ScriptObject* input = loader.promiseInput;
    ScriptObject* listener = loader.promiseListener;
    if (input && listener) {
        for (const char* type : kPromiseEvents) {
            callMethodOf(input->toAtom(), "removeEventListener",
                { env->toplevel()->core()->internConstantStringLatin1(type)->toAtom(), listener->toAtom() }, env);
        }
    }
    loadersOf(env).setPromise(loader, nullptr, nullptr, nullptr);
}

} // namespace

// The script half of a file promise's load: the context unpacked for the start, then the
// promise's data input read at once (a synchronous promise) or as its events come.
Atom glimt_display_Loader_loadFilePromise(ScriptObject* receiver, Atom promiseAtom, ScriptObject* context, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    checkNotNull(api::display::objectOfAtom(promiseAtom), "promise", env);
    ContextChoice choice = readContext(context);
    ApplicationDomainObject* domain = chosenDomain(choice, env);
    glimt_display_Loader_private_loadFilePromiseStart(receiver, choice.checkPolicyFile, domain, choice.securityDomain,
        choice.requestedContentParent, choice.parameters, 0, choice.allowCodeImport, env);
    Atom input = callMethodOf(promiseAtom, "open", {}, env);
    ScriptObject* inputObject = api::display::objectOfAtom(input);
    if (!inputObject) {
        glimt_display_Loader_private_dispatchIOErrorEvent(receiver, player::kURLNotFoundError, env);
        return undefinedAtom;
    }
    Atom async = env->toplevel()->getPublicProperty(promiseAtom, core->internConstantStringLatin1("isAsync"));
    if (!core->atomToBoolean(async)) {
        glimt_display_Loader_private_promiseLoadProgress(receiver, readAvailable(input, env), env);
        glimt_display_Loader_private_promiseLoadCompleted(receiver, env);
        callMethodOf(promiseAtom, "close", {}, env);
        return undefinedAtom;
    }
    ScriptObject* listener = boundMethodOf(receiver, methodIndex_glimt_display_Loader_private_onPromiseEvent, env);
    if (!listener) {
        glimt_display_Loader_private_dispatchIOErrorEvent(receiver, player::kURLNotFoundError, env);
        return undefinedAtom;
    }
    LoaderRecord* loader = loaderOf(receiver, env);
    loadersOf(env).setPromise(*loader, api::display::objectOfAtom(promiseAtom), inputObject, listener);
    for (const char* type : kPromiseEvents)
        callMethodOf(input, "addEventListener", { core->internConstantStringLatin1(type)->toAtom(), listener->toAtom() }, env);
    return undefinedAtom;
}

// A file promise's load begins: the checks of a byte load, then a movie that its bytes go to
// as they come, and "open".
Atom glimt_display_Loader_private_loadFilePromiseStart(ScriptObject* receiver, bool checkPolicyFile,
    ApplicationDomainObject* applicationDomain, Atom securityDomain, ScriptObject* requestedContentParent, Atom parameters,
    double, bool allowCodeImport, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    LoaderRecord* loader = loaderOf(receiver, env);
    core->loaders().resetInfo(*loader->info);
    checkParameters(parameters, env);
    core->loaders().unload(*loader, false);
    ContextChoice choice { nullObjectAtom, securityDomain, parameters, checkPolicyFile, requestedContentParent,
        allowCodeImport, nullObjectAtom };
    ScriptObject* requestedParent = requestedParentOf(choice, env);
    loader->allowCodeImport = choice.allowCodeImport;
    checkByteLoadContext(choice, applicationDomain, env);
    DomainEnv* domainEnv = applicationDomain->domainEnv() ? applicationDomain->domainEnv() : core->currentDomainEnv();
    ApplicationDomainObject* loadedDomain = newDomainObject(domainEnv, callerOf(env), env);
    core->loaders().setRequestedParent(*loader, requestedParent);
    core->loaders().startFilePromise(
        *loader, domainEnv, loadedDomain, api::display::objectOfAtom(parameters), core->movieOfRunningCode());
    return undefinedAtom;
}

// The bytes the promise's input had ready go to the movie; the array is emptied.
Atom glimt_display_Loader_private_promiseLoadProgress(ScriptObject* receiver, Atom bytesAtom, MethodEnv* env)
{
    ScriptObject* bytesObject = api::display::objectOfAtom(bytesAtom);
    checkNotNull(bytesObject, "bytes", env);
    env->toplevel()->coerce(bytesAtom, builtinClassOf(env, BuiltinClassId::ByteArray)->instanceTraits());
    auto* bytes = dynamic_cast<ByteArrayObject*>(bytesObject);
    LoaderRecord* loader = loaderOf(receiver, env);
    if (!bytes || !loader->filePromiseActive || bytes->get_length() == 0)
        return undefinedAtom;
    loadersOf(env).filePromiseData(*loader, bytes->store().data(), bytes->get_length());
    bytes->clear();
    return undefinedAtom;
}

// The promise's data has ended: its bytes go to the movie, unless they are a movie whose code
// the context does not import.
Atom endPromiseLoad(ScriptObject* receiver, MethodEnv* env)
{
    LoaderRecord* loader = loaderOf(receiver, env);
    if (const std::vector<uint8_t>* kept = loadersOf(env).filePromiseBytes(*loader))
        checkCodeImport(*loader, kept->data(), kept->size(), env);
    loadersOf(env).filePromiseEnded(*loader);
    return undefinedAtom;
}

Atom glimt_display_Loader_private_promiseLoadCompleted(ScriptObject* receiver, MethodEnv* env)
{
    return endPromiseLoad(receiver, env);
}

Atom glimt_display_Loader_private_promiseLoadClose(ScriptObject* receiver, MethodEnv* env)
{
    return endPromiseLoad(receiver, env);
}

Atom glimt_display_Loader_private_dispatchIOErrorEvent(ScriptObject* receiver, int32_t errorId, MethodEnv* env)
{
    loadersOf(env).filePromiseFailed(*loaderOf(receiver, env), errorId);
    return undefinedAtom;
}

// An event of the promise's input: "progress" feeds what is ready; "complete" feeds the rest
// and ends the data; "close" ends it; "ioError" fails the load with the event's id (2035 when
// it has none) and reports the event to the promise.
Atom glimt_display_Loader_private_onPromiseEvent(ScriptObject* receiver, Atom event, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    Toplevel* toplevel = env->toplevel();
    LoaderRecord* loader = loaderOf(receiver, env);
    ScriptObject* input = loader->promiseInput;
    // An input the Loader no longer reads (it was unloaded, or loads another promise).
    Atom target = toplevel->getPublicProperty(event, core->internConstantStringLatin1("target"));
    if (!input || api::display::objectOfAtom(target) != input)
        return undefinedAtom;
    Atom promise = loader->promise->toAtom();
    String* type = core->atomToString(toplevel->getPublicProperty(event, core->internConstantStringLatin1("type")));
    if (type->equalsLatin1("progress") || type->equalsLatin1("complete")) {
        glimt_display_Loader_private_promiseLoadProgress(receiver, readAvailable(input->toAtom(), env), env);
        if (type->equalsLatin1("progress"))
            return undefinedAtom;
        endPromise(*loader, env);
        glimt_display_Loader_private_promiseLoadCompleted(receiver, env);
        callMethodOf(promise, "close", {}, env);
    } else if (type->equalsLatin1("close")) {
        endPromise(*loader, env);
        glimt_display_Loader_private_promiseLoadClose(receiver, env);
    } else if (type->equalsLatin1("ioError")) {
        double id = core->atomToNumber(toplevel->getPublicProperty(event, core->internConstantStringLatin1("errorID")));
        endPromise(*loader, env);
        glimt_display_Loader_private_dispatchIOErrorEvent(
            receiver, id >= 1 && id <= INT32_MAX ? int32_t(id) : player::kURLNotFoundError, env);
        callMethodOf(promise, "reportError", { event }, env);
    }
    return undefinedAtom;
}

// Stops the decode of an image, the running stream of a URL load and the feeding of a file
// promise: IOError 2029 when neither a stream nor a file promise runs.
Atom glimt_display_Loader_close(ScriptObject* receiver, MethodEnv* env)
{
    LoaderRecord* loader = loaderOf(receiver, env);
    loadersOf(env).cancelDecode(*loader);
    bool closed = loadersOf(env).closeStream(*loader);
    if (!closed && !loader->filePromiseActive)
        playerCore(env)->throwFormattedError(BuiltinClassId::IOError, player::kNoStreamOpenedError, {});
    loader->filePromiseActive = false;
    return undefinedAtom;
}

ScriptObject* boundMethodOf(ScriptObject* loader, uint32_t methodIndex, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    VTable* vtable = toplevel->vtableOf(loader->toAtom());
    PoolObject* pool = env->method()->pool();
    for (uint32_t id = 0; vtable && id < vtable->methodCount(); ++id) {
        MethodEnv* method = vtable->methodEnv(id);
        if (method && method->method()->pool() == pool && method->method()->methodIndex() == int32_t(methodIndex))
            return toplevel->methodClosureClass()->createBoundMethod(method, loader->toAtom());
    }
    return nullptr;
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
