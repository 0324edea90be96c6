#pragma once

#include "debug/debugger/DebuggerHost.h"
#include "debug/debugger/DebuggerPrompts.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace debugger::testing {

// A player with one root timeline and a small legacy object graph, recording what the debugger
// asked of it.
class FakePlayerHost : public DebuggerPlayerHost {
public:
    struct Object {
        std::vector<DebugMember> members;
        bool clip { false };
        std::map<uint32_t, DebugValue> properties;
        std::map<std::string, WatchWords> watches;
    };

    bool inDebugMode() override { return debugMode; }
    bool hasScriptVM() override { return scriptVM; }
    int32_t contentVersion() override { return 10; }
    std::string rootMovieUrl() override { return "file:///lab/small.zkt"; }
    DebuggerConnectionSettings readDebuggerSettings() override { return settings; }
    void setStopRequest(bool stop) override { stopRequested = stop; }
    void resumePlayer() override
    {
        stopRequested = false;
        ++resumes;
    }
    void continueScripts() override { ++continues; }
    bool canTerminate() override { return terminable; }
    void terminate() override { terminated = true; }
    PlayerStatusFacts statusFacts() override { return status; }
    void zoom(int32_t factor) override { log.push_back("zoom " + std::to_string(factor)); }
    void showActualSize() override { log.push_back("100%"); }
    void showAll() override { log.push_back("show all"); }
    void setQualityByName(const std::string& name) override { log.push_back("quality " + name); }
    void setPlaying(bool playing) override
    {
        status.timelineFlags = playing ? (status.timelineFlags | 2) : (status.timelineFlags & ~2u);
        log.push_back(playing ? "play" : "stop");
    }
    void setLooping(bool looping) override
    {
        status.timelineFlags = looping ? (status.timelineFlags | 1) : (status.timelineFlags & ~1u);
    }
    void gotoFrame(int32_t frame) override
    {
        log.push_back("goto " + std::to_string(frame));
        if (frame >= 0 && uint32_t(frame) < status.frameCount)
            status.currentFrame = uint32_t(frame);
    }
    int32_t scriptTimeout() override { return timeout; }
    void setScriptTimeout(int32_t seconds) override { timeout = seconds > 0 ? seconds : timeout; }
    bool scriptStuckDisabled() override { return false; }
    bool scriptStuckDialogDisabled() override { return stuckDialogDisabled; }
    void setScriptStuckDialogDisabled(bool disabled) override { stuckDialogDisabled = disabled; }

    MovieFacts movieFacts(uint64_t) override
    {
        MovieFacts facts;
        facts.fileSize = 5;
        facts.urlParts[0] = "small.zkt";
        facts.urlParts[1] = "file";
        facts.urlParts[2] = "/lab/";
        return facts;
    }
    std::vector<uint8_t> movieFile(uint64_t) override { return { 'Z', 'K', 'T', 10, 0 }; }
    bool movieFinishedLoading(uint64_t) override { return true; }
    std::optional<std::vector<uint8_t>> movieDebugId(uint64_t movie) override
    {
        auto found = debugIds.find(movie);
        if (found == debugIds.end())
            return std::nullopt;
        return found->second;
    }

    bool objectExists(uint64_t id) override { return objects.count(id) != 0; }
    std::vector<DebugMember> members(uint64_t id, bool) override { return objects[id].members; }
    std::optional<DebugMember> member(uint64_t id, const std::string& name, bool) override
    {
        for (const DebugMember& m : objects[id].members) {
            if (m.name == name)
                return m;
        }
        return std::nullopt;
    }
    DebugValue objectValue(uint64_t id) override
    {
        return objects[id].clip ? DebugValue::ofClip(id, 2, "MovieClip") : DebugValue::ofObject(id, 1, false, "Object");
    }
    void setMember(uint64_t id, const std::string& name, const DebugValue& value) override
    {
        for (DebugMember& m : objects[id].members) {
            if (m.name == name) {
                m.value = value;
                return;
            }
        }
        objects[id].members.push_back({ name, value, 0 });
    }
    std::optional<DebugValue> frameName(const std::string& name) override
    {
        auto found = frameNames.find(name);
        if (found == frameNames.end())
            return std::nullopt;
        return found->second;
    }
    void setFrameName(const std::string& name, const DebugValue& value) override { frameNames[name] = value; }
    std::optional<std::vector<DebugMember>> frameVariables(uint32_t depth, uint64_t& activationId) override
    {
        if (depth >= frames.size())
            return std::nullopt;
        activationId = 0x7000 + depth;
        return frames[depth];
    }
    bool isClip(uint64_t id) override { return objects.count(id) && objects[id].clip; }
    std::optional<DebugValue> clipProperty(uint64_t id, uint32_t index) override
    {
        auto found = objects[id].properties.find(index);
        if (found == objects[id].properties.end())
            return std::nullopt;
        return found->second;
    }
    void setClipProperty(uint64_t id, uint32_t index, const DebugValue& value) override
    {
        objects[id].properties[index] = value;
    }
    std::optional<WatchWords> watchWords(uint64_t id, const std::string& name) override
    {
        if (!member(id, name, false))
            return std::nullopt;
        return objects[id].watches[name];
    }
    void setWatchWords(uint64_t id, const std::string& name, WatchWords words) override { objects[id].watches[name] = words; }

    bool debugMode { true };
    // The player runs script-VM code: its requests go to a VM bridge.
    bool scriptVM { false };
    DebuggerConnectionSettings settings;
    bool stopRequested { false };
    int resumes { 0 };
    int continues { 0 };
    bool terminable { false };
    bool terminated { false };
    PlayerStatusFacts status;
    int32_t timeout { 15 };
    bool stuckDialogDisabled { false };
    std::vector<std::string> log;
    std::map<uint64_t, Object> objects;
    std::map<std::string, DebugValue> frameNames;
    std::vector<std::vector<DebugMember>> frames;
    std::map<uint64_t, std::vector<uint8_t>> debugIds;
};

// Answers the host prompt from a list (nothing once it is used up) and the wait for a debugger
// with a prepared descriptor.
class FakePrompt : public DebuggerConnectionPrompt {
public:
    std::optional<std::string> promptForHost() override
    {
        ++hostPrompts;
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int waitForDebugger(const std::string& host, int32_t port) override
    {
        waits.push_back(host + ":" + std::to_string(port));
        return descriptor;
    }

    std::deque<std::optional<std::string>> answers;
    int hostPrompts { 0 };
    std::vector<std::string> waits;
    int descriptor { -1 };
};

} // namespace debugger::testing
