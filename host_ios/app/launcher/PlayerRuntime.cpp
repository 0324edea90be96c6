#include "host_ios/app/launcher/PlayerRuntime.h"

#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"
#include "player/CorePlayer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace hostios {

PlayerRuntime::PlayerRuntime(const ApplicationPaths& paths, std::FILE* out, std::function<void(int)> exitCode)
    : HeadlessRuntime(paths, out)
    , m_exitCode(std::move(exitCode))
{
}

PlayerRuntime::~PlayerRuntime()
{
    m_playback.reset();
    if (m_runtime) {
        m_runtime->setApplicationDelegate(nullptr);
        runtime::QORRuntime::terminate();
    }
}

void PlayerRuntime::setPresenter(runtime::FramePresenter* presenter)
{
    m_presenter = presenter;
    if (m_playback)
        m_playback->setPresenter(presenter);
}

void PlayerRuntime::setApplicationDirectory(const std::string& directory)
{
    HeadlessRuntime::setApplicationDirectory(directory);
    if (m_runtime)
        return;
    // The runtime takes the page heap made here and destroys it at teardown.
    platform::initTimerBase();
    grumel::GCHeap::enterLockInit();
    grumel::GCHeap::init(grumel::GCHeapConfig());
    m_runtime = &runtime::QORRuntime::instance();
    m_runtime->setApplicationDelegate(this);
    std::u16string folder = std::filesystem::path(directory).u16string();
    m_runtime->launch(folder.c_str(), folder.c_str(), false, false, nullptr, nullptr);
    m_playback = std::make_unique<runtime::MoviePlayback>(*m_runtime);
    m_playback->setPresenter(m_presenter);
}

void PlayerRuntime::setMaxMovieVersion(int version)
{
    HeadlessRuntime::setMaxMovieVersion(version);
    if (m_runtime)
        m_runtime->setMaxMovieVersion(version);
}

bool PlayerRuntime::admitMainMovie(const std::string& url, int namespaceLevel)
{
    // The header check names a missing or unreadable movie; the runtime decides admission.
    if (!HeadlessRuntime::admitMainMovie(url, namespaceLevel))
        return false;
    if (!m_loadError.empty() || !m_runtime)
        return true;
    return m_runtime->admitMainMovie(url, namespaceLevel);
}

void PlayerRuntime::loadMainMovie(const std::string& url)
{
    if (!m_runtime || !m_runtime->bootstrapFailure().empty()) {
        m_loadError = "the runtime could not start"
            + (m_runtime ? ": " + m_runtime->bootstrapFailure() : std::string(" (no application directory)"));
        return;
    }
    HeadlessRuntime::loadMainMovie(url);
    if (!m_loadError.empty())
        return;
    std::optional<std::string> path = m_paths.filePathForApplicationURL(url);
    std::ifstream in(path.value_or(""), std::ios::binary);
    if (!in) {
        m_loadError = "cannot read the root movie " + url;
        return;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    runtime::PlayStatus status = m_playback->load(url, bytes);
    if (status != runtime::PlayStatus::Completed)
        m_loadError = url + ": " + runtime::describePlayStatus(status);
}

int PlayerRuntime::apiLevel() const
{
    if (m_runtime && m_runtime->player())
        return m_runtime->player()->apiLevel();
    return HeadlessRuntime::apiLevel();
}

double PlayerRuntime::frameRate() const
{
    if (m_runtime && m_runtime->player() && m_runtime->player()->frameRate() > 0)
        return m_runtime->player()->frameRate();
    return HeadlessRuntime::frameRate();
}

runtime::PlayStatus PlayerRuntime::runFrame()
{
    return m_playback ? m_playback->runFrames(1) : runtime::PlayStatus::NoRuntime;
}

int PlayerRuntime::framesPlayed() const
{
    return m_runtime && m_runtime->player() ? m_runtime->player()->statistics().framesPlayed : 0;
}

} // namespace hostios
