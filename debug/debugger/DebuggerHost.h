#pragma once

#include "debug/debugger/DebugValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace debugger {

// The debugger's player settings.
struct DebuggerConnectionSettings {
    // "debuggerLocalhost": connect to this machine.
    bool localhost { false };
    // "debuggerMachine": the host the user named last.
    std::string host;
    // "debuggerDontShow": no host prompt unless forced.
    bool dontShow { false };
    // "debuggerListenForConnection": wait for the debugger to connect.
    bool listen { false };
    // "debuggerPort": the port to listen on (0: the default).
    int32_t port { 0 };
};

// What the status message describes of the root movie and the main display list.
struct PlayerStatusFacts {
    // The root movie is loaded and has data.
    bool ready { false };
    // The display list shows the whole movie (no zoom rectangle).
    bool wholeMovieShown { true };
    // The display list's scale mode is the 100% view.
    bool actualSize { false };
    uint32_t frameCount { 0 };
    // Counted from 0.
    uint32_t currentFrame { 0 };
    // Bit 0 looping, bit 1 playing, bit 4 the frame menu is disabled.
    uint32_t timelineFlags { 0 };
    // 0 low, 1 medium, 2 high.
    int32_t quality { 2 };
};

// What a movie shows in the movie information message.
struct MovieFacts {
    bool scriptVM { false };
    uint32_t fileSize { 0 };
    uint32_t urlPort { 0 };
    // The fourth, first and second text parts of the movie's resolved URL.
    std::string urlParts[3];
};

// One member of an object as the player's engine reports it.
struct DebugMember {
    std::string name;
    DebugValue value;
    uint32_t flags { 0 };
};

// The watch words of a variable: the first names the access kinds watched (0: none).
struct WatchWords {
    uint16_t first { 0 };
    uint16_t second { 0 };
};

// What a player's debugger needs of its player and of the script engine that holds the values
// the debugger inspects. The player implements it; tests fake it.
class DebuggerPlayerHost {
public:
    virtual ~DebuggerPlayerHost() = default;

    // The process was launched for debugging.
    virtual bool inDebugMode() = 0;
    virtual bool hasScriptVM() = 0;
    virtual int32_t contentVersion() = 0;
    virtual std::string rootMovieUrl() = 0;
    virtual DebuggerConnectionSettings readDebuggerSettings() = 0;

    // Scripts: the player stops at the first statement while the request is set; resuming
    // clears it and lets a script runner waiting for the debugger go on.
    virtual void setStopRequest(bool stop) = 0;
    virtual void resumePlayer() = 0;
    // The script runner may go on from a stop.
    virtual void continueScripts() = 0;
    // Message 13 with terminate set: a player that can exit its application does.
    virtual bool canTerminate() = 0;
    virtual void terminate() = 0;

    // Player status and the standalone player's controls.
    virtual PlayerStatusFacts statusFacts() = 0;
    // 16.16 factor around the centre; nothing without a window or under the zoom lock.
    virtual void zoom(int32_t factor) = 0;
    virtual void showActualSize() = 0;
    virtual void showAll() = 0;
    virtual void setQualityByName(const std::string& name) = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void gotoFrame(int32_t frame) = 0;
    virtual int32_t scriptTimeout() = 0;
    virtual void setScriptTimeout(int32_t seconds) = 0;
    virtual bool scriptStuckDisabled() = 0;
    virtual bool scriptStuckDialogDisabled() = 0;
    virtual void setScriptStuckDialogDisabled(bool disabled) = 0;

    // Movies, by the key the player gives each.
    virtual MovieFacts movieFacts(uint64_t movie) = 0;
    virtual std::vector<uint8_t> movieFile(uint64_t movie) = 0;
    virtual bool movieFinishedLoading(uint64_t movie) = 0;
    // The identifier of the movie's debug identifier tag, when it has one.
    virtual std::optional<std::vector<uint8_t>> movieDebugId(uint64_t movie) = 0;

    // Values of the legacy engine. Objects are named by identifier; the debugger reaches only
    // those it was told of.
    virtual bool objectExists(uint64_t id) = 0;
    // The object's members in table order; with getters, accessor properties are read.
    virtual std::vector<DebugMember> members(uint64_t id, bool runGetters) = 0;
    // One member (getters run when asked); nothing when there is none.
    virtual std::optional<DebugMember> member(uint64_t id, const std::string& name, bool runGetters) = 0;
    virtual DebugValue objectValue(uint64_t id) = 0;
    virtual void setMember(uint64_t id, const std::string& name, const DebugValue& value) = 0;
    // A name of the current frame (registers, then a path from the stopped movie's root).
    virtual std::optional<DebugValue> frameName(const std::string& name) = 0;
    virtual void setFrameName(const std::string& name, const DebugValue& value) = 0;
    // The variables of the frame at the depth (0 innermost), "frame" first; nothing when there
    // is no frame so deep.
    virtual std::optional<std::vector<DebugMember>> frameVariables(uint32_t depth, uint64_t& activationId) = 0;
    // Clip properties 0 to 21 of a clip object; nothing for one that has no such property.
    virtual bool isClip(uint64_t id) = 0;
    virtual std::optional<DebugValue> clipProperty(uint64_t id, uint32_t index) = 0;
    virtual void setClipProperty(uint64_t id, uint32_t index, const DebugValue& value) = 0;
    // The watch words of a member (of the object the member holds, for an object value);
    // nothing when the member does not exist.
    virtual std::optional<WatchWords> watchWords(uint64_t id, const std::string& name) = 0;
    virtual void setWatchWords(uint64_t id, const std::string& name, WatchWords words) = 0;
};

} // namespace debugger
