// The compiled methods of the URL request classes: URLRequest's constructor and its checking
// setters (method, requestHeaders, idleTimeout; the rest are natives of URLRequestObject),
// URLRequestHeader, URLRequestDefaults (application code only) and URLRequestMethod.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "platform/Languages.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/net/URLRequestObject.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <csetjmp>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::URLRequestObject;

// Connects the script classes for URL requests to their native side and holds the steps their
// setters run first. A new request copies its options from the fields of the URLRequestDefaults
// class, so a later change there reaches only requests made afterwards. Values set on a request
// are tested here (method characters, negative idle times, User-Agent entries in the header list)
// and then handed to URLRequestObject, which keeps them and applies its own rules. The defaults
// live as named private fields of the class closure, filled by its static initializer; their
// accessors check the calling code before they touch a field.
void makeURLRequestClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_net_URLRequest, object, ApiClass::URLRequest);
    maker.make(classIndex_glimt_net_URLRequestHeader, object, ApiClass::URLRequestHeader);
    maker.make(classIndex_glimt_net_URLRequestDefaults, object, ApiClass::URLRequestDefaults);
    maker.make(classIndex_glimt_net_URLRequestMethod, object);
}

namespace {

// A method token: one or more of the characters HTTP allows in one, less the apostrophe, '|'
// and '~'. Null is tested as the text "null" (and then refused by the native).
bool isMethodToken(String* value)
{
    if (!value)
        return true;
    if (value->length() == 0)
        return false;
    for (int32_t i = 0; i < value->length(); ++i) {
        // For example "M-SEARCH" passes, its hyphen being accepted singly, while "GET /" fails at
        // the space. The range '#' to '&' takes in '$' and '%', and '^' to 'z' takes in '_' and
        // '`' with the small letters.
        uint16_t c = value->charAt(i);
        bool accepted = c == '!' || (c >= '#' && c <= '&') || c == '*' || c == '+' || c == '-' || c == '.'
            || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= '^' && c <= 'z');
        if (!accepted)
            return false;
    }
    return true;
}

Atom defaultsField(ClassClosure* defaults, const char* name)
{
    return defaults ? pondrak::privateField(defaults, name) : undefinedAtom;
}

// The options a new request starts with, read without the application check of the script
// accessors, so that code of any sandbox can construct a request. Without the defaults class the
// struct's own initial values stand.
player::URLRequestDefaultValues defaultValues(MethodEnv* env)
{
    player::URLRequestDefaultValues values;
    ClassClosure* defaults = eventsOf(env).apiClass(ApiClass::URLRequestDefaults);
    if (!defaults)
        return values;
    // Only the true atom itself counts as on; an undefined or otherwise unset field reads as off.
    // The accessors and the static initializer store real boolean atoms, so the comparison is
    // enough.
    values.followRedirects = defaultsField(defaults, "_followRedirects") == trueAtom;
    values.manageCookies = defaultsField(defaults, "_manageCookies") == trueAtom;
    values.authenticate = defaultsField(defaults, "_authenticate") == trueAtom;
    values.useCache = defaultsField(defaults, "_useCache") == trueAtom;
    values.cacheResponse = defaultsField(defaults, "_cacheResponse") == trueAtom;
    values.idleTimeout = env->toplevel()->core()->atomToNumber(defaultsField(defaults, "_idleTimeout"));
    Atom agent = defaultsField(defaults, "_userAgent");
    // Null has two forms here, the null object and the null string, and the static initializer
    // stores the latter for "none set", so both are tested before falling back to the default
    // agent.
    if (isNullOrUndefined(agent) || agent == nullStringAtom)
        agent = defaultsField(defaults, "_defaultUserAgent");
    if (atomKind(agent) == kStringType && agent != nullStringAtom)
        values.userAgent = static_cast<String*>(atomPointer(agent));
    return values;
}

// The one way a header entry changes the request: a User-Agent entry becomes its user agent and
// leaves the list. Whatever this throws (a null name, a user agent the request may not set) is
// dropped, and the entry stays. Nothing with a destructor lives here: a throw jumps over it.
[[gnu::noinline]] bool keepsHeaderEntry(URLRequestObject* request, Atom item, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    ClassClosure* headerClass = eventsOf(env).apiClass(ApiClass::URLRequestHeader);
    ScriptObject* header = api::display::objectOfAtom(item);
    // Anything that is not a header object stays in the list without an error; the header block
    // built at load time passes over it.
    if (!header || !headerClass || !header->traits()->isSubtypeOf(headerClass->instanceTraits()))
        return true;
    bool keep = true;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom name = pondrak::privateField(header, "name");
        if (isNullOrUndefined(name) || name == nullStringAtom)
            env->toplevel()->throwTypeError(kConvertNullError);
        // The name is compared in small letters, so "User-Agent" and "USER-AGENT" are both taken.
        if (core->atomToString(name)->toLowerCase()->equalsLatin1("user-agent")) {
            Atom value = pondrak::privateField(header, "value");
            // A null value asks the request for its default user agent. On a request without the
            // HTTP capability this call throws, so the entry stays in the list and meets the
            // header rules when the request is loaded.
            request->set_userAgent(isNullOrUndefined(value) || value == nullStringAtom ? nullptr : core->atomToString(value));
            // Set only after the user agent was accepted, so an entry is never removed without
            // having taken effect.
            keep = false;
        }
        frame.endTry();
    } else {
        frame.beginCatch();
        // Written again because a local changed after setjmp has no dependable value once longjmp
        // has returned here.
        keep = true;
    }
    return keep;
}

// SecurityError 3205 unless the calling code is application content.
void checkApplicationCaller(MethodEnv* env)
{
    // Judges the code calling now, unlike the request's own options, which go by the capability
    // recorded when the request was constructed. A call with no security context is refused too.
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    if (!caller || caller->sandboxType() != player::SandboxType::Application)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kApplicationSandboxOnlyError, {});
}

} // namespace

// --- URLRequest

Atom glimt_net_URLRequest_iinit(URLRequestObject* receiver, String* url, MethodEnv* env)
{
    // Must come first: it records whether the constructing code has the HTTP capability, which the
    // native setters consult, and fills the options that a header entry may replace later.
    receiver->begin(isApplicationOrRuntimeCaller(env), defaultValues(env));
    if (url)
        receiver->set_url(url);
    auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
    // Goes through the checking setter, so a request that was given no headers returns an empty
    // array and not null.
    glimt_net_URLRequest_set_requestHeaders(receiver, arrays->newArray(0)->toAtom(), env);
    return undefinedAtom;
}

// A method that is no token throws ArgumentError 2004 and leaves the method as it was; the
// native decides which tokens the request's code may send.
Atom glimt_net_URLRequest_set_method(URLRequestObject* receiver, String* value, MethodEnv* env)
{
    if (!isMethodToken(value))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    receiver->setMethod(value);
    return undefinedAtom;
}

// The list without its User-Agent entries (each became the request's user agent).
Atom glimt_net_URLRequest_set_requestHeaders(URLRequestObject* receiver, Atom value, MethodEnv* env)
{
    if (!isNullOrUndefined(value)) {
        // The bound method has the parameters Array's filter passes to its callback (item, index,
        // array). The entries are visited in order, so with two User-Agent entries that are
        // accepted the later one wins and both leave the list.
        auto* filter = reinterpret_cast<FunctionObject*>(
            boundMethodOf(receiver, methodIndex_glimt_net_URLRequest_private_filterRequestHeaders, env));
        auto* arrays = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array));
        // Filtering makes a new array, so what the script later adds to or removes from its own
        // array does not change the request.
        value = arrays->_filter(value, filter, nullObjectAtom)->toAtom();
    }
    receiver->setRequestHeaders(value);
    return undefinedAtom;
}

Atom glimt_net_URLRequest_set_idleTimeout(URLRequestObject* receiver, double value, MethodEnv* env)
{
    // Tested before the native's capability check, so a negative time gives a RangeError even on a
    // request that may not set the option. Zero is accepted.
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    receiver->_SetIdleTimeout(value);
    return undefinedAtom;
}

bool glimt_net_URLRequest_private_filterRequestHeaders(URLRequestObject* receiver, Atom item, int32_t, Atom, MethodEnv* env)
{
    return keepsHeaderEntry(receiver, item, env);
}

// --- URLRequestHeader

Atom glimt_net_URLRequestHeader_iinit(ScriptObject* receiver, String* name, String* value, MethodEnv*)
{
    // A missing text is stored as the null string atom, not as empty text. When the header block
    // is built, an entry with a null name is passed over, while a null value is sent as two double
    // quotes.
    pondrak::setPrivateField(receiver, "name", name ? name->toAtom() : nullStringAtom);
    pondrak::setPrivateField(receiver, "value", value ? value->toAtom() : nullStringAtom);
    return undefinedAtom;
}

// --- URLRequestMethod

// --- URLRequestDefaults

// Every option on, no idle limit of its own, the default user agent, and the player's store of
// login credentials.
Atom glimt_net_URLRequestDefaults_cinit(ClassClosure* receiver, MethodEnv* env)
{
    for (const char* name : { "_followRedirects", "_manageCookies", "_authenticate", "_useCache", "_cacheResponse" })
        pondrak::setPrivateField(receiver, name, trueAtom);
    pondrak::setPrivateField(receiver, "_idleTimeout", AvmCore::intToAtom(0));
    // The null string means that no agent was set; readers then turn to _defaultUserAgent, which
    // is kept apart so that it survives any later setting.
    pondrak::setPrivateField(receiver, "_userAgent", nullStringAtom);
    std::vector<std::string> languages = platformPreferredLanguages();
    String* agent = nullptr;
    {
        std::string text = player::defaultUserAgent(languages.empty() ? std::string("en") : languages.front());
        agent = String::createUTF8(env->toplevel()->core(), reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    pondrak::setPrivateField(receiver, "_defaultUserAgent", agent->toAtom());
    ScriptObject* store = playerCore(env)->createLoginCredentialsStore();
    // Without a store the field stays undefined, and setLoginCredentialsForHost answers with a
    // TypeError.
    pondrak::setPrivateField(receiver, "_loginCredentials", store ? store->toAtom() : undefinedAtom);
    return undefinedAtom;
}

namespace {

// The check runs before the read, so even reading a default needs application code.
bool booleanDefault(ClassClosure* defaults, const char* name, MethodEnv* env)
{
    checkApplicationCaller(env);
    return pondrak::booleanField(defaults, name);
}

Atom setBooleanDefault(ClassClosure* defaults, const char* name, bool value, MethodEnv* env)
{
    checkApplicationCaller(env);
    pondrak::setPrivateField(defaults, name, booleanAtom(value));
    return undefinedAtom;
}

} // namespace

bool glimt_net_URLRequestDefaults_static_get_followRedirects(ClassClosure* receiver, MethodEnv* env)
{
    // The field name here must match the one in the static initializer and in defaultValues: the
    // fields are found by name at run time, so the compiler does not notice a difference. The same
    // holds for the accessors below.
    return booleanDefault(receiver, "_followRedirects", env);
}

Atom glimt_net_URLRequestDefaults_static_set_followRedirects(ClassClosure* receiver, bool value, MethodEnv* env)
{
    return setBooleanDefault(receiver, "_followRedirects", value, env);
}

bool glimt_net_URLRequestDefaults_static_get_manageCookies(ClassClosure* receiver, MethodEnv* env)
{
    return booleanDefault(receiver, "_manageCookies", env);
}

Atom glimt_net_URLRequestDefaults_static_set_manageCookies(ClassClosure* receiver, bool value, MethodEnv* env)
{
    return setBooleanDefault(receiver, "_manageCookies", value, env);
}

bool glimt_net_URLRequestDefaults_static_get_authenticate(ClassClosure* receiver, MethodEnv* env)
{
    return booleanDefault(receiver, "_authenticate", env);
}

Atom glimt_net_URLRequestDefaults_static_set_authenticate(ClassClosure* receiver, bool value, MethodEnv* env)
{
    return setBooleanDefault(receiver, "_authenticate", value, env);
}

bool glimt_net_URLRequestDefaults_static_get_useCache(ClassClosure* receiver, MethodEnv* env)
{
    return booleanDefault(receiver, "_useCache", env);
}

Atom glimt_net_URLRequestDefaults_static_set_useCache(ClassClosure* receiver, bool value, MethodEnv* env)
{
    return setBooleanDefault(receiver, "_useCache", value, env);
}

bool glimt_net_URLRequestDefaults_static_get_cacheResponse(ClassClosure* receiver, MethodEnv* env)
{
    return booleanDefault(receiver, "_cacheResponse", env);
}

Atom glimt_net_URLRequestDefaults_static_set_cacheResponse(ClassClosure* receiver, bool value, MethodEnv* env)
{
    return setBooleanDefault(receiver, "_cacheResponse", value, env);
}

double glimt_net_URLRequestDefaults_static_get_idleTimeout(ClassClosure* receiver, MethodEnv* env)
{
    checkApplicationCaller(env);
    // The field starts as an integer atom and holds a number atom once set; atomToNumber reads
    // both.
    return env->toplevel()->core()->atomToNumber(pondrak::privateField(receiver, "_idleTimeout"));
}

Atom glimt_net_URLRequestDefaults_static_set_idleTimeout(ClassClosure* receiver, double value, MethodEnv* env)
{
    checkApplicationCaller(env);
    // Here the caller check comes before the range check, so code outside the application sandbox
    // gets the SecurityError whatever the value.
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    pondrak::setPrivateField(receiver, "_idleTimeout", env->toplevel()->core()->doubleToAtom(value));
    return undefinedAtom;
}

// The user agent set, or the default one while none (or the empty string) is.
String* glimt_net_URLRequestDefaults_static_get_userAgent(ClassClosure* receiver, MethodEnv* env)
{
    checkApplicationCaller(env);
    Atom agent = pondrak::privateField(receiver, "_userAgent");
    // The kind is tested before the pointer is used as a String, and the null string separately,
    // because it has the string kind but no object behind it to ask for a length.
    if (atomKind(agent) != kStringType || agent == nullStringAtom || static_cast<String*>(atomPointer(agent))->length() == 0)
        agent = pondrak::privateField(receiver, "_defaultUserAgent");
    return atomKind(agent) == kStringType && agent != nullStringAtom ? static_cast<String*>(atomPointer(agent)) : nullptr;
}

Atom glimt_net_URLRequestDefaults_static_set_userAgent(ClassClosure* receiver, String* value, MethodEnv* env)
{
    checkApplicationCaller(env);
    // Null removes the agent set before, so the getter returns the default again.
    pondrak::setPrivateField(receiver, "_userAgent", value ? value->toAtom() : nullStringAtom);
    return undefinedAtom;
}

// The login of a host for the loads that meet its authentication challenge; a second call for
// the host replaces it. The store lives in memory only: nothing writes it to a file or a log.
Atom glimt_net_URLRequestDefaults_static_setLoginCredentialsForHost(
    ClassClosure* receiver, String* host, String* user, String* password, MethodEnv* env)
{
    checkApplicationCaller(env);
    Toplevel* toplevel = env->toplevel();
    Atom store = pondrak::privateField(receiver, "_loginCredentials");
    if (isNullOrUndefined(store))
        toplevel->throwTypeError(store == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
    AvmCore* core = toplevel->core();
    // The array holds only the receiver's slot: the argument count of 0 does not include it.
    Atom none[] = { nullObjectAtom };
    Atom entry = builtinClassOf(env, BuiltinClassId::Object)->construct(0, none);
    // The names "user" and "pw" are the ones the login lookup in URLRequestObject.cpp reads. An
    // entry whose user is null gives no login there; a null password leaves the password empty.
    toplevel->setPublicProperty(entry, core->internConstantStringLatin1("user"), user ? user->toAtom() : nullObjectAtom);
    toplevel->setPublicProperty(entry, core->internConstantStringLatin1("pw"), password ? password->toAtom() : nullObjectAtom);
    // The host text is the key as given. The lookup tries "host:port" first and the bare host only
    // for ports 80 and 443, so a login meant for port 8080 has to be stored with ":8080" in its
    // name. A null host is stored under the text "null".
    toplevel->setPublicProperty(store, host ? core->internString(host) : core->internConstantStringLatin1("null"), entry);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
