/*
 * Drives a URL request queue against a fake host that writes the calls it receives into a log of
 * strings, so most tests compare that log with an expected list, order included. A request is
 * built by a helper, adjusted, moved into the queue and handled when the queue is processed. The
 * fake's answers hang on fixed values (context 13, object 9, the text "evil"), and tests choose
 * their requests to hit or miss them. The last test needs neither host nor queue, since it calls
 * static parsing helpers directly.
 */
#include "player/core/URLRequestQueue.h"

#include <gtest/gtest.h>

#include <map>

namespace player::testing {
namespace {

// Adds one to the test's counter on destruction, which shows when the queue lets go of a record.
// The counter is held by reference, so it must outlive the record. The listener value 42 is what
// appears in the expected "onLoadError 42 /holder".
class FakeLoaderRecord : public URLLoaderRecord {
public:
    explicit FakeLoaderRecord(int& deleted)
        : m_deleted(deleted)
    {
    }
    ~FakeLoaderRecord() override { ++m_deleted; }
    uintptr_t listener() const override { return 42; }

private:
    int& m_deleted;
};

// Records every call the queue makes; the security answers are the test's.
class FakeRequestHost : public URLRequestHost {
public:
    bool isQuitting() const override { return quitting; }
    bool forbidsAsfunction(int32_t context) const override { return context == 13; }
    bool callLegacyMethod(uintptr_t caller, const std::string& method, const std::string* argument, bool) override
    {
        // A null argument leaves out the parentheses, while an empty one would log " ()". The log
        // thus tells "no comma in the URL" from "nothing after the comma".
        log.push_back("call " + std::to_string(caller) + " " + method + (argument ? " (" + *argument + ")" : ""));
        return true;
    }
    void endScriptCall() override { log.push_back("end"); }
    // A request with a target object gets context 5. Without one the answer is 0, and the expected
    // logs then show the requester's own context, 1, in the load.
    int32_t targetContext(const URLRequest& request) override { return request.targetObject ? 5 : 0; }
    int checkLoadURL(const std::string& url, int32_t, int kind) override
    {
        log.push_back("check " + url + " kind " + std::to_string(kind));
        // Matches "evil" anywhere in the URL. The kind is logged but has no influence on the
        // answer.
        return url.find("evil") == std::string::npos ? 1 : 0;
    }
    bool checkMultipartBody(const std::string& type, const std::string& body) override
    {
        // Refuses only when both the type mentions multipart and the body holds "filename=".
        // Either one alone passes.
        return type.find("multipart") == std::string::npos || body.find("filename=") == std::string::npos;
    }
    void reportSecurityViolation(const std::string&, const std::string& url) override
    {
        log.push_back("violation " + url);
    }
    void requestURLPermission(std::unique_ptr<URLRequest> request, const std::string& url, int32_t context) override
    {
        log.push_back("permission " + url + " " + std::to_string(context));
        // Takes ownership, so the request outlives its place in the queue and a test can count it
        // here while the queue is empty.
        owned.push_back(std::move(request));
    }
    void performURLRequest(const URLRequest&, const std::string& url, bool checked, int32_t context) override
    {
        log.push_back("load " + url + (checked ? " checked " : " ") + std::to_string(context));
    }
    bool isDataObject(uintptr_t object) const override { return object == 9; }
    void sendUndefinedData(uintptr_t object) override { log.push_back("onData " + std::to_string(object)); }
    void broadcastLoadError(uintptr_t listener, const std::string& path) override
    {
        log.push_back("onLoadError " + std::to_string(listener) + " " + path);
    }

    bool quitting { false };
    std::vector<std::string> log;
    std::vector<std::unique_ptr<URLRequest>> owned;
};

// The defaults explain numbers in the expected logs: caller 3 gives "call 3", and requester
// context 1 ends the load lines of requests without a target object.
std::unique_ptr<URLRequest> request(const char* url, const char* target = "", int32_t flags = 0)
{
    auto made = std::make_unique<URLRequest>();
    made->url = url;
    made->target = target;
    made->flags = flags;
    made->caller = 3;
    made->allowAsfunction = true;
    made->requesterContext = 1;
    return made;
}

// asfunction URLs call the caller's method (with the text after the comma as its argument);
// loads are checked by kind and performed; refusals give "onData" to data objects and
// "onLoadError" to clip loaders.
TEST(PlayerURLRequestQueue, RequestsAreCheckedAndProcessedInOrder)
{
    FakeRequestHost host;
    URLRequestQueue queue(host);
    int deleted = 0;
    queue.enqueue(request("asfunction:greet,hello world"));
    queue.enqueue(request("  ASFUNCTION:reset"));
    auto forbidden = request("asfunction:nope");
    // Context 13 is the one the fake forbids, so this request leaves no trace in the log, not even
    // an "end".
    forbidden->requesterContext = 13;
    queue.enqueue(std::move(forbidden));
    // The next three differ in target and flags, and the check is expected with kind 5 for
    // "_blank", 2 for "_level2" and 1 for "_level0" with flag 0x4.
    queue.enqueue(request("http://a/page", "_blank"));
    queue.enqueue(request("http://a/movie", "_level2"));
    queue.enqueue(request("http://a/vars", "_level0", 0x4));
    auto data = request("http://evil/data");
    data->targetObject = 9;
    queue.enqueue(std::move(data));
    auto loader = request("http://evil/clip", "/holder");
    loader->loaderRecord = std::make_unique<FakeLoaderRecord>(deleted);
    queue.enqueue(std::move(loader));
    // With flag 0x80 and a target object, an accepted check leads to a permission request instead
    // of a load. The context is 5, the target's.
    auto checked = request("http://a/checked", "", 0x80);
    checked->targetObject = 4;
    queue.enqueue(std::move(checked));
    queue.process(false);
    EXPECT_EQ(host.log,
        (std::vector<std::string> { "call 3 greet (hello world)", "end", "call 3 reset", "end",
            "check http://a/page kind 5", "load http://a/page 1", "check http://a/movie kind 2",
            "load http://a/movie 1", "check http://a/vars kind 1", "load http://a/vars 1",
            "check http://evil/data kind 2", "onData 9", "check http://evil/clip kind 5", "onLoadError 42 /holder",
            "check http://a/checked kind 1", "permission http://a/checked 5" }));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(host.owned.size(), 1u);
    EXPECT_EQ(queue.size(), 0u);
}

// A request for the window (from version 9, or with the flags 64) or the target object (from
// version 8) of a queued one takes its place; header text of 8192 bytes or more is refused.
TEST(PlayerURLRequestQueue, LaterRequestsForTheSameWindowOrObjectReplaceQueuedOnes)
{
    struct Case {
        int32_t version;
        int32_t flags;
        std::vector<std::string> loaded;
    };
    // Traced for version 9: "second" takes the slot of "first", so it loads before "other". In
    // version 8 with no flags the window requests all stay in arrival order, but vars2 still
    // replaces vars1. Version 7 replaces neither.
    const Case cases[] = {
        { 9, 0, { "load http://a/second 1", "load http://a/other 1", "load http://a/vars2 5" } },
        { 8, 0, { "load http://a/first 1", "load http://a/other 1", "load http://a/second 1", "load http://a/vars2 5" } },
        { 8, 64, { "load http://a/second 1", "load http://a/other 1", "load http://a/vars2 5" } },
        { 7, 0,
            { "load http://a/first 1", "load http://a/other 1", "load http://a/second 1", "load http://a/vars1 5",
                "load http://a/vars2 5" } },
    };
    for (const Case& c : cases) {
        FakeRequestHost host;
        URLRequestQueue queue(host);
        for (const char* url : { "http://a/first", "http://a/other", "http://a/second" }) {
            // "other" goes to a different window and sits between the two requests for "main", so
            // the result shows whether a replacement keeps the old position or moves to the end.
            auto page = request(url, std::string(url) == "http://a/other" ? "side" : "main", c.flags);
            page->requesterVersion = c.version;
            EXPECT_TRUE(queue.enqueue(std::move(page)));
        }
        for (const char* url : { "http://a/vars1", "http://a/vars2" }) {
            auto vars = request(url, "", 0x4);
            vars->targetObject = 7;
            vars->requesterVersion = c.version;
            queue.enqueue(std::move(vars));
        }
        queue.process(false);
        std::vector<std::string> loaded;
        for (const std::string& line : host.log) {
            // Matches "load" at position 0 only, which drops the "check" lines.
            if (line.rfind("load", 0) == 0)
                loaded.push_back(line);
        }
        EXPECT_EQ(loaded, c.loaded) << "version " << c.version << " flags " << c.flags;
    }

    FakeRequestHost host;
    URLRequestQueue queue(host);
    auto fits = request("http://a/headers");
    fits->headers = std::string(8191, 'h');
    EXPECT_TRUE(queue.enqueue(std::move(fits)));
    auto tooLong = request("http://a/headers");
    tooLong->headers = std::string(8192, 'h');
    EXPECT_FALSE(queue.enqueue(std::move(tooLong)));
    EXPECT_EQ(queue.size(), 1u);
}

// A local-with-file movie's navigation of a named window goes to a window named "_glimt" and the
// eight hexadecimal digits of a random number, lowest byte first, the same one for the same
// name; "_blank" and the movie's own window stand, and so do other movies' names.
TEST(PlayerURLRequestQueue, LocalMoviesNavigateWindowsOfGeneratedNames)
{
    // Logs the target as it stands when the load is performed, so a generated window name becomes
    // visible.
    struct NamingHost : FakeRequestHost {
        uint32_t randomNumber() override { return next++; }
        void performURLRequest(const URLRequest& request, const std::string& url, bool, int32_t) override
        {
            log.push_back(url + " in " + request.target);
        }
        // 0x12345678 written lowest byte first gives 78563412. The next number drawn, 0x12345679,
        // gives 79563412 for "other", which also proves that the second "content" drew no number
        // of its own.
        uint32_t next { 0x12345678 };
    } host;
    URLRequestQueue queue(host);
    struct Page {
        const char* window;
        bool local;
    };
    const Page pages[] = { { "content", true }, { "_blank", true }, { "_self", true }, { "content", true }, { "other", true },
        { "content", false } };
    for (const Page& p : pages) {
        auto page = request("http://a/page", p.window);
        page->requesterLocalWithFile = p.local;
        page->requesterVersion = 8;
        queue.enqueue(std::move(page));
        // Processing after each request shows that a generated name is remembered from one run to
        // the next.
        queue.process(false);
    }
    std::vector<std::string> opened;
    for (const std::string& line : host.log) {
        if (line.find(" in ") != std::string::npos)
            opened.push_back(line);
    }
    EXPECT_EQ(opened,
        (std::vector<std::string> { "http://a/page in _glimt78563412", "http://a/page in _blank", "http://a/page in _self",
            "http://a/page in _glimt78563412", "http://a/page in _glimt79563412", "http://a/page in content" }));
}

// A multipart post with a file part is refused and reported outside a user action, and goes
// through inside one.
TEST(PlayerURLRequestQueue, AFilePartNeedsAUserAction)
{
    FakeRequestHost host;
    URLRequestQueue queue(host);
    for (bool userAction : { false, true }) {
        auto post = request("http://a/upload");
        // The lower-case name in second place makes the lookup ignore case and pass over another
        // header. If the type were not found, the fake would accept the body and no violation
        // would be logged.
        post->headers = "Accept: */*\r\ncontent-type: multipart/form-data; boundary=x\r\n";
        post->postData = "--x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\nhi\r\n--x--";
        post->userAction = userAction;
        queue.enqueue(std::move(post));
    }
    queue.process(false);
    // The URL check comes before the body check, so the refused post logs a "check" line too.
    EXPECT_EQ(host.log,
        (std::vector<std::string> { "check http://a/upload kind 5", "violation http://a/upload",
            "check http://a/upload kind 5", "load http://a/upload 1" }));
}

// Shutdown flushes and quitting drops every request without a callback; loader records go.
TEST(PlayerURLRequestQueue, FlushAndQuittingDropRequests)
{
    FakeRequestHost host;
    URLRequestQueue queue(host);
    int deleted = 0;
    auto loader = request("http://a/clip", "/holder");
    loader->loaderRecord = std::make_unique<FakeLoaderRecord>(deleted);
    queue.enqueue(std::move(loader));
    // Passing true flushes: the record is destroyed, yet no "onLoadError" is logged for its
    // listener.
    queue.process(true);
    host.quitting = true;
    queue.enqueue(request("asfunction:greet"));
    queue.process(false);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(queue.size(), 0u);
}

// Both helpers ignore case and skip blanks, before the header value in one and before the prefix
// in the other. The value ends at the line break.
TEST(PlayerURLRequestQueue, HeaderValuesAndAsfunctionPrefixes)
{
    std::string value;
    EXPECT_TRUE(URLRequestQueue::headerValue("A: 1\r\nContent-TYPE:  text/plain\r\n", "Content-Type", &value));
    EXPECT_EQ(value, "text/plain");
    // The first name merely ends with the wanted one and the second is one letter short, so a
    // header name has to match whole.
    EXPECT_FALSE(URLRequestQueue::headerValue("X-Content-Type: a\nContent-Typ: b", "Content-Type", &value));
    EXPECT_FALSE(URLRequestQueue::headerValue("", "Content-Type", &value));
    std::string rest;
    EXPECT_TRUE(URLRequestQueue::asfunctionCall("\tAsFunction:f,x", &rest));
    EXPECT_EQ(rest, "f,x");
    // Without the colon it is no call, and in the next check the prefix counts only at the start
    // of the URL.
    EXPECT_FALSE(URLRequestQueue::asfunctionCall("asfunction", &rest));
    EXPECT_FALSE(URLRequestQueue::asfunctionCall("http://asfunction:f", &rest));
}

} // namespace
} // namespace player::testing
