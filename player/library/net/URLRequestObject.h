#pragma once

#include "gc/GC.h"
#include "player/core/URLStreamForward.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/core/String.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pondrak {
class Toplevel;
}

namespace player {

class PlayerAvmCore;
struct LoaderRequest;

// What URLRequestDefaults gives a new request.
struct URLRequestDefaultValues {
    bool followRedirects { true };
    bool manageCookies { true };
    bool authenticate { true };
    bool useCache { true };
    bool cacheResponse { true };
    double idleTimeout { 0 };
    pondrak::String* userAgent { nullptr };
};

// The values URLRequestDefaults holds now; those a new request starts with, and those of the
// loads that have no request of their own (a net stream playing a URL).
URLRequestDefaultValues urlRequestDefaults(PlayerAvmCore& core);

class URLRequestClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of URLRequest: what a load asks for, the HTTP options copied from
// URLRequestDefaults when the request is made, and the URL the last load of it ended at.
// Application code (the HTTP capability, fixed at construction) may use any method token and
// change the options; other code may use GET and POST only and reads no option.
class URLRequestObject : public pondrak::PlainObject {
public:
    URLRequestObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~URLRequestObject() override;

    // The constructor's start: the method "GET", the defaults, and whether the creating code has
    // the HTTP capability.
    void begin(bool httpCapability, const URLRequestDefaultValues& defaults);

    // Natives.
    pondrak::String* get_url();
    void set_url(pondrak::String* value);
    pondrak::Atom get_data();
    void set_data(pondrak::Atom value);
    pondrak::String* get_method();
    void setMethod(pondrak::String* value);
    pondrak::String* get_contentType();
    void set_contentType(pondrak::String* value);
    pondrak::Atom get_requestHeaders();
    void setRequestHeaders(pondrak::Atom value);
    pondrak::String* get_digest();
    void set_digest(pondrak::String* value);
    bool get_followRedirects();
    void set_followRedirects(bool value);
    bool get_useCache();
    void set_useCache(bool value);
    bool get_cacheResponse();
    void set_cacheResponse(bool value);
    bool get_manageCookies();
    void set_manageCookies(bool value);
    bool get_authenticate();
    void set_authenticate(bool value);
    pondrak::String* get_userAgent();
    void set_userAgent(pondrak::String* value);
    double get_idleTimeout();
    void _SetIdleTimeout(double value);
    void useRedirectedURL(URLRequestObject* source, bool wholeURL, pondrak::Atom pattern, pondrak::String* replace);

    // What the loading natives read. Each may run script code (a data object's toString) or
    // throw: the texts go into the caller's record, which must not live on a frame a script
    // error unwinds.
    // The URL the request loads: urlOverride or url (TypeError 2007 naming "url" when it has
    // none), with the string form of data appended for a "GET" or "get" request, after a "?"
    // only when the URL has none.
    void readLoadingURL(std::string& out);
    // The method, the body (only for POST unless the request has the HTTP capability), the
    // content type and header lines after the rules of what content may send (ArgumentError
    // 2096 for a refused header, 2145 for a block of 8192 bytes or more), and the HTTP options.
    void readFields(LoaderRequest& out);
    bool hasDigest() const { return m_digest.has_value(); }
    const std::optional<std::array<uint8_t, 32>>& digest() const { return m_digest; }
    bool hasHttpCapability() const { return m_httpCapability; }
    // Written by a load when it reports its HTTP status: the URL that answered.
    void setRedirectedURL(const std::string& url) { m_redirectedURL = url; }
    const std::string& redirectedURL() const { return m_redirectedURL; }

private:
    PlayerAvmCore* playerCore() const;
    // The running code's toplevel, which errors are thrown through; the core's own when no
    // code runs.
    pondrak::Toplevel* toplevel() const;
    // SecurityError 3205 unless the request has the HTTP capability.
    void checkHttpCapability() const;

    grumel::GCMember<pondrak::String> m_url;
    pondrak::Atom m_data { pondrak::nullObjectAtom };
    grumel::GCMember<pondrak::String> m_contentType;
    grumel::GCMember<pondrak::ScriptObject> m_requestHeaders;
    grumel::GCMember<pondrak::String> m_method;
    grumel::GCMember<pondrak::String> m_userAgent;
    std::optional<std::array<uint8_t, 32>> m_digest;
    std::string m_redirectedURL;
    std::string m_urlOverride;
    bool m_followRedirects { true };
    bool m_useCache { true };
    bool m_cacheResponse { true };
    bool m_manageCookies { true };
    bool m_authenticate { true };
    bool m_httpCapability { false };
    double m_idleTimeout { 0 };
};

// The login the store of URLRequestDefaults.setLoginCredentialsForHost keeps for the URL's host
// and port (for ports 80 and 443 also one stored for the host alone); empty when none.
void findLogin(PlayerAvmCore& core, const std::string& url, URLRequestOptions& out);

// The default user agent: the one every request sends unless a script sets another, naming the
// system's first language.
std::string defaultUserAgent(const std::string& language);

} // namespace player
