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
    bool hasUnloadHandlers(SObject& node) override { return unloadHandlers && node.hasName() && node.name() == unloadHandlerName; }
    bool actsAsButton(const SObject& node) const override
    {
        return !clipButtonName.empty() && node.hasName() && node.name() == clipButtonName;
    }
    bool getScriptProperty(SObject& node, const char* name, bool defaultValue) override
    {
        if (std::string(name) == "enabled" && node.hasName() && node.name() == disabledName)
            return false;
        if (std::string(name) == "trackAsMenu" && menus)
            return true;
        return defaultValue;
    }
    void debuggerNotice(SObject& node, DebuggerNotice notice) override
    {
        if (notice == DebuggerNotice::Removed)
            removals.push_back(node.hasName() ? node.name() : std::to_string(node.depth()));
    }
    void dispatchDisplayEvent(SObject& node, DisplayEvent event, bool) override
    {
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
    int32_t nextRootNumber() override { return ++rootNumber; }

    // ClipEventSink.
    bool dispatchClipEvent(ScriptThread& timeline, uint32_t event, int) override
    {
        clipEvents.push_back({ &timeline, event });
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
    std::function<void(SObject&)> onRemoved;
};

// A root movie loaded whole into a display player.
struct DisplayMovie {
    RecordingHost host;
    PlayerContext context {};
    DisplayPlayer player { &host, &context };
    std::unique_ptr<ScriptPlayer> movie;

    explicit DisplayMovie(const std::string& name)
    {
        context = { &host, &player, nullptr, &player, &host, nullptr, &host, nullptr, nullptr };
        std::vector<uint8_t> bytes = readMovie(name);
        movie = std::make_unique<ScriptPlayer>(&context);
        movie->setRoot(true);
        movie->dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
        movie->dataEnded();
        movie->streamComplete(true);
        player.registerThread(movie.get());
    }

    SObject* root() const { return asSObject(movie->rootObject()); }
    SCharacter* character(uint16_t id) const { return movie->findCharacter(id); }
};

} // namespace movie::testing
