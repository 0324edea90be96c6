#pragma once

#include "player/security/SecurityForward.h"

#include "gc/GCRoot.h"
#include "movie/PlayerInterfaces.h"
#include "net/url/security/URLPermission.h"
#include "player/core/PlayerURLStreamSource.h"
#include "player/script/URLPermissions.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace api::display {
enum class ApiClass : uint32_t;
}

namespace glimt::bitmap {
class BitmapDecodeJob;
class BitmapDecodeWorker;
}

namespace movie {
class ScriptPlayer;
class SObject;
}

namespace pondrak {
class DomainEnv;
class Toplevel;
class ScriptObject;
class String;
class Toplevel;
}

namespace player {

class PlayerAvmCore;

// What one LoaderInfo describes: a main movie (made by the player on first use, no loader)
// or the content of a Loader (made by its constructor, filled when the content initialises).
struct LoaderInfoRecord {
    pondrak::ScriptObject* loaderInfo { nullptr };
    pondrak::ScriptObject* uncaughtErrorEvents { nullptr };
    pondrak::ScriptObject* sharedEvents { nullptr };
    // The Loader whose content this describes; null for a main movie.
    pondrak::ScriptObject* loader { nullptr };
    const movie::ScriptPlayer* movie { nullptr };
    // The loading side: the context of the code that started the load; null for a main movie.
    SecurityContext* loaderContext { nullptr };
    pondrak::ScriptObject* applicationDomain { nullptr };
    pondrak::ScriptObject* parameters { nullptr };
    pondrak::ScriptObject* bytes { nullptr };
    std::string url;
    std::string loaderURL;
    std::string contentType;
    bool ready { false };
    bool isMovie { false };
    double width { 0 };
    double height { 0 };
    uint32_t zktVersion { 0 };
    uint32_t scriptVersion { 0 };
    double frameRate { 0 };
    int32_t bytesLoaded { 0 };
    int32_t bytesTotal { 0 };
    // The content came through a redirect to another server: its URL may be hidden from the
    // loading code (isURLInaccessible).
    bool reachedThroughRedirect { false };
    // The contexts of the code that set each sandbox bridge (the bridges are fields of the
    // LoaderInfo object).
    SecurityContext* parentBridgeSetter { nullptr };
    SecurityContext* childBridgeSetter { nullptr };
};

struct LoadedMovie;
struct LoaderStream;

// What a Loader's URL request carries besides its URL.
struct LoaderRequest {
    std::string method { "GET" };
    std::string contentType;
    std::vector<uint8_t> body;
    // The script's request headers: "Name: value" lines, each ended by CR LF.
    std::string headerText;
    URLRequestOptions options;
    // A file sent after the body, then the tail (an upload's form).
    std::string bodyFile;
    std::vector<uint8_t> bodyTail;
};

// What a Loader holds: its content LoaderInfo, its uncaughtErrorEvents, the movie of its
// current load and the content's script object.
struct LoaderRecord {
    pondrak::ScriptObject* loader { nullptr };
    pondrak::ScriptObject* uncaughtErrorEvents { nullptr };
    LoaderInfoRecord* info { nullptr };
    pondrak::ScriptObject* content { nullptr };
    std::unique_ptr<LoadedMovie> loaded;
    // The stream of the current URL load, null when none.
    std::unique_ptr<LoaderStream> stream;
    // 0 idle, 1 loading, 2 initialised ("init" sent, "complete" to come), 3 the data ended
    // before the content initialised, 4 the image content is being decoded.
    int32_t loadState { 0 };
    // 0 an image is decoded when first drawn, 1 before "init", in the background.
    int32_t imageDecodingPolicy { 0 };
    // The background decode of the image content, null when none runs.
    glimt::bitmap::BitmapDecodeJob* pendingDecode { nullptr };
    // The current load came from bytes (a byte array or a file promise).
    bool fromBytes { false };
    // The URL of this load was loaded before by some Loader of the toplevel.
    bool reloadOfLoadedMovie { false };
    // A file promise feeds its bytes to the movie.
    bool filePromiseActive { false };
    // The file promise being read, the data input it opened and the Loader's listener of the
    // input's events (all counted), null when none.
    pondrak::ScriptObject* promise { nullptr };
    pondrak::ScriptObject* promiseInput { nullptr };
    pondrak::ScriptObject* promiseListener { nullptr };
    // 1 the loading code may read the loaded bytes, 4 a policy file refused it, 0 not decided.
    int32_t accessVerdict { 0 };
    // The status code of the URL load's response, -1 when none came (byte loads), with the URL
    // that answered and whether the load was redirected on its way there.
    int32_t httpStatus { -1 };
    std::string responseURL;
    bool redirected { false };
    // The response's header lines ("Name: value", each ended by CR LF).
    std::string responseHeaders;
    // What the next URL load sends besides its URL (set by Loader.load before it starts).
    LoaderRequest request;
    // The container the loading context asked the content to go into (counted), null when none.
    pondrak::ScriptObject* requestedParent { nullptr };
    // The URL of the load being checked, kept here so that a refusal thrown from a native
    // leaves no string on its frame.
    std::string checkedURL;
    // The security domain the loading context put the content in (the loading code's own),
    // null when none: the content then runs in that domain and its stream is strict.
    SecurityDomain* securityDomain { nullptr };
    // Whether the content's code may be imported: true for a URL load without a security
    // domain, the loading context's choice otherwise.
    bool allowCodeImport { true };
};

class ScriptLoaders;

// The stream of a Loader's URL load. Its data is kept as it comes and given to the movie when
// the stream ends. Before it opens, a load that asks for a security domain (strict), sends
// script headers or uploads a multipart body needs the target server's permission; a redirect
// to another server of a load with script headers needs it again for the new URL.
struct LoaderStream final : public URLReadSink {
    LoaderStream(ScriptLoaders& loaders, LoaderRecord& loader)
        : loaders(loaders)
        , loader(loader)
    {
    }

    void streamOpened(int64_t expectedLength) override;
    void responseStatus(int status, const std::string& url) override;
    void responseReceived(const URLResponse& response) override;
    void dataReceived(const uint8_t* bytes, size_t length) override;
    void streamCompleted() override;
    void streamFailed(int) override;
    bool mayOpen() override;
    void redirectRequested(int status, const std::string& newURL) override;

    enum class Opening { Unasked, Waiting, Allowed };

    ScriptLoaders& loaders;
    LoaderRecord& loader;
    ~LoaderStream() override;

    // The checkPolicyFile question, and the permission the opening or a redirect waits for,
    // while the URL layer's policy files decide them.
    std::shared_ptr<neturl::URLPermissionRequest> policy;
    std::shared_ptr<neturl::URLPermissionRequest> permission;
    std::vector<uint8_t> data;
    std::string url;
    // The load asks for a security domain: the target's server must grant the loading code.
    bool strict { false };
    // The loading code may read the bytes only when the server's policy file grants it.
    bool checkPolicyFile { false };
    Opening opening { Opening::Unasked };
    // 0 before the first data of a successful response, 1 once it came, 2 once the load completed.
    int32_t progress { 0 };
    // The response's status allows its data into the movie (0 or 2xx).
    bool responseOK { true };
    // The stream ended while the data-access verdict of a redirected load was still awaited.
    bool endedUndecided { false };
    int64_t asyncId { -1 };
};

// The Loaders and LoaderInfos of a script core, the movies they load and the loader chain that
// uncaught errors travel.
//
// Every script object kept here carries a reference count against the zero-count reap, and the
// table is an exactly traced root that marks them, so that a collection keeps them too; they
// live while the core lives;
// the loaded movies live until the core ends (an unloaded movie stops playing and is
// forgotten by its code, but the display nodes its timeline made may still point into it).
// Nothing here throws: the natives check their arguments first, and every script call from
// here (event dispatch) is a guarded entry of its own.
class ScriptLoaders final : public grumel::GCRoot {
public:
    explicit ScriptLoaders(PlayerAvmCore& core);
    ~ScriptLoaders() override;
    ScriptLoaders(const ScriptLoaders&) = delete;
    ScriptLoaders& operator=(const ScriptLoaders&) = delete;

    // The LoaderInfo of a movie: a loaded movie's Loader's, a main movie's made on first use.
    pondrak::ScriptObject* loaderInfoOf(const movie::ScriptPlayer* movie);
    LoaderInfoRecord* infoRecord(pondrak::ScriptObject* loaderInfo);
    // The contentLoaderInfo of the Loader whose content holds the display object (the
    // content itself or an ancestor of it), or null.
    pondrak::ScriptObject* loaderInfoOfContent(pondrak::ScriptObject* object);
    LoaderRecord* loaderRecord(pondrak::ScriptObject* loader);
    // The uncaughtErrorEvents of a LoaderInfo or a Loader.
    pondrak::ScriptObject* uncaughtErrorEventsOf(pondrak::ScriptObject* owner);
    pondrak::ScriptObject* sharedEventsOf(LoaderInfoRecord& info);

    // The movie's bytes as a ByteArray, made on first use; null without a movie.
    pondrak::ScriptObject* bytesOf(LoaderInfoRecord& info);
    // The loading code may not read the bytes: "securityError" 2121 on the LoaderInfo.
    void refuseBytes(LoaderInfoRecord& info);
    // A "securityError" of the id and message arguments on the target.
    void dispatchSecurityError(pondrak::ScriptObject* target, int32_t errorId, const std::vector<std::string>& arguments);

    // The ByteArray a domain's fast memory addresses (null: the domain's own 1,024 bytes). The
    // caller checked its length; the array is counted while it serves.
    void setDomainMemory(pondrak::DomainEnv* env, pondrak::ScriptObject* byteArray);
    pondrak::ScriptObject* domainMemory(pondrak::DomainEnv* env) const;

    // A new Loader's state: its contentLoaderInfo and uncaughtErrorEvents.
    void initLoader(pondrak::ScriptObject* loader);

    // Loads the bytes, which the caller checked, into the domain: "init" and "complete" on
    // the contentLoaderInfo when the movie's first frame was made, "ioError" when the bytes
    // are no movie. callerMovie is the movie of the calling code (its URL is the load's).
    void loadBytes(LoaderRecord& loader, const uint8_t* bytes, size_t length, pondrak::DomainEnv* domain,
        pondrak::ScriptObject* domainObject, pondrak::ScriptObject* parameters, const movie::ScriptPlayer* callerMovie);
    // Loads what a URL names (a movie or an image) into the domain through a stream of the host,
    // started at the player's next URL step: "open", "progress" as the data comes, then as
    // loadBytes with "httpStatus" before "complete"; a failed stream ends in "httpStatus" (when
    // the server answered) and "ioError" 2035. With checkPolicyFile the stream waits for the
    // policy file of the URL's server, whose verdict says whether the loading code may read the
    // bytes. False when the host opens no streams.
    bool loadURL(LoaderRecord& loader, const std::string& url, bool checkPolicyFile, pondrak::DomainEnv* domain,
        pondrak::ScriptObject* domainObject, pondrak::ScriptObject* parameters, const movie::ScriptPlayer* callerMovie);
    // Closes the running stream of a URL load; false when there is none.
    bool closeStream(LoaderRecord& loader);
    // The loads whose data ended make their content's first frame, run its frame scripts and
    // send "init" (and "complete"): called by the player's frame step.
    void initialiseWaitingLoaders();
    size_t waitingLoaderCount() const { return m_waiting.size(); }
    // A file promise's load: a new movie that the promise's bytes are fed to as they come
    // ("open" first); the end of its data, or the error id that ends it.
    void startFilePromise(LoaderRecord& loader, pondrak::DomainEnv* domain, pondrak::ScriptObject* domainObject,
        pondrak::ScriptObject* parameters, const movie::ScriptPlayer* callerMovie);
    void filePromiseData(LoaderRecord& loader, const uint8_t* bytes, size_t length);
    // The bytes a file promise gave so far, null when no promise feeds the Loader.
    const std::vector<uint8_t>* filePromiseBytes(const LoaderRecord& loader) const;
    void filePromiseEnded(LoaderRecord& loader);
    void filePromiseFailed(LoaderRecord& loader, int32_t errorId);
    // Keeps (or, with nulls, lets go of) the promise a Loader reads.
    void setPromise(LoaderRecord& loader, pondrak::ScriptObject* promise, pondrak::ScriptObject* input,
        pondrak::ScriptObject* listener)
    {
        hold(loader.promise, promise);
        hold(loader.promiseInput, input);
        hold(loader.promiseListener, listener);
    }
    // Stops the background decode of the Loader's image content, if one runs.
    void cancelDecode(LoaderRecord& loader);
    // Whether the URL (compared in lower case) was loaded before by a Loader of the toplevel;
    // the URL joins the toplevel's list either way.
    bool noteLoadedMovieURL(const pondrak::Toplevel* toplevel, const std::string& url);
    // Runs the completions of the image decodes that finished, on the player's thread.
    void runDecodeCompletions();
    // Closes the streams of every loader: the host that opened them is going away.
    void closeStreams();
    // The dispatchers that hear "allComplete" when a load completes, in the order they asked
    // (an entry per addEventListener call). Kept only while a debugger is attached; a
    // dispatcher leaves at the next broadcast once it no longer listens.
    void addAllCompleteListener(pondrak::ScriptObject* dispatcher);
    // "allComplete" at each listening dispatcher, the event's target being the given object.
    void broadcastAllComplete(pondrak::ScriptObject* target);

    // The container the content of the next load goes into instead of the Loader (null: the
    // Loader).
    void setRequestedParent(LoaderRecord& loader, pondrak::ScriptObject* parent) { hold(loader.requestedParent, parent); }

    // What the stream of a load tells, on the player's thread.
    void streamOpened(LoaderStream& stream, int64_t expectedLength);
    void streamData(LoaderStream& stream, const uint8_t* bytes, size_t length);
    void streamEnded(LoaderStream& stream, bool completed);
    void policyDecided(LoaderStream& stream, bool allowed);
    // The permission step before the stream opens: true when it may open now; otherwise it
    // opens (enqueued again) once the permission came, or the load ends refused.
    bool mayOpen(LoaderStream& stream);
    void redirectRequested(LoaderStream& stream, const std::string& newURL);
    void responseReceived(LoaderStream& stream, const URLResponse& response);
    // Removes the content ("unload" first when there was some) and forgets the movie;
    // stopExecution also stops its timeline and drops the stage's listeners its code added.
    void unload(LoaderRecord& loader, bool stopExecution);
    void resetInfo(LoaderInfoRecord& info);

    // The loader chain of an uncaught error or unhandled error event raised by the movie's
    // code: the movie's LoaderInfo is the target; the LoaderInfos and Loaders of the movies
    // that loaded it see the event in the capture phase, outermost first, and in the bubble
    // phase, innermost first. True when a listener prevented the default.
    bool dispatchThroughLoaderChain(const movie::ScriptPlayer* movie, pondrak::ScriptObject* event);
    bool hasUncaughtErrorListeners();

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    // The levels above a movie: each with the LoaderInfo and the Loader that loaded it.
    struct ChainLevel {
        pondrak::ScriptObject* loaderInfo;
        pondrak::ScriptObject* loader;
    };
    std::vector<ChainLevel> loaderChain(const movie::ScriptPlayer* movie);
    // Of the toplevel's classes; the running code's when null.
    LoaderInfoRecord* newInfo(pondrak::ScriptObject* loader, const pondrak::Toplevel* toplevel = nullptr);
    void hold(pondrak::ScriptObject*& slot, pondrak::ScriptObject* value);
    void feed(LoaderRecord& loader, const uint8_t* bytes, size_t length);
    // The movie of a load from bytes (a byte array or a file promise), of the caller's URL and
    // security context, in the domain.
    LoadedMovie& newByteLoad(LoaderRecord& loader, pondrak::DomainEnv* domain, pondrak::ScriptObject* domainObject,
        pondrak::ScriptObject* parameters, const movie::ScriptPlayer* callerMovie);
    // The data has ended: the movie tells whether it can be shown ("ioError" when not).
    bool dataEnded(LoaderRecord& loader);
    // The loader waits for the next frame step to initialise its content; the list counts it.
    void joinWaiting(LoaderRecord& loader);
    void leaveWaiting(LoaderRecord& loader);
    void constructFirstFrame(LoaderRecord& loader);
    // Starts the background decode of image content for the "onLoad" policy; false when none
    // started (its bitmap is no character of the display's, or has its pixels already).
    bool startDecode(LoaderRecord& loader);
    void decodeFinished(LoaderRecord& loader);
    void contentInitialised(LoaderRecord& loader);
    void loadCompleted(LoaderRecord& loader);
    // The stream leaves the loader (and is cancelled when still running); it is deleted later,
    // since its own callback may be on the stack.
    void detachStream(LoaderRecord& loader);
    void dropMovie(LoaderRecord& loader);
    // The verdict of reading a URL's data without a policy file: 1 for the loading code's own
    // origin and for trusted code, else 0.
    int32_t dataAccessVerdict(const std::string& url) const;
    void makeContent(LoaderRecord& loader);
    pondrak::ScriptObject* adoptImage(LoaderRecord& loader, movie::SObject& root);
    // Moves the attached content into the requested parent through the parent's own addChild.
    // Content the parent's code may not access stays with the Loader ("securityError" 2047), as
    // does content whose move threw ("asyncError" 2195).
    void moveToRequestedParent(LoaderRecord& loader);
    void dispatchSimple(pondrak::ScriptObject* target, const char* type);
    void dispatchNew(pondrak::ScriptObject* target, api::display::ApiClass eventClass, const char* type,
        const std::function<int32_t(pondrak::Atom* arguments)>& fill);
    void dispatchIOError(pondrak::ScriptObject* target, int32_t errorId, const std::string& text);
    void dispatchProgress(LoaderInfoRecord& info);
    // Stops the timeline of every node of the tree, depth first.
    static void stopTimelines(movie::SObject* node);
    void dispatchHTTPStatus(LoaderRecord& loader);

    using PermissionAsk = URLPermissionAsk;
    using Permission = URLPermissionAnswer;
    // Asks the URL layer (URLPermissionRequest) whether the loading code may reach the target:
    // decided at once by the sandbox rules and the policy files already in, else Pending, and
    // decided runs once the policy files came. The request waits in the slot; a new question
    // silences the slot's earlier one.
    Permission requestPermission(std::shared_ptr<neturl::URLPermissionRequest>& slot, LoaderStream& stream,
        const PermissionAsk& ask, std::function<void(bool)> decided);
    Permission askPermission(LoaderStream& stream, const PermissionAsk& ask, std::function<void(bool)> decided)
    {
        return requestPermission(stream.permission, stream, ask, std::move(decided));
    }
    // A refused permission: "httpStatus" when a status is known, then "securityError" 2049
    // (upload), 2048 (data) or 2170 (headers) naming the loading code and the target.
    void refuseLoad(LoaderStream& stream, const PermissionAsk& ask);
    // Ends a URL load that will bring nothing: the stream leaves, the movie is dropped.
    void abandonLoad(LoaderRecord& loader);
    // Asks whether the loading code may read the data of the URL (its server's policy files when
    // the sandbox rules leave it open); decided gets the answer, at once or later.
    void readAccessPolicy(LoaderStream& stream, const std::string& url, std::function<void(LoaderStream&, bool)> decided);
    // The redirected load's data-access verdict for its final server, then the data goes on.
    void decideRedirectedAccess(LoaderStream& stream);
    void finishStream(LoaderStream& stream);

    PlayerAvmCore& m_core;
    std::vector<std::unique_ptr<LoaderInfoRecord>> m_infos;
    std::vector<std::unique_ptr<LoaderRecord>> m_loaders;
    std::vector<std::pair<pondrak::DomainEnv*, pondrak::ScriptObject*>> m_domainMemories;
    // Unloaded movies, kept until the core ends.
    std::vector<std::unique_ptr<LoadedMovie>> m_retired;
    std::vector<pondrak::ScriptObject*> m_allCompleteListeners;
    // Streams that left their loaders, deleted when no callback of theirs can be running.
    std::vector<std::unique_ptr<LoaderStream>> m_endedStreams;
    // The Loaders (counted) whose data ended and whose content waits for the next frame step.
    std::vector<pondrak::ScriptObject*> m_waiting;
    // Per toplevel: the URLs (in lower case) of the movies its Loaders loaded; only grows.
    std::vector<std::pair<const pondrak::Toplevel*, std::vector<std::string>>> m_loadedMovieURLs;
    // The decodes of image content for the "onLoad" policy; made on first use. Its jobs' end
    // reaches the player's thread as a message of the player's queue.
    std::unique_ptr<glimt::bitmap::BitmapDecodeWorker> m_decodeWorker;
    // The asynchronous operation the decode messages are posted for (its id), -1 when none.
    int64_t m_decodeOperation { -1 };
};

} // namespace player
