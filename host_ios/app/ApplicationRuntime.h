#pragma once

#include <optional>
#include <string>
#include <vector>

// The narrow face of the runtime host and its player that the application controller and
// the content start call. The runtime host implements it; tests and the headless launcher
// give their own.
namespace hostios {

// One argument of an invoke event: a string, null, or an object of string properties.
struct InvokeArgument {
    enum class Kind { String, Null, Object } kind { Kind::String };
    std::string text;
    std::vector<std::pair<std::string, std::string>> properties;

    static InvokeArgument string(std::string s) { return { Kind::String, std::move(s), {} }; }
    static InvokeArgument null() { return { Kind::Null, {}, {} }; }
};

struct InvokeEvent {
    std::string currentDirectory;
    std::vector<InvokeArgument> arguments;
    std::optional<std::string> reason; // "standard", "openUrl", "notification"; none for some paths
};

struct NativeWindowInitOptions {
    std::string type { "normal" };
    std::string systemChrome { "standard" };
    bool transparent { false };
    bool minimizable { false };
    bool maximizable { false };
    bool resizable { false };
};

class ApplicationRuntime {
public:
    virtual ~ApplicationRuntime() = default;

    virtual void setApplicationIdentity(const std::string& appID, const std::string& publisherID) = 0;
    virtual void setApplicationVersion(const std::string&) = 0;
    virtual void setApplicationDescriptorXML(const std::string&) { }
    virtual void setResolveURLAgainstRootMovie(bool) = 0;
    virtual void setApplicationDirectory(const std::string&) = 0;
    virtual void setMaxMovieVersion(int) = 0;
    // Records the namespace level and lowers the player's API level by the movie's
    // version; false refuses the movie (the start then raises Error 3311).
    virtual bool admitMainMovie(const std::string& url, int namespaceLevel) = 0;
    virtual void registerExtensions(const std::vector<std::string>& ids, const std::string& extensionsDirectory) = 0;
    virtual void createInitialWindow(const NativeWindowInitOptions&, const std::string& title) = 0;
    virtual void loadMainMovie(const std::string& url) = 0;
    virtual int apiLevel() const = 0;
    // The stage "resize", the initial window's activation and the "primary" status event
    // come before it; returns whether the event's default action was prevented.
    virtual bool dispatchInvoke(const InvokeEvent&) = 0;
    virtual bool hasSuspendListener() const { return true; }
    virtual void dispatchSuspend() = 0;
    // Plain "exiting" (termination) event.
    virtual void dispatchExiting() = 0;
    virtual void setActive(bool active) = 0;
    virtual void pauseForBackground() = 0;
    virtual void resumeFromBackground() = 0;
    // The application's view left the screen (its window hidden) or came back to it.
    virtual void setOnscreen(bool onscreen) { (void)onscreen; }
    virtual void closeMainWindow() = 0;
    virtual int soundsPlaying() const { return 0; }
    virtual bool executeInBackground() const { return false; }
    // Drains the player's asynchronous messages for at most budgetMillis.
    virtual void serviceASyncMessages(int budgetMillis) = 0;
    virtual double frameRate() const = 0;
};

} // namespace hostios
