/*
 * Plays an application in the real player, adding the script runtime, movie playback and
 * extensions to what HeadlessRuntime does. setApplicationDirectory() creates the runtime and the
 * playback, so compiled blocks must be added before it, while extensions and the root movie are
 * loaded after it. The first failure to load is kept in m_loadError; while it is set scriptWorld()
 * gives null, and the script events and stage view that depend on it are withheld. Invokes that
 * arrive before the first tick wait in m_pendingInvokes until a frame has been run or presented.
 */
#include "host_ios/app/launcher/PlayerRuntime.h"

#include "app/CoreScript/LaboratoryBlock.h"
#include "gc/GCHeap.h"
#include "host_ios/app/CTAppDescriptor.h"
#include "host_ios/app/DesktopComponents.h"
#include "host_ios/runtime/PlayerStageView.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "platform/PlatformTime.h"
#include "platform/RegularFile.h"
#include "player/core/CorePlayer.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "player/library/extensions/ExtensionHost.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace hostios {

// The input time starts at the moment of launch, so timeSinceLastUserInput() has a sensible answer
// before any input comes.
PlayerRuntime::PlayerRuntime(const ApplicationPaths& paths, std::FILE* out, std::function<void(int)> exitCode)
    : HeadlessRuntime(paths, out)
    , m_exitCode(std::move(exitCode))
    , m_sandboxChecker(paths)
    , m_lastUserInput(platform::currentTimeMillis() / 1000)
{
}

PlayerRuntime::~PlayerRuntime()
{
    // The extensions' finalizers run at exit, after the exiting event, while the player lives.
    if (m_extensions)
        m_extensions->finalizeAll();
    // The view is reached through m_runtime, so it has to go while the runtime still exists. The
    // two global pointers are cleared next, as they lead to this object and to the registry it
    // owns.
    detachStageView();
    player::app::setNativeApplicationHost(nullptr);
    player::extensions::setExtensionRegistry(nullptr);
    // The playback was built on a reference to the runtime and must be gone before terminate().
    m_playback.reset();
    if (m_runtime) {
        // The runtime holds plain pointers to this object and its checker; they are taken back
        // before it shuts down.
        m_runtime->setApplicationDelegate(nullptr);
        m_runtime->setSandboxPermissionChecker(nullptr);
        runtime::QORRuntime::terminate();
    }
}

void PlayerRuntime::setPresenter(runtime::FramePresenter* presenter)
{
    // Remembered even without a playback: setApplicationDirectory() hands it over when it makes
    // one.
    m_presenter = presenter;
    if (m_playback)
        m_playback->setPresenter(presenter);
}

void PlayerRuntime::setApplicationDirectory(const std::string& directory)
{
    HeadlessRuntime::setApplicationDirectory(directory);
    m_sandboxChecker.setApplicationDirectory(directory);
    // The runtime is made once. A later call changes only the directory held by the base class and
    // the sandbox checker.
    if (m_runtime)
        return;
    // The runtime takes the page heap made here and destroys it at teardown.
    platform::initTimerBase();
    grumel::GCHeap::enterLockInit();
    grumel::GCHeap::init(grumel::GCHeapConfig());
    m_runtime = &runtime::QORRuntime::instance();
    // Both are in place before launch(), so that anything the runtime asks of them while starting
    // finds them.
    m_runtime->setApplicationDelegate(this);
    m_runtime->setSandboxPermissionChecker(&m_sandboxChecker);
    std::u16string folder = std::filesystem::path(directory).u16string();
    // A launch for a script debugger makes the script core with its debugger support.
    bool debugging = player::launcherDebuggerSettings().enabled;
    m_runtime->launch(folder.c_str(), folder.c_str(), debugging, false, nullptr, nullptr);
    // The desktop's camera screen and picture picker.
    if (runtime::ZKTPlayer* holder = m_runtime->platformPlayer(); holder && holder->player())
        holder->player()->setComponentFactory(std::make_unique<hostios::DesktopComponentFactory>());
    // From here on m_runtime and m_playback exist together, which loadMainMovie() relies on when
    // it uses the playback after testing only the runtime.
    m_playback = std::make_unique<runtime::MoviePlayback>(*m_runtime);
    m_playback->setPresenter(m_presenter);
    // The laboratory's classes are compiled into the launcher: movies whose stub names them load them.
    if (player::PlayerAvmCore* core = m_runtime->scriptCore())
        lab::registerLaboratory(*core);
    // This is where the blocks collected by addCompiledBlock() are registered, so that must be
    // called earlier. A refused block records an error but does not stop the others; the error
    // then keeps the root movie from loading.
    for (const auto& [stub, block] : m_blocks) {
        if (!m_playback->registerCompiledBlock(stub, block))
            m_loadError = "a compiled block cannot be registered";
    }
    player::app::setNativeApplicationHost(this);
}

namespace {

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::string error;
    // The reason for a failure is dropped, as the callers need only know whether the bytes were
    // read.
    return platform::readRegularFile(path, bytes, error);
}

} // namespace

bool PlayerRuntime::addCompiledBlock(const std::string& abcPath)
{
    std::vector<uint8_t> stub, block;
    // The stub lies beside the block under the same name: "lib/menu.abc" pairs with
    // "lib/menu.stub". Unless both can be read, nothing is added.
    std::string stubPath = std::filesystem::path(abcPath).replace_extension(".stub").string();
    if (!readBytes(abcPath, block) || !readBytes(stubPath, stub))
        return false;
    m_blocks.emplace_back(std::move(stub), std::move(block));
    return true;
}

void PlayerRuntime::registerExtensions(const std::vector<std::string>& ids, const std::string& extensionsDirectory)
{
    HeadlessRuntime::registerExtensions(ids, extensionsDirectory);
    // Contexts made by scripts post their status events to the player's message queue; the
    // registry's own poster is for contexts made outside the player.
    // "CTHideAneSymbols" binds the entry points under "<id>_<name>".
    const CTAppDescriptor* descriptor = CTAppDescriptor::activeDescriptor();
    const platform::plist::PlistValue* hide = descriptor ? descriptor->bundle().info.find("CTHideAneSymbols") : nullptr;
    // Only a boolean true hides the symbols; a missing key, a value of another kind or no active
    // descriptor leaves them as they are.
    bool hideSymbols = hide && hide->kind == platform::plist::PlistKind::Boolean && hide->boolean;
    m_extensions = std::make_unique<player::extensions::ExtensionRegistry>(m_paths.bundleDirectory(), hideSymbols, [](std::function<void()>) { });
    for (const std::string& error : m_extensions->registerExtensions(ids, extensionsDirectory))
        std::fprintf(stderr, "glimt-app: %s\n", error.c_str());
    // Published before the library movies load below, so the registry can already be found by
    // then.
    player::extensions::setExtensionRegistry(m_extensions.get());
    // Each extension's library movie brings its script half; its programs reach the root
    // movie's domain ahead of the root movie's own.
    for (const std::string& id : ids) {
        player::extensions::ExtensionRecord* record = m_extensions->find(id);
        // An extension the registry does not hold is passed over; without a playback no library is
        // loaded, but the extension stays registered.
        if (!record || !m_playback)
            continue;
        std::vector<uint8_t> bytes;
        if (readBytes(record->libraryMoviePath(), bytes) && m_playback->loadExtensionLibrary(id, bytes))
            continue;
        // Without its script half the extension is absent: its native half goes too.
        std::fprintf(stderr, "glimt-app: extension %s: cannot load its library movie %s\n", id.c_str(),
            record->libraryMoviePath().c_str());
        m_extensions->unregister(id);
    }
}

player::PlayerAvmCore* PlayerRuntime::scriptWorld() const
{
    // The common gate for script work: null without a runtime or after a load error. Callers test
    // it and then do nothing or answer false.
    return m_runtime && m_loadError.empty() ? m_runtime->scriptCore() : nullptr;
}

runtime::PlayerStageView* PlayerRuntime::attachStageView(std::unique_ptr<player::ViewClient> client)
{
    player::PlayerAvmCore* core = scriptWorld();
    runtime::ZKTPlayer* holder = m_runtime ? m_runtime->platformPlayer() : nullptr;
    // The client was passed by value, so on this early return it is destroyed and the caller does
    // not get it back.
    if (!core || !holder)
        return nullptr;
    return holder->attachStageView(*core, std::move(client));
}

void PlayerRuntime::detachStageView()
{
    // Goes to the holder directly and not through scriptWorld(), so the view is detached even
    // after a load error.
    if (runtime::ZKTPlayer* holder = m_runtime ? m_runtime->platformPlayer() : nullptr)
        holder->detachStageView();
}

runtime::PlayerStageView* PlayerRuntime::stageView() const
{
    runtime::ZKTPlayer* holder = m_runtime ? m_runtime->platformPlayer() : nullptr;
    // A load error hides the view even while the holder still has one.
    return holder && scriptWorld() ? holder->stageView() : nullptr;
}

void PlayerRuntime::setApplicationIdentity(const std::string& appID, const std::string& publisherID)
{
    HeadlessRuntime::setApplicationIdentity(appID, publisherID);
    // The runtime learns the identity only if it exists already, so setApplicationDirectory() has
    // to come first for it to be told.
    if (m_runtime)
        m_runtime->setApplicationIdentity(appID, publisherID);
    m_identity.applicationID = appID;
    m_identity.publisherID = publisherID;
    m_sandboxChecker.setIdentity(appID, publisherID);
}

void PlayerRuntime::setApplicationVersion(const std::string& version)
{
    HeadlessRuntime::setApplicationVersion(version);
    m_identity.version = version;
    m_sandboxChecker.setVersion(version);
}

bool PlayerRuntime::deliver(const InvokeEvent& event)
{
    player::app::InvokeData data;
    data.currentDirectory = event.currentDirectory;
    data.reason = event.reason;
    // Every argument keeps its place: a string, an object and a string arrive as a string, null
    // and a string.
    for (const InvokeArgument& argument : event.arguments) {
        // FIXME: an object argument (a notification's payload) becomes its properties' object
        // once the invoke data carries objects; it is passed as null meanwhile.
        if (argument.kind == InvokeArgument::Kind::String)
            data.arguments.emplace_back(argument.text);
        else
            data.arguments.emplace_back(std::nullopt);
    }
    player::PlayerAvmCore* core = scriptWorld();
    return core && player::app::dispatchInvokeEvent(*core, data);
}

bool PlayerRuntime::dispatchInvoke(const InvokeEvent& event)
{
    HeadlessRuntime::dispatchInvoke(event);
    // The root movie's scripts (and their listeners) start with its first frame.
    if (!m_playback || m_playback->ticks() == 0) {
        // A copy is kept for deliverPendingInvokes(). The false returned here means not delivered
        // yet, and the event is not lost.
        m_pendingInvokes.push_back(event);
        return false;
    }
    return deliver(event);
}

bool PlayerRuntime::hasSuspendListener() const
{
    player::PlayerAvmCore* core = scriptWorld();
    return core && player::app::hasApplicationListener(*core, "suspend");
}

void PlayerRuntime::dispatchSuspend()
{
    HeadlessRuntime::dispatchSuspend();
    if (player::PlayerAvmCore* core = scriptWorld())
        player::app::dispatchApplicationEvent(*core, "suspend", false, true);
}

void PlayerRuntime::dispatchExiting()
{
    HeadlessRuntime::dispatchExiting();
    if (player::PlayerAvmCore* core = scriptWorld())
        player::app::dispatchApplicationEvent(*core, "exiting", false, false);
}

void PlayerRuntime::setActive(bool active)
{
    // Before the first tick the event is not sent, and unlike an invoke it is not kept for later.
    if (player::PlayerAvmCore* core = scriptWorld(); core && m_playback && m_playback->ticks() > 0)
        player::app::dispatchApplicationEvent(*core, active ? "activate" : "deactivate", false, true);
}

namespace {

void sendPlayerLifeEvent(runtime::QORRuntime* host, player::PlayerEvent event)
{
    // These events go to the player's services and not through scriptWorld(), so a load error does
    // not hold them back. Without a runtime, player or services nothing happens.
    player::CorePlayer* player = host ? host->player() : nullptr;
    if (player && player->services())
        player->services()->dispatchPlayerEvent(event);
}

} // namespace

void PlayerRuntime::pauseForBackground()
{
    sendPlayerLifeEvent(m_runtime, player::PlayerEvent::InBackground);
}

void PlayerRuntime::resumeFromBackground()
{
    sendPlayerLifeEvent(m_runtime, player::PlayerEvent::InForeground);
}

void PlayerRuntime::setOnscreen(bool onscreen)
{
    sendPlayerLifeEvent(m_runtime, onscreen ? player::PlayerEvent::Onscreen : player::PlayerEvent::Offscreen);
}

void PlayerRuntime::exit(int code)
{
    // The code is handed over before the flag is raised, so whoever sees the request finds the
    // code already reported. The callback must not be empty, as calling an empty std::function
    // throws.
    m_exitCode(code);
    m_exitRequested = true;
}

void PlayerRuntime::recordUserInput()
{
    m_lastUserInput = platform::currentTimeMillis() / 1000;
}

int PlayerRuntime::timeSinceLastUserInput() const
{
    // Whole seconds since the launch or the latest recordUserInput().
    return static_cast<int>(platform::currentTimeMillis() / 1000 - m_lastUserInput);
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
    // The base's yes stands here, and loadMainMovie() then deals with the missing runtime or keeps
    // the recorded error.
    if (!m_loadError.empty() || !m_runtime)
        return true;
    return m_runtime->admitMainMovie(url, namespaceLevel);
}

void PlayerRuntime::loadMainMovie(const std::string& url)
{
    // There is no runtime when setApplicationDirectory() was not called; the message then ends in
    // "(no application directory)", and otherwise in the runtime's own reason.
    if (!m_runtime || !m_runtime->bootstrapFailure().empty()) {
        m_loadError = "the runtime could not start"
            + (m_runtime ? ": " + m_runtime->bootstrapFailure() : std::string(" (no application directory)"));
        return;
    }
    HeadlessRuntime::loadMainMovie(url);
    // An error already recorded, such as a block that would not register, ends the load here and
    // keeps its own message.
    if (!m_loadError.empty())
        return;
    std::optional<std::string> path = m_paths.filePathForApplicationURL(url);
    std::vector<uint8_t> bytes;
    // This text stands when the URL maps to no path, because the read is then skipped.
    std::string readError = "not inside the application folder";
    if (!path || !platform::readRegularFile(*path, bytes, readError)) {
        m_loadError = "cannot read the root movie " + url + ": " + readError;
        return;
    }
    runtime::PlayStatus status = m_playback->load(url, bytes);
    if (status != runtime::PlayStatus::Completed) {
        m_loadError = url + ": " + m_playback->describe(status);
    }
}

int PlayerRuntime::apiLevel() const
{
    if (m_runtime && m_runtime->player())
        return m_runtime->player()->apiLevel();
    return HeadlessRuntime::apiLevel();
}

double PlayerRuntime::frameRate() const
{
    // A rate of zero or less counts as not known yet, and the base class answers.
    if (m_runtime && m_runtime->player() && m_runtime->player()->frameRate() > 0)
        return m_runtime->player()->frameRate();
    return HeadlessRuntime::frameRate();
}

bool PlayerRuntime::stageSize(int& width, int& height) const
{
    movie::ScriptPlayer* root = m_runtime ? m_runtime->rootMovie() : nullptr;
    if (!root)
        return false;
    const foundation::SRECT& frame = root->frameRect();
    // The window's size is cut as the frames drawn for it are.
    long largest = movie::DisplayCanvasRenderer::largestSide;
    // The frame is measured in twentieths of a pixel: 11000 gives 550 pixels, and 11010 is 550.5
    // and rounds to 551. The subtraction is done in 64 bits so that far apart edges cannot
    // overflow, and an empty frame still gives one pixel.
    width = static_cast<int>(std::clamp(std::lround((int64_t(frame.xmax) - frame.xmin) / 20.0), 1L, largest));
    height = static_cast<int>(std::clamp(std::lround((int64_t(frame.ymax) - frame.ymin) / 20.0), 1L, largest));
    return true;
}

runtime::PlayStatus PlayerRuntime::runFrame()
{
    if (!m_playback)
        return runtime::PlayStatus::NoRuntime;
    // The frame runs first, as it is the argument of the call; waiting invokes follow it, when the
    // root movie's scripts have had the chance to add their listeners.
    return deliverPendingInvokes(m_playback->runFrames(1));
}

double PlayerRuntime::tickInterval() const
{
    // The rate is taken as at least 1, which avoids a division by zero and keeps this value to a
    // second at most. At 24 frames a second it is about 41.67 ms, returned as 0.04167 seconds
    // unless the playback chooses another interval.
    double frameMilliseconds = 1000.0 / std::max(frameRate(), 1.0);
    return (m_playback ? m_playback->tickInterval(frameMilliseconds) : frameMilliseconds) / 1000.0;
}

void PlayerRuntime::deliverMessagesUntil(std::chrono::steady_clock::time_point deadline)
{
    if (!m_playback) {
        // With nothing to deliver the time is still waited out, so the caller's pace stays the
        // same.
        std::this_thread::sleep_until(deadline);
        return;
    }
    m_playback->deliverMessagesUntil(deadline);
}

runtime::PlayStatus PlayerRuntime::presentFirstFrame()
{
    if (!m_playback)
        return runtime::PlayStatus::NoRuntime;
    // Invokes held since the launch go out here as well, after whichever comes first of this and
    // runFrame().
    return deliverPendingInvokes(m_playback->presentLoadedFrame());
}

runtime::PlayStatus PlayerRuntime::deliverPendingInvokes(runtime::PlayStatus status)
{
    // The list is taken out before it is walked: a listener may cause another invoke to be queued,
    // which then joins the member and not the list in use. The clear() makes sure the moved-from
    // member is empty.
    std::vector<InvokeEvent> pending = std::move(m_pendingInvokes);
    m_pendingInvokes.clear();
    for (const InvokeEvent& event : pending)
        deliver(event);
    // The frame's status passes through unchanged, whatever became of the invokes.
    return status;
}

int PlayerRuntime::framesPlayed() const
{
    return m_runtime && m_runtime->player() ? m_runtime->player()->statistics().framesPlayed : 0;
}

} // namespace hostios
