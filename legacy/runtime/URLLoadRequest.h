#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace legacy {

class ScriptObject;
class URLLoadEvents;

// A request of the legacy LoadVars and XML transport, or of a MovieClipLoader, for the player's
// request queue.
struct URLLoadRequest {
    enum class Method : uint8_t { Get = 1, Post = 2 };
    // Kind bits: the answer is loaded (0x40), into the target object (0x80).
    static constexpr uint32_t kLoadsAnswer = 0x40;
    static constexpr uint32_t kIntoTarget = 0x80;
    // A Sound's load (the target is the Sound object), and one that plays as it streams in.
    static constexpr uint32_t kSoundLoad = 0x1100;
    static constexpr uint32_t kStreamingSoundLoad = 0x1900;
    bool isSoundLoad() const { return (kind & kSoundLoad) == kSoundLoad; }
    // A remoting batch's call to an HTTP gateway: the answer goes to the request's own events.
    static constexpr uint32_t kRemoting = 0x282;

    std::string url;
    Method method { Method::Get };
    uint32_t kind { 0 };
    // The window a sent page opens in (a send without loading).
    std::string window;
    std::string body;
    // The body's content type when the object gave one, else empty (the queue's default).
    std::string contentType;
    // The headers a script added (addRequestHeader), names and values as it gave them, in order;
    // the player's URL layer decides which of them may go.
    std::vector<std::pair<std::string, std::string>> headers;
    // The object the answer is delivered to (onData, onHTTPStatus), or null; the queue keeps its
    // own counted reference while it holds the request.
    ScriptObject* target { nullptr };
    // A clip load: the MovieClipLoader whose listeners hear of it (counted by the queue like the
    // target), the clip's dotted path and its level (-1 when the target is no level).
    ScriptObject* loader { nullptr };
    std::string clipPath;
    int32_t level { -1 };
    // The answer is content to show (a text field's image): the sandbox checks the URL as it
    // checks a clip's movie.
    bool contentLoad { false };
    // The target's server must allow the load first (a MovieClipLoader's, a Sound's or a field
    // image's checkPolicyFile).
    bool checkPolicyFile { false };
    // A Sound's load: the id of the loaded sound its data goes to.
    int32_t loadedSound { -1 };
    // Hears the load in place of a target object (a remoting batch's answer).
    std::shared_ptr<URLLoadEvents> answer;
};

} // namespace legacy
