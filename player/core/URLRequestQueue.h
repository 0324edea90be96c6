#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

// The loader object of a legacy movie-clip loader; its listener hears "onLoadError" when the
// request is refused. It goes with the request.
class URLLoaderRecord {
public:
    virtual ~URLLoaderRecord() = default;
    virtual uintptr_t listener() const = 0;
};

// A load that legacy script asked for (getURL, loadMovie, loadVariables, XML and LoadVars
// sends, clip loaders, asfunction calls), waiting for the next frame's URL step.
struct URLRequest {
    static constexpr int32_t kPermissionCheckFlag = 0x80;
    static constexpr int32_t kLoadIntoTargetFlags = 0x60;
    static constexpr int32_t kVariablesFlags = 0x7884;
    // A load into a target even without a target value.
    static constexpr int32_t kLoadIntoTargetFlagsWithoutClip = 0x20;

    std::string url;
    // A window name or target path ("_level1", a clip path, "_blank"...).
    std::string target;
    std::string postData;
    std::string headers;
    int32_t flags { 0 };
    // Legacy handles: the object the result goes to, and the object whose script asked.
    uintptr_t targetObject { 0 };
    uintptr_t caller { 0 };
    std::unique_ptr<URLLoaderRecord> loaderRecord;
    // Security contexts: the requester's, and the one the target check uses when set (0: none).
    int32_t requesterContext { 0 };
    int32_t targetCheckContext { 0 };
    std::string requesterURL;
    // The content version of the requesting movie, and whether it runs in the local-with-file
    // sandbox (its windows get names of their own).
    int32_t requesterVersion { 10 };
    bool requesterLocalWithFile { false };
    bool allowAsfunction { false };
    bool userAction { false };
};

// What processing a request asks of the legacy engine, the security rules and the loader.
class URLRequestHost {
public:
    virtual ~URLRequestHost() = default;
    virtual bool isQuitting() const { return false; }
    virtual int contentVersion() const { return 10; }
    // Whether the requester's context forbids asfunction calls.
    virtual bool forbidsAsfunction(int32_t context) const
    {
        (void)context;
        return false;
    }
    // Calls the legacy method on the caller's clip (nothing for a caller that is no clip),
    // with the argument when given, inside the caller's security context and, for a user
    // action, with the user-action depth raised; true when script ran.
    virtual bool callLegacyMethod(
        uintptr_t caller, const std::string& method, const std::string* argument, bool userAction)
        = 0;
    virtual void endScriptCall() { }
    // The security context of the target object, or of the level or clip the target names;
    // 0 when there is none.
    virtual int32_t targetContext(const URLRequest& request) = 0;
    virtual std::string resolveURL(const URLRequest& request) { return request.url; }
    // 1 allows the load of the kind (1 variables into a target, 2 a movie into a target,
    // 5 any other); anything else refuses it.
    virtual int checkLoadURL(const std::string& resolvedURL, int32_t requesterContext, int kind) = 0;
    // False for a multipart body with a part that carries a file name.
    virtual bool checkMultipartBody(const std::string& contentType, const std::string& body) = 0;
    virtual void reportSecurityViolation(const std::string& requesterURL, const std::string& url) = 0;
    // Hands the request to a URL permission check of the target context, which owns it from now
    // on and continues the load once decided.
    virtual void requestURLPermission(
        std::unique_ptr<URLRequest> request, const std::string& resolvedURL, int32_t targetContext)
        = 0;
    virtual void performURLRequest(
        const URLRequest& request, const std::string& resolvedURL, bool permissionChecked, int32_t context)
        = 0;
    // Refusals: XML and LoadVars targets get "onData" with undefined; clip loaders get
    // "onLoadError" with the target clip (by the target path), "IllegalRequest" and 0.
    virtual bool isDataObject(uintptr_t targetObject) const = 0;
    virtual void sendUndefinedData(uintptr_t targetObject) = 0;
    virtual void broadcastLoadError(uintptr_t listener, const std::string& targetPath) = 0;
    // The platform's navigateToURL.
    virtual void navigateToURL(const URLRequest& request) { (void)request; }
    // Whether a window name names a clip of the requester's display list (a load into it).
    virtual bool namesClip(const std::string& window) const
    {
        (void)window;
        return false;
    }
    // A random number of the globals, for the names of generated windows.
    virtual uint32_t randomNumber();
};

// The legacy URL requests of a player, processed in order once per frame; shutdown and quitting
// drop them without loading anything.
class URLRequestQueue {
public:
    explicit URLRequestQueue(URLRequestHost& host)
        : m_host(host)
    {
    }

    // Header text of 8192 bytes or more refuses a request (false: it is let go of). A request
    // for the target object a queued one is for (content of version 8 and later, or the data
    // loads' flags 2048, 4096 and 0x4000), or for the window a queued one is for (version 9 and
    // later, or the flags 64), takes that one's place; any other joins the end.
    static constexpr size_t kMaxHeaderText = 8192;
    bool enqueue(std::unique_ptr<URLRequest> request);
    // The window a local-with-file movie's navigation goes to: "_blank" and the names of the
    // requester's own window stand; any other name becomes "_glimt" and eight hexadecimal digits
    // of a random number (its lowest byte first), the same for the same name.
    std::string windowNameFor(const URLRequest& request);
    void process(bool flush);
    size_t size() const { return m_requests.size(); }
    URLRequestHost& host() const { return m_host; }
    // Builds a request for the platform's navigation and hands it over at once.
    void navigateWithRequest(const std::string& url, const std::string& target, const std::string& postData,
        const std::string& headers, int32_t requesterContext, bool userAction);

    // "asfunction:" after optional blanks, in any letter case: the rest of the URL; nothing else.
    static bool asfunctionCall(const std::string& url, std::string* rest);
    // The value of a header of the header text ("Name: value" lines, names in any letter case).
    static bool headerValue(const std::string& headers, const char* name, std::string* value);

private:
    void processOne(std::unique_ptr<URLRequest> request);
    void callAsfunction(const URLRequest& request, const std::string& call);
    void refuse(URLRequest& request);

    URLRequestHost& m_host;
    std::vector<std::unique_ptr<URLRequest>> m_requests;
    std::vector<std::pair<std::string, std::string>> m_generatedWindows;
};

} // namespace player
