#pragma once

#include "gc/GCRoot.h"
#include "movie/PlayerInterfaces.h"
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

namespace movie {
class ScriptPlayer;
class SObject;
}

namespace pondrak {
class DomainEnv;
class ScriptObject;
class String;
}

namespace player {

class PlayerAvmCore;
class SecurityContext;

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
};

struct LoadedMovie;
struct LoaderStream;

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
    // before the content initialised.
    int32_t loadState { 0 };
    // 1 the loading code may read the loaded bytes, 4 a policy file refused it, 0 not decided.
    int32_t accessVerdict { 0 };
    // The status code of the URL load's response, -1 when none came (byte loads).
    int32_t httpStatus { -1 };
    // The container the loading context asked the content to go into (counted), null when none.
    pondrak::ScriptObject* requestedParent { nullptr };
    // The URL of the load being checked, kept here so that a refusal thrown from a native
    // leaves no string on its frame.
    std::string checkedURL;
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
    LoaderInfoRecord* newInfo(pondrak::ScriptObject* loader);
    void hold(pondrak::ScriptObject*& slot, pondrak::ScriptObject* value);
    void feed(LoaderRecord& loader, const uint8_t* bytes, size_t length);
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

    PlayerAvmCore& m_core;
    std::vector<std::unique_ptr<LoaderInfoRecord>> m_infos;
    std::vector<std::unique_ptr<LoaderRecord>> m_loaders;
    std::vector<std::pair<pondrak::DomainEnv*, pondrak::ScriptObject*>> m_domainMemories;
    // Unloaded movies, kept until the core ends.
    std::vector<std::unique_ptr<LoadedMovie>> m_retired;
    std::vector<pondrak::ScriptObject*> m_allCompleteListeners;
    // Streams that left their loaders, deleted when no callback of theirs can be running.
    std::vector<std::unique_ptr<LoaderStream>> m_endedStreams;
};

} // namespace player
