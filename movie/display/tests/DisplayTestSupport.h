/*
 * Loads a movie from disk into a real DisplayPlayer and replaces the player's surroundings with
 * one host object that answers from plain fields and records the calls it gets. DisplayMovie wires
 * host, context, player and root movie together, then feeds in all the bytes at once. TreeBuilder
 * starts from such a movie, takes its frame away and places single characters by hand. A test sets
 * the host's answer fields before the step that asks for them, and reads the recorded vectors
 * afterwards.
 */
#pragma once

#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace movie::testing {

// A file that cannot be opened gives an empty vector, so the caller sees no bytes rather than an
// error.
inline std::vector<uint8_t> readMovie(const std::string& name)
{
    std::ifstream file(std::string(GLIMT_MOVIE_DIR) + "/" + name + ".zkt", std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// The player core, legacy engine, sound mixer and debugger as the display list reaches them,
// recording what they are asked.
class RecordingHost : public DisplayHost, public PlayerServices, public ClipEventSink, public SoundMixerSink {
public:
    struct ClipEvent {
        ScriptThread* timeline;
        uint32_t event;
    };

    // DisplayHost.
    bool isTerminating() const override { return terminating; }
    void setTerminating() override { terminating = true; }
    // Takes both the switch and a matching name, so one chosen node at a time has handlers. The
    // name is read only after hasName() says there is one.
    bool hasUnloadHandlers(SObject& node) override { return unloadHandlers && node.hasName() && node.name() == unloadHandlerName; }
    bool actsAsButton(const SObject& node) const override
    {
        // An empty clipButtonName, the default, means that no node acts as a button.
        return !clipButtonName.empty() && node.hasName() && node.name() == clipButtonName;
    }
    bool getScriptProperty(SObject& node, const char* name, bool defaultValue) override
    {
        if (std::string(name) == "enabled" && node.hasName() && node.name() == disabledName)
            return false;
        if (std::string(name) == "trackAsMenu" && menus)
            return true;
        // Whatever the fields above do not cover gets the caller's own default, so an untouched
        // host answers neutrally.
        return defaultValue;
    }
    void debuggerNotice(SObject& node, DebuggerNotice notice) override
    {
        if (notice != DebuggerNotice::Removed)
            return;
        // A node without a name is recorded by its depth in decimal, as "3" for depth 3.
        removals.push_back(node.hasName() ? node.name() : std::to_string(node.depth()));
        // Sampled at the moment of the notice: the log thus shows whether a parent was announced
        // while its first child still existed.
        bool childrenAlive = node.firstChild() && !node.firstChild()->isDestroyed();
        log.push_back("removed " + removals.back() + (childrenAlive ? " with children" : ""));
    }
    void dispatchDisplayEvent(SObject& node, DisplayEvent event, bool) override
    {
        // Recorded before the callback runs, so onRemoved already finds its own event in the list.
        // The callback runs inside the player's call, while the removal is being reported.
        displayEvents.push_back(event);
        if (event == DisplayEvent::Removed && onRemoved)
            onRemoved(node);
    }

    // PlayerServices.
    void setContentSize(int32_t, int32_t) override { }
    void setFrameRate(int32_t) override { }
    void setScriptLimits(int32_t, int32_t) override { }
    void reportWarning(int) override { }
    void startRootMovie(ScriptPlayer&) override { }
    // Counts up before returning, so the first number handed out is 1.
    int32_t nextRootNumber() override { return ++rootNumber; }

    // ClipEventSink.
    bool dispatchClipEvent(ScriptThread& timeline, uint32_t event, int) override
    {
        clipEvents.push_back({ &timeline, event });
        log.push_back("clip event " + std::to_string(event));
        return false;
    }

    // SoundMixerSink.
    void startSound(ScriptThread&, SCharacter& sound, const SoundInfo*) override { sounds.push_back(sound.id); }
    bool startStream(ScriptThread&, SoundDescriptor&, int32_t) override { return false; }
    void stopStream(ScriptThread&) override { }

    bool terminating { false };
    bool unloadHandlers { false };
    bool menus { false };
    std::string unloadHandlerName;
    std::string clipButtonName;
    std::string disabledName;
    int32_t rootNumber { 0 };
    std::vector<ClipEvent> clipEvents;
    std::vector<uint16_t> sounds;
    std::vector<std::string> removals;
    std::vector<DisplayEvent> displayEvents;
    // Clip events and removal notices in the order they came.
    std::vector<std::string> log;
    std::function<void(SObject&)> onRemoved;
};

// A root movie loaded whole into a display player.
struct DisplayMovie {
    // Declaration order matters: the player is built from the addresses of host and context, so
    // both must come before it and outlive it. The movie comes last and is therefore destroyed
    // first.
    RecordingHost host;
    PlayerContext context {};
    DisplayPlayer player { &host, &context };
    std::unique_ptr<ScriptPlayer> movie;

    explicit DisplayMovie(const std::string& name)
    {
        // Filled by position, so the entries must follow the order of PlayerContext's members. One
        // host serves several slots, each through a different base class. This has to happen
        // before the ScriptPlayer below is given the context.
        context = { &host, &player, nullptr, &player, &host, nullptr, &host, nullptr, nullptr, nullptr };
        std::vector<uint8_t> bytes = readMovie(name);
        movie = std::make_unique<ScriptPlayer>(&context);
        // The root movie's timeline is the registry's first.
        player.registerThread(movie.get());
        movie->setRoot(true);
        // The whole file arrives in one call, followed by the end and completion notices, so no
        // test sees a partly loaded movie.
        movie->dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        movie->dataEnded();
        movie->streamComplete(true);
    }

    // The body runs before any member is destroyed, so both the registry and the movie still exist
    // here.
    ~DisplayMovie()
    {
        // The movie goes first: the frame loop must not reach it afterwards.
        player.registry().forget(movie.get());
    }

    SObject* root() const { return asSObject(movie->rootObject()); }
    SCharacter* character(uint16_t id) const { return movie->findCharacter(id); }
};

// A tree built in C++ from a movie's characters (the button movie's: buttons 10, a 2000-twip
// square hit area, and 11, 500; shapes 1 (2000), 2 (1000) and 3 (500)).
struct TreeBuilder {
    // The references below are bound through this member, so it must stay declared first.
    DisplayMovie loaded;
    DisplayPlayer& player { loaded.player };
    DisplayList& list { player.mainDisplayList() };
    SObject* root { list.root() };

    // The movie's own frame is taken away: the tree is the test's alone.
    explicit TreeBuilder(const char* movie = "display_buttons_v6")
        : loaded(movie)
    {
        // Only the placed object goes; the ScriptPlayer stays loaded, so its characters can still
        // be looked up and placed.
        player.removeObjectAtDepth(root, loaded.movie->layer(), nullptr);
    }

    // Places a character by id at a translation in twips. A null parent means the list's root.
    SObject* place(uint16_t id, int32_t depth, int32_t x, int32_t y, const char* name, uint16_t clipDepth = 0,
        SObject* parent = nullptr)
    {
        PlaceRecord record {};
        record.flags = PlaceRecord::characterFlag | PlaceRecord::matrixFlag;
        record.character = loaded.character(id);
        record.depth = depth;
        record.matrix.setTranslation(x, y);
        record.colorTransform = ColorTransform::identity();
        record.name = name;
        // A clip depth of 0 means no clipping: the flag stays unset and the object is placed as an
        // ordinary one.
        if (clipDepth) {
            record.flags |= PlaceRecord::clipDepthFlag;
            record.clipDepth = clipDepth;
        }
        return player.placeObject(parent ? parent : root, record, PlaceExtras {}, nullptr);
    }

    // Gives the name of the node hit, or an empty string for a miss, so nodes probed this way need
    // names that are not empty.
    std::string at(int32_t x, int32_t y, DisplayList::PointerSource source = DisplayList::PointerSource::Mouse)
    {
        SObject* hit = list.hitTestPoint({ x, y }, 0, source);
        return hit ? hit->name() : "";
    }
};

} // namespace movie::testing
