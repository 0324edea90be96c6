/*
 * Implements the runtime interface by writing most calls as short lines into one list, so a test
 * can compare both what was called and in which order. Invoke events are kept whole in a list of
 * their own, and message servicing is only counted. The plain fields level, admit and sounds are
 * the answers the runtime gives, and a test may change them at any moment.
 */
#pragma once

#include "host_ios/app/ApplicationRuntime.h"

#include <string>
#include <vector>

// The runtime face of the application tests: every call recorded, invoke events kept.
namespace hostios {

struct FakeRuntime : ApplicationRuntime {
    std::vector<std::string> calls;
    std::vector<InvokeEvent> invokes;
    int level { 30 };
    bool admit { true };
    int sounds { 0 };
    int drains { 0 };
    int lastBudget { 0 };

    void setApplicationIdentity(const std::string& id, const std::string&) override { calls.push_back("identity " + id); }
    void setApplicationVersion(const std::string& v) override { calls.push_back("version " + v); }
    // Leaves no line, so a test cannot tell from the list whether this was called.
    void setResolveURLAgainstRootMovie(bool) override { }
    void setApplicationDirectory(const std::string& d) override { calls.push_back("directory " + d); }
    void setMaxMovieVersion(int v) override { calls.push_back("max " + std::to_string(v)); }
    // The parameter hides the field of the same name: the line shows the level the caller passed,
    // even while apiLevel answers 30.
    bool admitMainMovie(const std::string& url, int level) override
    {
        calls.push_back("admit " + url + " " + std::to_string(level));
        return admit;
    }
    void registerExtensions(const std::vector<std::string>& ids, const std::string&) override
    {
        // Only the number of ids is written, so two ids give "extensions 2" whatever they are.
        calls.push_back("extensions " + std::to_string(ids.size()));
    }
    void createInitialWindow(const NativeWindowInitOptions&, const std::string& title) override
    {
        calls.push_back("window " + title);
    }
    void loadMainMovie(const std::string& url) override { calls.push_back("load " + url); }
    int apiLevel() const override { return level; }
    bool dispatchInvoke(const InvokeEvent& e) override
    {
        invokes.push_back(e);
        return false;
    }
    void dispatchSuspend() override { calls.push_back("suspend"); }
    void dispatchExiting() override { calls.push_back("exiting"); }
    void setActive(bool a) override { calls.push_back(a ? "active" : "inactive"); }
    void pauseForBackground() override { calls.push_back("pause"); }
    void resumeFromBackground() override { calls.push_back("resume"); }
    void setOnscreen(bool onscreen) override { calls.push_back(onscreen ? "onscreen" : "offscreen"); }
    void closeMainWindow() override { calls.push_back("close"); }
    int soundsPlaying() const override { return sounds; }
    // Kept out of the call list, so repeated servicing does not disturb comparisons of it; only
    // the latest budget is remembered.
    void serviceASyncMessages(int budget) override
    {
        ++drains;
        lastBudget = budget;
    }
    double frameRate() const override { return 30; }
};

} // namespace hostios
