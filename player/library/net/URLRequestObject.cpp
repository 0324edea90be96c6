// The native half of URLRequest and what the loading natives read of a request: the URL to
// load, the body, the header block under the rules of what content may send, the HTTP options
// and the login of the target host.
#include "player/library/net/URLRequestObject.h"

#include "api/display/EventSystem.h"
#include "foundation/text/TextUtils.h"
#include "net/url/HttpHeaders.h"
#include "net/url/RequestHeaderBlock.h"
#include "net/url/UrlFunctions.h"
#include "net/url/UrlResolution.h"
#include "platform/Languages.h"
#include "player/library/input/InputEventFields.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <cstdio>
#include <strings.h>
#include <vector>

namespace pondrak::playerlib {
// Keeps what script sets on a request and turns it into a loader's record when the load starts.
// begin must run first, since it fixes the HTTP capability that decides which methods, bodies,
// headers and options the request may use. readLoadingURL then gives the address, preferring the
// one useRedirectedURL left behind, readFields gives the method, body, headers and options, and
// findLogin fills in the stored login. Script errors leave by a jump that runs no destructors, so
// work on C++ strings sits mostly in helpers with frames of their own.
bool glimt_net_URLRequest_private_shouldFilterHTTPHeader(player::URLRequestObject*, String*, MethodEnv*);
}

namespace player {

namespace {

bool isGivenValue(pondrak::Atom atom)
{
    // Null exists as an object and as a string, and both count as not given, as does undefined.
    // Empty text counts as given.
    return atom != pondrak::nullObjectAtom && atom != pondrak::undefinedAtom && atom != pondrak::nullStringAtom;
}

bool isGetMethod(pondrak::String* method)
{
    // Only these two spellings count. "Get" is neither, so with the HTTP capability it goes out as
    // written and its data is sent as a body; without it setMethod refuses the word.
    return method && (method->equalsLatin1("GET") || method->equalsLatin1("get"));
}

bool isPostMethod(pondrak::String* method)
{
    return method && (method->equalsLatin1("POST") || method->equalsLatin1("post"));
}

pondrak::String* newText(pondrak::AvmCore* core, const std::string& text)
{
    return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The URL the request loads, made in a frame of its own.
[[gnu::noinline]] void keepLoadingURL(std::string& out, const std::string& override, pondrak::String* url, pondrak::String* query)
{
    // An empty override means that none is in force. out may be the override string itself, as in
    // useRedirectedURL; assigning it to itself changes nothing.
    out = override.empty() ? PlayerAvmCore::utf8(url) : override;
    if (!query)
        return;
    // For example "a.php" with the data "x=1" becomes "a.php?x=1". A URL that already has a '?'
    // takes the query straight on its end, and empty data still adds the '?'.
    if (out.find('?') == std::string::npos)
        out += '?';
    out += PlayerAvmCore::utf8(query);
}

[[gnu::noinline]] void keepBody(std::vector<uint8_t>& body, pondrak::ByteArrayObject* bytes, pondrak::String* text)
{
    if (bytes) {
        // The whole array is sent, wherever its read position stands. The bytes are copied, so the
        // script may change the array once the load has started.
        body.assign(bytes->store().data(), bytes->store().data() + bytes->get_length());
        return;
    }
    std::string utf8 = PlayerAvmCore::utf8(text);
    body.assign(utf8.begin(), utf8.end());
}

// What the header block decided: nothing to throw (number 0), or the error and its argument.
struct HeaderOutcome {
    int32_t error;
    pondrak::String* argument;
};

// The request's header list as name and value pairs: each URLRequestHeader gives its name and
// value; an empty value of a named header is sent as two double quotes.
[[gnu::noinline]] HeaderOutcome keepHeaderBlock(LoaderRequest& out, URLRequestObject* request,
    pondrak::ScriptObject* headers, pondrak::String* contentType, PlayerAvmCore* core)
{
    // Entries past the first 1000 are left out without an error: of a list of 1200, the last 200
    // are not sent.
    constexpr uint32_t kMostHeaders = 1000;
    std::vector<neturl::RequestHeaderPair> pairs;
    pondrak::ClassClosure* headerClass = core->events().apiClass(api::display::ApiClass::URLRequestHeader);
    // A header value that is not an array, or is null, casts to null here and counts as an empty
    // list.
    auto* list = dynamic_cast<pondrak::ArrayObject*>(headers);
    uint32_t count = list ? std::min(list->get_length(), kMostHeaders) : 0;
    for (uint32_t index = 0; index < count; ++index) {
        pondrak::ScriptObject* header = api::display::objectOfAtom(list->getUintProperty(index));
        // The traits must be exactly those of URLRequestHeader; other objects and instances of
        // subclasses are passed over.
        if (!header || !headerClass || header->traits() != headerClass->instanceTraits())
            continue;
        pondrak::Atom name = pondrak::privateField(header, "name");
        pondrak::Atom value = pondrak::privateField(header, "value");
        // An undefined value drops the entry, while a null one is kept and becomes empty text
        // below.
        if (!isGivenValue(name) || value == pondrak::undefinedAtom)
            continue;
        neturl::RequestHeaderPair pair { PlayerAvmCore::utf8(core->atomToString(name)),
            isGivenValue(value) ? PlayerAvmCore::utf8(core->atomToString(value)) : std::string() };
        if (pair.value.empty() && !pair.name.empty())
            pair.value = "\"\"";
        pairs.push_back(std::move(pair));
    }
    // Application requests ask their own filter, which lets every header through; other code
    // meets the built-in rules.
    neturl::HeaderNameFilter filter;
    if (request->hasHttpCapability()) {
        filter = [request, core](const std::string& name) {
            if (name.empty())
                return false;
            pondrak::String* text = newText(core, name);
            // No method environment is passed, so the filter must manage without one. The lambda
            // holds plain pointers to the request and the core and is only good during this call.
            return pondrak::playerlib::glimt_net_URLRequest_private_shouldFilterHTTPHeader(request, text, nullptr);
        };
    }
    std::string type = contentType ? PlayerAvmCore::utf8(contentType) : std::string();
    neturl::RequestHeaderBlock block = neturl::buildRequestHeaders(type, pairs, filter, true);
    // The error is handed back and not thrown here, so that the vector and strings of this frame
    // are destroyed before readFields throws.
    if (block.refused)
        return { kHeaderRefusedError, newText(core, block.refusedText) };
    // A block of exactly the limit is already too long. The record's fields are written only after
    // both tests, so a failed block leaves them as they were.
    if (block.length() >= neturl::kMaxHeaderBlockBytes)
        return { kHeaderBlockTooLongError, nullptr };
    out.contentType = block.contentTypeGiven ? block.contentType : std::string();
    out.headerText = block.lines;
    return { 0, nullptr };
}

} // namespace

pondrak::ClassClosure* URLRequestClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<URLRequestClass, URLRequestObject>(cvtable);
}

URLRequestObject::URLRequestObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

URLRequestObject::~URLRequestObject()
{
    // m_data is a bare atom slot, not a managed pointer member, so its reference has to be given
    // up by hand.
    pondrak::atomSlotClear(&m_data);
}

PlayerAvmCore* URLRequestObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

pondrak::Toplevel* URLRequestObject::toplevel() const
{
    // Errors are thrown through the toplevel of the code now running, so that they belong to its
    // own error classes; the player's toplevel serves when no code is running.
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core());
    return running ? running : playerCore()->toplevel();
}

void URLRequestObject::begin(bool httpCapability, const URLRequestDefaultValues& defaults)
{
    // Written to the fields directly, not through the setters, because those throw for a request
    // without the capability, and such a request needs the defaults as well.
    m_httpCapability = httpCapability;
    m_method = core()->internConstantStringLatin1("GET");
    m_followRedirects = defaults.followRedirects;
    m_manageCookies = defaults.manageCookies;
    m_authenticate = defaults.authenticate;
    m_useCache = defaults.useCache;
    m_cacheResponse = defaults.cacheResponse;
    m_idleTimeout = defaults.idleTimeout;
    m_userAgent = defaults.userAgent;
}

pondrak::String* URLRequestObject::get_url()
{
    return m_url;
}

void URLRequestObject::set_url(pondrak::String* value)
{
    m_url = value;
}

pondrak::Atom URLRequestObject::get_data()
{
    return m_data;
}

pondrak::String* URLRequestObject::get_method()
{
    return m_method;
}

pondrak::String* URLRequestObject::get_contentType()
{
    return m_contentType;
}

void URLRequestObject::set_contentType(pondrak::String* value)
{
    m_contentType = value;
}

void URLRequestObject::set_data(pondrak::Atom value)
{
    // The slot is a bare atom, so the collector learns of the new reference only through the write
    // barrier; a plain assignment would hide it.
    pondrak::atomWriteBarrier(grumel::collectorOf(this), this, &m_data, value);
}

// Code without the HTTP capability sends GET and POST only, written as these four strings.
void URLRequestObject::setMethod(pondrak::String* value)
{
    if (!value)
        toplevel()->throwNullArgumentError("method");
    value = core()->internString(value);
    bool plain = value->equalsLatin1("GET") || value->equalsLatin1("get") || value->equalsLatin1("POST")
        || value->equalsLatin1("post");
    // With the capability "PUT" is stored as it is; without it "PUT" and even "Get" throw, and the
    // old method stays.
    if (!plain && !m_httpCapability)
        toplevel()->throwArgumentError(pondrak::kInvalidEnumValueError, "method");
    m_method = value;
}

pondrak::Atom URLRequestObject::get_requestHeaders()
{
    return m_requestHeaders ? m_requestHeaders->toAtom() : pondrak::nullObjectAtom;
}

void URLRequestObject::setRequestHeaders(pondrak::Atom value)
{
    // The object is kept whatever its class; only when the header block is built is it tested for
    // being an array. The compiled setter has already taken out the User-Agent entries.
    m_requestHeaders = api::display::objectOfAtom(value);
}

pondrak::String* URLRequestObject::get_digest()
{
    if (!m_digest)
        return nullptr;
    // 32 bytes at two digits each, plus the terminator, make 65. Each step writes its own
    // terminator, which the next one overwrites, so a byte of 10 adds "0A".
    char text[65];
    for (size_t i = 0; i < m_digest->size(); ++i)
        std::snprintf(text + 2 * i, 3, "%02X", (*m_digest)[i]);
    return core()->newStringLatin1(text);
}

// 64 hexadecimal digits, either case, high digit first; null clears the digest.
void URLRequestObject::set_digest(pondrak::String* value)
{
    if (!value) {
        m_digest.reset();
        return;
    }
    // The digits are read into a local array and stored only when all are good, so a bad text
    // leaves the earlier digest in place.
    std::array<uint8_t, 32> digest {};
    bool valid = value->length() == 64;
    // The length was tested first, so both charAt calls stay inside the text; the loop ends at the
    // first bad pair. The pair "fF" gives 15 * 16 + 15 = 255.
    for (int32_t i = 0; valid && i < 64; i += 2) {
        int high = foundation::hexDigitValue(value->charAt(i));
        int low = foundation::hexDigitValue(value->charAt(i + 1));
        valid = high >= 0 && low >= 0;
        digest[size_t(i / 2)] = uint8_t(high * 16 + low);
    }
    if (!valid)
        toplevel()->throwArgumentError(player::kInvalidDigestError);
    m_digest = digest;
}

void URLRequestObject::checkHttpCapability() const
{
    // Goes by what begin recorded, not by who calls now: a request keeps the rights of the code
    // that constructed it when it is passed on.
    if (!m_httpCapability)
        playerCore()->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kApplicationSandboxOnlyError, {});
}

bool URLRequestObject::get_followRedirects()
{
    checkHttpCapability();
    return m_followRedirects;
}

void URLRequestObject::set_followRedirects(bool value)
{
    checkHttpCapability();
    m_followRedirects = value;
}

bool URLRequestObject::get_useCache()
{
    checkHttpCapability();
    return m_useCache;
}

void URLRequestObject::set_useCache(bool value)
{
    checkHttpCapability();
    m_useCache = value;
}

bool URLRequestObject::get_cacheResponse()
{
    checkHttpCapability();
    return m_cacheResponse;
}

void URLRequestObject::set_cacheResponse(bool value)
{
    checkHttpCapability();
    m_cacheResponse = value;
}

bool URLRequestObject::get_manageCookies()
{
    checkHttpCapability();
    return m_manageCookies;
}

void URLRequestObject::set_manageCookies(bool value)
{
    checkHttpCapability();
    m_manageCookies = value;
}

bool URLRequestObject::get_authenticate()
{
    checkHttpCapability();
    return m_authenticate;
}

void URLRequestObject::set_authenticate(bool value)
{
    checkHttpCapability();
    m_authenticate = value;
}

pondrak::String* URLRequestObject::get_userAgent()
{
    checkHttpCapability();
    return m_userAgent;
}

// Null gives the default user agent back.
void URLRequestObject::set_userAgent(pondrak::String* value)
{
    // The check precedes the vector below, since a throw would jump over its destructor.
    checkHttpCapability();
    if (!value) {
        std::vector<std::string> languages = platformPreferredLanguages();
        // This is the player's own default for the first preferred language ("en" when there is
        // none), not an agent set on URLRequestDefaults.
        value = newText(core(), defaultUserAgent(languages.empty() ? std::string("en") : languages.front()));
    }
    m_userAgent = value;
}

double URLRequestObject::get_idleTimeout()
{
    checkHttpCapability();
    return m_idleTimeout;
}

void URLRequestObject::_SetIdleTimeout(double value)
{
    checkHttpCapability();
    // No range test here: the compiled setter has already refused negative times.
    m_idleTimeout = value;
}

void URLRequestObject::readLoadingURL(std::string& out)
{
    // A null URL is an error even while a redirected URL is in force.
    if (!m_url)
        toplevel()->throwNullArgumentError("url");
    pondrak::String* query = nullptr;
    // With GET the data travels in the URL, and readFields sends no body for that method, so it
    // does not go out twice. The conversion may run script and throw, so it is done before any C++
    // string is made.
    if (!pondrak::isNullOrUndefined(m_data) && isGetMethod(m_method))
        query = core()->atomToString(m_data);
    keepLoadingURL(out, m_urlOverride, m_url, query);
}

void URLRequestObject::readFields(LoaderRequest& out)
{
    PlayerAvmCore* player = playerCore();
    // Starts from an empty record, so nothing of an earlier load remains in it.
    out = LoaderRequest {};
    // The two plain methods go out in capitals whichever way they were written.
    out.method = m_method ? PlayerAvmCore::utf8(m_method) : std::string("GET");
    if (isGetMethod(m_method) || isPostMethod(m_method))
        out.method = isGetMethod(m_method) ? "GET" : "POST";
    // With the capability every method but GET carries its data as a body, for example PUT;
    // without it only POST does.
    bool sendsBody = m_httpCapability ? !isGetMethod(m_method) : isPostMethod(m_method);
    if (!pondrak::isNullOrUndefined(m_data) && sendsBody) {
        auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(m_data));
        keepBody(out.body, bytes, bytes ? nullptr : core()->atomToString(m_data));
    }
    HeaderOutcome headers = keepHeaderBlock(out, this, m_requestHeaders, m_contentType, player);
    // Only the refused header has a text to put into its message; the other error is thrown by
    // number alone.
    if (headers.error == kHeaderRefusedError)
        toplevel()->throwArgumentError(kHeaderRefusedError, headers.argument);
    if (headers.error)
        toplevel()->throwArgumentError(headers.error);
    URLRequestOptions& options = out.options;
    // Read from the fields and not through the getters, which would throw for a request without
    // the capability. The login is not filled in here; findLogin does that.
    options.followRedirects = m_followRedirects;
    options.manageCookies = m_manageCookies;
    options.useCache = m_useCache;
    options.cacheResponse = m_cacheResponse;
    options.authenticate = m_authenticate;
    options.idleTimeout = m_idleTimeout;
    if (m_userAgent)
        options.userAgent = PlayerAvmCore::utf8(m_userAgent);
}

namespace {

// The login stored for the host and port ("host:port"), else for ports 80 and 443 for the host
// alone; read in a frame of its own (the store's entries are plain objects: nothing runs).
[[gnu::noinline]] void keepLogin(URLRequestOptions& out, PlayerAvmCore* core, pondrak::ScriptObject* store)
{
    neturl::UrlResolution target(out.userName);
    // userName brought the URL in. It is cleared as soon as that is parsed, so that no early
    // return leaves a URL standing as the user's name.
    out.userName.clear();
    if (target.host.empty())
        return;
    pondrak::Toplevel* toplevel = core->toplevel();
    auto entryNamed = [&](const std::string& key) {
        pondrak::String* name = core->internString(newText(core, key));
        return api::display::objectOfAtom(toplevel->getPublicProperty(store->toAtom(), name));
    };
    int32_t port = target.connectPort();
    pondrak::ScriptObject* entry = entryNamed(target.host + ":" + std::to_string(port));
    // An entry for the exact port goes before one for the bare host. A target on port 8443 is
    // served only by "host:8443", never by "host".
    if (!entry && (port == 80 || port == 443))
        entry = entryNamed(target.host);
    if (!entry)
        return;
    pondrak::Atom user = toplevel->getPublicProperty(entry->toAtom(), core->internConstantStringLatin1("user"));
    pondrak::Atom password = toplevel->getPublicProperty(entry->toAtom(), core->internConstantStringLatin1("pw"));
    // An entry without a user name gives no login at all, and its password is not read.
    if (pondrak::atomKind(user) != pondrak::kStringType || user == pondrak::nullStringAtom)
        return;
    out.userName = PlayerAvmCore::utf8(core->atomToString(user));
    if (pondrak::atomKind(password) == pondrak::kStringType && password != pondrak::nullStringAtom)
        out.password = PlayerAvmCore::utf8(core->atomToString(password));
}

} // namespace

void findLogin(PlayerAvmCore& core, const std::string& url, URLRequestOptions& out)
{
    // Cleared before anything can return, so a missing store or entry leaves both empty and not
    // with the values of an earlier lookup.
    out.userName.clear();
    out.password.clear();
    pondrak::ScriptObject* store = core.loginCredentialsStore();
    if (!store)
        return;
    // The URL travels in the record's own field, so that no text lives on this frame.
    out.userName = url;
    keepLogin(out, &core, store);
}

namespace {

bool startsWithHttp(const std::string& url)
{
    size_t start = url.find_first_not_of(" \t\r\n");
    return start != std::string::npos && strncasecmp(url.c_str() + start, "http://", 7) == 0;
}

// The URL of a request moved to where another load was redirected: with whole, this request's
// file name in the redirected folder; otherwise this request's path on the redirected server
// (in this request's scheme when only one of the two is plain http). Made in a frame of its own.
[[gnu::noinline]] void keepRedirectedURL(std::string& out, PlayerAvmCore* core, const std::string& source, bool whole)
{
    SecurityContext* caller = core->callerSecurityContext();
    std::string redirected = core->resolveLoadURL(source, caller ? caller->url() : std::string());
    // out holds this request's URL on entry and receives the result, so the old text is copied
    // before it is overwritten.
    std::string loading = out;
    if (whole) {
        // The search for the last slash starts at the query or fragment, so a slash inside either
        // does not count. Redirected to "a/b/c.swf?x=/y", the folder is "a/b", and a request for
        // "p/q.swf" becomes "a/b/q.swf".
        size_t end = redirected.find_first_of("?#");
        size_t slash = redirected.rfind('/', end == std::string::npos ? std::string::npos : end);
        size_t own = loading.rfind('/');
        out = redirected.substr(0, slash == std::string::npos ? 0 : slash)
            + (own == std::string::npos ? "/" + loading : loading.substr(own));
        return;
    }
    neturl::UrlResolution root;
    // When no server root can be made from the redirected URL, the whole of it stands in for the
    // server.
    std::string server = neturl::getServerRootURL(neturl::UrlResolution(redirected), root) ? root.url : redirected;
    if (startsWithHttp(loading) != startsWithHttp(redirected)) {
        size_t scheme = server.find("://");
        // The text after "://" is kept and only the scheme is replaced: plain http when this
        // request uses it, https for any other.
        server = std::string(startsWithHttp(loading) ? "http://" : "https://")
            + (scheme == std::string::npos ? server : server.substr(scheme + 3));
    }
    if (!server.empty() && server.back() == '/')
        server.pop_back();
    out = server + neturl::UrlResolution(loading).path;
}

} // namespace

// Loads of this request go where the source's last load was redirected; a null source goes back
// to the request's own URL.
void URLRequestObject::useRedirectedURL(URLRequestObject* source, bool wholeURL, pondrak::Atom pattern, pondrak::String* replace)
{
    if (!m_url)
        toplevel()->throwNullArgumentError("url");
    if (!source) {
        m_urlOverride.clear();
        return;
    }
    // The source must have been redirected by a load already; before that there is nothing to take
    // over.
    if (source->m_redirectedURL.empty())
        playerCore()->throwFormattedError(pondrak::BuiltinClassId::Error, kIncorrectSequenceError, {});
    // The texts live in this object's fields while the script-visible steps run.
    std::string& made = m_urlOverride;
    readLoadingURL(made);
    keepRedirectedURL(made, playerCore(), source->m_redirectedURL, wholeURL);
    // The replacement needs both the pattern and the new text; with either missing, the redirected
    // URL stands as made.
    if (pondrak::isNullOrUndefined(pattern) || !replace)
        return;
    pondrak::String* text = newText(core(), made);
    // Script's own String replace is called, so the pattern may be a regular expression as well as
    // text.
    pondrak::Atom replaceMethod = toplevel()->getPublicProperty(text->toAtom(), core()->internConstantStringLatin1("replace"));
    // The first element is the receiver, so the call passes a count of 2 for three elements.
    // Should the call throw, m_urlOverride keeps the redirected URL without the replacement.
    pondrak::Atom argv[] = { text->toAtom(), pattern, replace->toAtom() };
    pondrak::String* replaced = core()->atomToString(toplevel()->callFunction(replaceMethod, 2, argv));
    m_urlOverride = PlayerAvmCore::utf8(replaced);
}

std::string defaultUserAgent(const std::string& language)
{
    // Only the language varies. The initializer of URLRequestDefaults and set_userAgent both take
    // their text from here, so the two defaults agree for the same language.
    return "Mozilla/5.0 (iOS; U; " + language + ") AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaQOR/33.1";
}

} // namespace player
