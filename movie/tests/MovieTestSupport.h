/*
 * Loads movie files from disk and runs them through a ScriptPlayer whose surroundings are one
 * recording object. LoadedMovie takes the context from its RecordingPlayer, gives it to a new
 * ScriptPlayer and feeds the bytes in blocks; the calls the movie makes come back to the recorder.
 * Calls whose order matters are appended to one shared event list, so a test can check order
 * across display, script, sound and import calls, while simple settings just keep their last
 * value. Answers the movie needs come from plain fields, which a test sets before the call that
 * reads them.
 */
#pragma once

#include "movie/ScriptPlayer.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace movie::testing {

inline std::vector<uint8_t> readMovie(const std::string& name)
{
    // A file that can't be opened gives an empty vector, not an error, so a wrong name shows up
    // later as a movie without data.
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// A stand-in for the player core, display list, script core, action lists and sound mixer
// that records what the movie asks of them.
class RecordingPlayer : public PlayerServices,
                        public DisplayListSink,
                        public BytecodeSink,
                        public ActionSink,
                        public SoundMixerSink,
                        public ClipEventSink,
                        public DebuggerSink,
                        public ImportSink,
                        public SecuritySink {
public:
    // The two numbers change meaning with the kind: "place" holds a depth and a character id,
    // "limits" the recursion and the timeout, "block" the length and the run-now flag. The text is
    // an own copy, so it stays readable after the caller's string is gone.
    struct Event {
        std::string kind;
        int32_t depth;
        int32_t id;
        std::string text;
    };

    // A debugger that holds legacy root movies for their debug information.
    bool holdStart { false };
    int holdsAsked { 0 };

    // The entries are positional: each pointer to this object converts to the interface its slot
    // expects, and the sixth slot is left null. The context points back into this object, so the
    // recorder must stay at its address for as long as the context is used.
    PlayerContext context() { return { this, this, this, this, this, nullptr, this, this, this, this }; }

    bool isTerminating() const override { return terminating; }
    void setTerminating() override { terminating = true; }
    void setContentSize(int32_t width, int32_t height) override
    {
        contentWidth = width;
        contentHeight = height;
    }
    void setFrameRate(int32_t rate) override { frameRate = rate; }
    void setScriptLimits(int32_t recursion, int32_t timeout) override { events.push_back({ "limits", recursion, timeout, "" }); }
    void writeTelemetryBoolean(const char* name, bool value) override { events.push_back({ "boolean", value, 0, name }); }
    void startRootMovie(ScriptPlayer&) override { started++; }
    void reportWarning(int number) override { events.push_back({ "warning", number, 0, "" }); }
    int32_t nextRootNumber() override { return ++rootNumber; }
    bool isWorkerPlayer() const override { return worker; }
    int legacyLoadingSetting() const override { return legacySetting; }
    bool isLegacyLoadingDisabled() const override { return legacyDisabled; }
    void applyQueryString(ScriptPlayer&, const std::string& query) override { queries.push_back(query); }
    void recordRootMovieUrl(const std::string& url) override { rootUrl = url; }
    // Moves the string out, so a test that expects parameters on a second call has to set them
    // again.
    std::string takeParameterString() override { return std::move(parameters); }
    // Notes the selector of each request, then answers with the number the test put in refusal, 0
    // unless changed.
    int admitMovie(ScriptPlayer&, const MovieSecurityRequest& request) override
    {
        selectors.push_back(request.sandboxSelector);
        return refusal;
    }

    DisplayNode* placeObject(ScriptThread&, DisplayNode* parent, const PlaceRecord& record) override
    {
        // A placement without a parent is logged as "root" instead of "place", and a record
        // without a character gets id -1.
        events.push_back({ parent ? "place" : "root", record.depth, record.character ? record.character->id : -1,
            record.name ? record.name : "" });
        placed.push_back(record);
        // The returned handle is just a distinct address inside an int array, so it may be
        // compared or passed back but not dereferenced as a DisplayNode. Handles repeat after 64
        // placements: the 65th equals the first.
        return reinterpret_cast<DisplayNode*>(&nodes[nodeCount++ % 64]);
    }
    void moveObject(ScriptThread&, DisplayNode*, const PlaceRecord& record) override
    {
        events.push_back({ "move", record.depth, record.character ? record.character->id : -1, "" });
    }
    void removeObjectAtDepth(ScriptThread&, DisplayNode*, int32_t depth) override { events.push_back({ "remove", depth, 0, "" }); }
    void setBackgroundColor(uint32_t argb) override { background = argb; }
    void setTabIndex(DisplayNode*, int32_t depth, int32_t index) override { events.push_back({ "tab", depth, index, "" }); }
    void beginRebuild(DisplayNode*) override { events.push_back({ "rebuild", 0, 0, "" }); }
    void finishRebuild(DisplayNode*) override { events.push_back({ "rebuilt", 0, 0, "" }); }
    void noteTextPresent() override { textPresent = true; }

    void handleBytecodeBlock(ScriptPlayer&, const uint8_t*, int32_t length, bool runNow) override
    {
        events.push_back({ "block", length, runNow, "" });
    }
    void loadExtensionLibraries(ScriptPlayer&) override { events.push_back({ "extensions", 0, 0, "" }); }
    bool bindSymbolClass(ScriptPlayer&, SCharacter* character, const char* name) override
    {
        // A binding without a character is logged with id 0, unlike placements, which use -1.
        events.push_back({ "bind", 0, character ? character->id : 0, name });
        return true;
    }
    void runPendingScripts() override { events.push_back({ "run", 0, 0, "" }); }
    SCharacter* findSymbolCharacter(ScriptPlayer&, const char*) override { return nullptr; }

    void pushActions(ListKind list, ScriptThread&, const uint8_t*, int32_t length, int32_t) override
    {
        events.push_back({ list == ListKind::Frame ? "actions" : "initactions", length, 0, "" });
    }

    void startSound(ScriptThread&, SCharacter& sound, const SoundInfo* info) override
    {
        // The first number is the loop count, or -1 when the sound starts without a SoundInfo; the
        // second is the sound's character id.
        events.push_back({ "sound", info ? info->loopCount : -1, sound.id, "" });
    }
    bool startStream(ScriptThread&, SoundDescriptor&, int32_t startSample) override
    {
        events.push_back({ "stream", startSample, 0, "" });
        return true;
    }
    void stopStream(ScriptThread&) override { events.push_back({ "streamstop", 0, 0, "" }); }
    int64_t clockMillis() const override { return clock; }
    bool dispatchClipEvent(ScriptThread&, uint32_t event, int index) override
    {
        events.push_back({ "clip", static_cast<int32_t>(event), index, "" });
        // Just the load event is reported as handled; other events are logged and answered with
        // false.
        return event == ScriptThread::LoadEvent;
    }

    int debuggerDecision() const override { return decision; }
    void setDebuggerDecision(int value) override { decision = value; }
    bool rootMovieIsScriptVM() const override { return false; }
    void requestDebugger(const char* digest) override { events.push_back({ "debugger", 0, 0, digest }); }
    void enableDetailedMetrics(const uint8_t* digest) override { events.push_back({ "telemetry", digest != nullptr, 0, "" }); }
    void telemetryError(const char* text) override { events.push_back({ "telemetryerror", 0, 0, text }); }
    bool holdsRootStart(ScriptPlayer&) override
    {
        // Counted even when the answer is false, so a test can tell that the question was asked.
        ++holdsAsked;
        return holdStart;
    }

    // Hands out the counter itself, so a caller's changes to the nesting level stay visible in the
    // field.
    int32_t& importNesting() override { return nesting; }
    bool allowsImport(ScriptPlayer&, const char* url) override { return strcmp(url, "refused.zkt") != 0; }
    // The URL "loaded.zkt" is found at once as movie 7, which bindImports accepts straight away.
    // Another URL gives -1; a load begun through startImportLoad gets id 9, which binds once
    // importsBound is set.
    int32_t findLoadedMovie(const char* url) override { return strcmp(url, "loaded.zkt") ? -1 : 7; }
    int32_t startImportLoad(ScriptPlayer&, const char* url, bool) override
    {
        events.push_back({ "import", 0, 0, url });
        return 9;
    }
    bool bindImports(ScriptPlayer&, int32_t id) override { return id == 7 || importsBound; }
    void deferActions(ScriptThread&) override { events.push_back({ "defer", 0, 0, "" }); }
    void releaseActions(ScriptThread&) override { events.push_back({ "release", 0, 0, "" }); }
    void importSecurityError(ScriptPlayer&, ScriptPlayer&, int error) override
    {
        events.push_back({ "securityerror", error, 0, "" });
    }

    int countEvents(const std::string& kind) const
    {
        int count = 0;
        // Kinds are compared whole, so counting "place" leaves out "root" entries.
        for (const Event& event : events)
            count += event.kind == kind;
        return count;
    }

    bool terminating { false };
    // The sound's clock a stream waits on (-1: none).
    int64_t clock { -1 };
    bool worker { false };
    int legacySetting { 0 };
    bool legacyDisabled { false };
    std::vector<std::string> queries;
    std::string rootUrl;
    std::string parameters;
    std::vector<int> selectors;
    int refusal { 0 };
    int decision { 2 };
    int32_t nesting { 0 };
    bool importsBound { false };
    int32_t contentWidth { -1 };
    int32_t contentHeight { -1 };
    int32_t frameRate { 0 };
    int started { 0 };
    int32_t rootNumber { 0 };
    uint32_t background { 0 };
    bool textPresent { false };
    std::vector<Event> events;
    std::vector<PlaceRecord> placed;
    int nodes[64] {};
    int nodeCount { 0 };
};

// Feeds a movie to a new root ScriptPlayer in blocks of the given size (0: whole).
struct LoadedMovie {
    // Declaration order matters here: the context is built from the player and the movie from the
    // context's address. Destruction runs the other way, so the movie goes first, while what it
    // points to still exists.
    RecordingPlayer player;
    PlayerContext context;
    std::unique_ptr<ScriptPlayer> movie;
    std::vector<int32_t> framesLoadedAfterEachBlock;

    // With root false the same feeding is done for a movie that isn't the root. With complete
    // false the end calls are left out, so the movie stays in the middle of loading and a test can
    // send the rest itself.
    LoadedMovie(const std::vector<uint8_t>& bytes, size_t chunk, bool root = true, bool complete = true)
        : context(player.context())
        , movie(std::make_unique<ScriptPlayer>(&context))
    {
        movie->setRoot(root);
        // Chunk 0 takes the whole file as one block. With no bytes the step is 0 too, but the loop
        // body doesn't run, so there is no endless loop and no block is delivered.
        size_t step = chunk ? chunk : bytes.size();
        for (size_t pos = 0; pos < bytes.size(); pos += step) {
            // The last block is cut to what remains: 250 bytes in chunks of 100 arrive as 100, 100
            // and 50, giving three frame counts. The flag passed along is true for the first block
            // alone.
            size_t n = std::min(step, bytes.size() - pos);
            movie->dataArrived(bytes.data() + pos, static_cast<int32_t>(n), pos == 0);
            framesLoadedAfterEachBlock.push_back(movie->framesLoaded());
        }
        if (complete) {
            movie->dataEnded();
            movie->streamComplete(true);
        }
    }
};

} // namespace movie::testing
