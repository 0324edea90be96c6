#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace grumel {
class GC;
class GCRoot;
}

namespace movie {
class ScriptPlayer;
}

namespace pondrak {
class LibraryToplevel;
}

namespace player {
class CorePlayer;
class PlayerAvmCore;
class SandboxPermissionChecker;
}

namespace runtime {

class ZKTPlayer;

// The application as the runtime reaches it: the exit code and the exit sequence flag.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void setExitCode(int32_t code) = 0;
    virtual void setInSystemInitiatedExitSequence(bool inSequence) = 0;
};

// A security context as the runtime makes them for its own code and for the root content.
// FIXME: the URL security subsystem's contexts replace this record when it exists.
struct SecurityContext {
    static constexpr int32_t runtimeSandbox = 4;
    static constexpr int32_t applicationSandbox = 5;

    std::string url;
    int32_t contentVersion { 0 };
    int32_t sandboxType { 0 };
    bool runtimePrivilege { false };
    // The domain already has its toplevel: the player does not bind its stage classes again.
    bool toplevelBound { false };
};

// The process's single application-runtime object: it builds the platform player, bootstraps
// the script world (root movie, script core, the runtime's security context, toplevel) and
// then serves the content start: admitting the main movie at an API level and making the root
// content's security context. It keeps a collector of its own and lives until the process ends
// or terminate is called; the process-exit handler and terminate run its destructor at most once
// between them, and a later instance() makes a new runtime.
class QORRuntime {
public:
    static constexpr const char* runtimeVersion = "33.1.1.345";
    static constexpr int32_t patchLevel = 345;
    // The URL that names the runtime's own code for its security context.
    static constexpr const char* runtimeNamespaceUrl = "app-runtime:/glimt/runtime";
    static constexpr int32_t initialMaxMovieVersion = 44;

    // The runtime, made on first use. Without a page heap (or with an aborting one) it is made
    // without a collector and cannot launch.
    static QORRuntime& instance();
    static bool exists();
    // The application's termination: tears the runtime down when it exists.
    static void terminate();

    virtual ~QORRuntime();
    QORRuntime(const QORRuntime&) = delete;
    QORRuntime& operator=(const QORRuntime&) = delete;

    // Builds the platform player and bootstraps the script world. The directories and the
    // debug host are UTF-16 and NUL-terminated; the host may be null; the last argument is
    // always null.
    virtual void launch(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
        bool builtInDebugging, const char16_t* debugHost, const void* reserved);
    // Called by bootstrap inside the script core's exception frame; it does nothing here.
    virtual void startHook(bool debuggerMode, bool builtInDebugging) { }
    // The two forwarders of exit codes (from the native application object and from workers).
    virtual void exitWithCode(int32_t code) { setExitCode(code); }
    virtual void exitFromWorker(int32_t code) { setExitCode(code); }
    virtual void setExitCode(int32_t code);
    virtual void clearSystemInitiatedExit();

    void bootstrap(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
        bool builtInDebugging, const char16_t* debugHost, const void* reserved, player::CorePlayer* player);

    // The movie-version admission of the content start: false refuses the main movie. Only an
    // "app:" URL is read for its version byte; any other URL counts as the newest version.
    bool admitMainMovie(const std::string& url, int32_t requestedLevel);
    // The API level of a movie version: 1 up to version 9, then 2v - 11, at most 77.
    static int32_t apiLevelForVersion(int32_t version);
    // The native path of an "app:" URL: the rest of the URL under the application directory.
    std::string nativePathOf(const std::string& url) const;
    void createContentSecurityContext(const std::string& url);
    // The content start's identity step: the application and publisher ids, and the native
    // application object's host flag handed to the script core: whether the player runs on
    // after an uncaught VerifyError, never in this runtime.
    void setApplicationIdentity(const std::string& appID, const std::string& publisherID);
    const std::string& applicationID() const { return m_applicationID; }
    const std::string& publisherID() const { return m_publisherID; }
    static constexpr bool keepsRunningAfterVerifyError = false;

    // The host's answers to the script core's sandbox questions: bootstrap installs the checker
    // on the script core before any script runs, and the workers the core starts take it too.
    // Setting it after bootstrap replaces the core's; the host clears it (null) before the
    // checker dies, and keeps it alive while workers may run.
    void setSandboxPermissionChecker(player::SandboxPermissionChecker* checker);
    player::SandboxPermissionChecker* sandboxPermissionChecker() const { return m_sandboxChecker; }

    // Where exit codes go; the runtime keeps the last one itself as well.
    void setApplicationDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }
    bool hasExitCode() const { return m_exitCodeSet; }
    int32_t exitCode() const { return m_exitCode; }

    grumel::GC* gc() const { return m_gc; }
    player::CorePlayer* player() const { return m_player; }
    player::PlayerAvmCore* scriptCore() const { return m_scriptCore; }
    movie::ScriptPlayer* rootMovie() const { return m_rootMovie; }
    ZKTPlayer* platformPlayer() const { return m_platformPlayer; }
    pondrak::LibraryToplevel* toplevel() const { return m_toplevel; }
    const std::u16string& applicationDirectory() const { return m_applicationDirectory; }
    const SecurityContext* runtimeSecurityContext() const { return m_runtimeContext.get(); }
    const SecurityContext* contentSecurityContext() const { return m_contentContext.get(); }
    int32_t maxMovieVersion() const { return m_maxMovieVersion; }
    // The application descriptor's maximum replaces the bootstrap value before admission.
    void setMaxMovieVersion(int32_t version) { m_maxMovieVersion = version; }
    bool debuggerMode() const { return m_debuggerMode; }
    // Why the script world was not built (a refused entry, the script core's failure), or empty.
    const std::string& bootstrapFailure() const { return m_bootstrapFailure; }

private:
    QORRuntime();
    // The movie version from the first bytes of an "app:" URL's file, or -1.
    int32_t readMovieVersion(const std::string& url) const;
    void tearDown();

    grumel::GC* m_gc { nullptr };
    grumel::GCRoot* m_root { nullptr };
    pondrak::LibraryToplevel* m_toplevel { nullptr };
    std::u16string m_applicationDirectory;
    std::unique_ptr<SecurityContext> m_runtimeContext;
    std::unique_ptr<SecurityContext> m_contentContext;
    player::CorePlayer* m_player { nullptr };
    player::PlayerAvmCore* m_scriptCore { nullptr };
    movie::ScriptPlayer* m_rootMovie { nullptr };
    int32_t m_maxMovieVersion { 0 };
    // A newer movie is refused.
    bool m_acceptNewerMovies { false };
    bool m_debuggerMode { false };
    ZKTPlayer* m_platformPlayer { nullptr };
    ApplicationDelegate* m_delegate { nullptr };
    player::SandboxPermissionChecker* m_sandboxChecker { nullptr };
    int32_t m_exitCode { 0 };
    bool m_exitCodeSet { false };
    std::string m_bootstrapFailure;
    std::string m_applicationID;
    std::string m_publisherID;
};

} // namespace runtime
