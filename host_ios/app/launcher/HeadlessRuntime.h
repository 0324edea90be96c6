#pragma once

#include "host_ios/app/ApplicationPaths.h"
#include "host_ios/app/ApplicationRuntime.h"

#include <cstdio>
#include <string>

// The runtime face of the headless launcher until the runtime host joins it: it checks
// the root movie (its signature, version and frame rate) and reports what a script
// listener on the native application object would receive, one line each on the output (none
// without one: a user's run prints only what the user needs).
namespace hostios {

struct MovieHeader {
    char signature[4] {};
    int version { 0 };
    double frameRate { 0 };
    int frameCount { 0 };
};

// Reads the header of a plain ("FTK") or zlib ("CTK") movie file; false with a message.
bool readMovieHeader(const std::string& path, MovieHeader&, std::string& error);

class HeadlessRuntime : public ApplicationRuntime {
public:
    HeadlessRuntime(const ApplicationPaths& paths, std::FILE* out)
        : m_paths(paths)
        , m_out(out)
    {
    }

    void setApplicationIdentity(const std::string& appID, const std::string&) override;
    void setApplicationVersion(const std::string& version) override;
    void setResolveURLAgainstRootMovie(bool) override { }
    void setApplicationDirectory(const std::string& directory) override { m_applicationDirectory = directory; }
    void setMaxMovieVersion(int version) override { m_maxVersion = version; }
    bool admitMainMovie(const std::string& url, int namespaceLevel) override;
    void registerExtensions(const std::vector<std::string>& ids, const std::string&) override;
    void createInitialWindow(const NativeWindowInitOptions&, const std::string& title) override;
    void loadMainMovie(const std::string& url) override;
    int apiLevel() const override { return m_apiLevel; }
    bool dispatchInvoke(const InvokeEvent&) override;
    void dispatchSuspend() override;
    void dispatchExiting() override;
    void setActive(bool) override { }
    void pauseForBackground() override { }
    void resumeFromBackground() override { }
    void closeMainWindow() override { }
    void serviceASyncMessages(int) override { }
    double frameRate() const override { return m_header.frameRate; }

    const std::string& loadError() const { return m_loadError; }
    const MovieHeader& header() const { return m_header; }

protected:
    // A line of the host's report on the output, when there is one.
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const ApplicationPaths& m_paths;
    std::FILE* m_out;
    std::string m_applicationDirectory;
    int m_maxVersion { 44 };
    int m_apiLevel { 1 };
    MovieHeader m_header;
    std::string m_loadError;
};

} // namespace hostios
