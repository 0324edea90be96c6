#include "host_ios/runtime/QORRuntime.h"

#include "foundation/text/TextEncoding.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "host_ios/runtime/Deleteable.h"
#include "host_ios/runtime/PlayerEntryBracket.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "platform/RegularFile.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace runtime {

namespace {

QORRuntime* s_runtime = nullptr;

bool s_exitHandlerRegistered = false;

void runAtExit()
{
    QORRuntime::terminate();
}

std::u16string copyUnits(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string();
}

std::string toUtf8(const std::u16string& text)
{
    std::u16string terminated = text + u'\0';
    char* converted = foundation::utf16ToNewUTF8(reinterpret_cast<const uint16_t*>(terminated.c_str()), false);
    if (!converted)
        return {};
    std::string result(converted);
    grumel::systemFree(converted);
    return result;
}

} // namespace

QORRuntime& QORRuntime::instance()
{
    if (!s_runtime) {
        s_runtime = new QORRuntime;
        if (!s_exitHandlerRegistered) {
            s_exitHandlerRegistered = true;
            std::atexit(runAtExit);
        }
    }
    return *s_runtime;
}

bool QORRuntime::exists()
{
    return s_runtime != nullptr;
}

void QORRuntime::terminate()
{
    QORRuntime* runtime = s_runtime;
    s_runtime = nullptr;
    delete runtime;
}

QORRuntime::QORRuntime()
{
    grumel::GCHeap::enterLockInit();
    // The collector on the process heap, and a root over this whole object so that every
    // managed pointer it holds is traced. A refused entry leaves the runtime without both.
    ReducedEntryBracket([this] {
        m_gc = new grumel::GC(grumel::GCHeap::instance(), grumel::CollectorSettings());
        m_root = new grumel::GCRoot(m_gc, this, sizeof(*this));
    });
}

QORRuntime::~QORRuntime()
{
    tearDown();
    if (s_runtime == this)
        s_runtime = nullptr;
}

void QORRuntime::tearDown()
{
    if (!grumel::GCHeap::instance())
        return;
    player::CorePlayer* corePlayer = m_player && player::CTGlobals::isPlayerInstanceAlive(m_player) ? m_player : nullptr;
    // The player and its script core go first, inside the player's collector; the root movie
    // after them, while the display list it placed into still exists.
    DestructionEntryBracket(corePlayer, [this] {
        if (m_platformPlayer)
            m_platformPlayer->shutdownPlayer();
        m_player = nullptr;
        m_scriptCore = nullptr;
        m_toplevel = nullptr;
        // Nodes placed by the root movie's timeline (those a script kept after the timeline
        // moved or removed them too) live on in the display player until it goes: they let go
        // of the timeline before it is deleted.
        if (m_rootMovie && m_platformPlayer && m_platformPlayer->display())
            m_platformPlayer->display()->forgetTimeline(*m_rootMovie);
        delete m_rootMovie;
        m_rootMovie = nullptr;
    });
    m_applicationDirectory.clear();
    m_runtimeContext.reset();
    m_contentContext.reset();
    // Then what lives on the collector, the registered objects, the platform player and its
    // globals, the collector; the heap goes last, outside every entry frame.
    DestructionEntryBracket(nullptr, [this] {
        delete m_root;
        m_root = nullptr;
        Deleteable::destroyAll();
        delete m_platformPlayer;
        m_platformPlayer = nullptr;
        delete m_gc;
        m_gc = nullptr;
    });
    grumel::GCHeap::destroy();
}

void QORRuntime::setSandboxPermissionChecker(player::SandboxPermissionChecker* checker)
{
    m_sandboxChecker = checker;
    if (m_scriptCore)
        m_scriptCore->setSandboxPermissionChecker(checker);
}

void QORRuntime::launch(const char16_t* applicationDirectory, const char16_t* contentDirectory, bool debuggerMode,
    bool builtInDebugging, const char16_t* debugHost, const void* reserved)
{
    if (!m_gc) {
        m_bootstrapFailure = "the runtime has no collector: the heap refused its entry";
        return;
    }
    // Launched once: a second call would build a second script world over the same player.
    if (m_platformPlayer)
        return;
    ZKTPlayer* holder = nullptr;
    ReducedEntryBracket([&holder, debuggerMode, this] { holder = ZKTPlayer::instance(debuggerMode, m_gc); });
    m_platformPlayer = holder;
    bootstrap(applicationDirectory, contentDirectory, debuggerMode, builtInDebugging, debugHost, reserved,
        holder ? holder->player() : nullptr);
}

void QORRuntime::bootstrap(const char16_t* applicationDirectory, const char16_t*, bool debuggerMode,
    bool builtInDebugging, const char16_t*, const void*, player::CorePlayer* corePlayer)
{
    m_debuggerMode = debuggerMode;
    m_player = corePlayer;
    if (!corePlayer || !m_platformPlayer) {
        m_bootstrapFailure = "the heap refused the player";
        return;
    }
    BracketResult result = PlayerEntryBracket(corePlayer, [&] {
        m_maxMovieVersion = initialMaxMovieVersion;
        movie::PlayerContext& context = m_platformPlayer->movieContext();
        m_rootMovie = new movie::ScriptPlayer(&context);
        m_rootMovie->setRoot(true);
        corePlayer->addTimeline(m_rootMovie);

        pondrak::embed::Report failure;
        m_scriptCore = player::PlayerAvmCore::create(*corePlayer, debuggerMode, failure);
        if (!m_scriptCore) {
            m_bootstrapFailure = failure.message.empty() ? "the script core could not be made" : failure.message;
            return;
        }
        context.bytecode = m_scriptCore;
        // The runtime's own code runs privileged, in the runtime sandbox.
        m_runtimeContext = std::make_unique<SecurityContext>();
        m_runtimeContext->url = runtimeNamespaceUrl;
        m_runtimeContext->contentVersion = 33;
        m_runtimeContext->sandboxType = SecurityContext::runtimeSandbox;
        m_runtimeContext->runtimePrivilege = true;
        m_toplevel = m_scriptCore->toplevel();
        m_applicationDirectory = copyUnits(applicationDirectory);
        // Scripts' "app:" URLs read the application directory's files (loads that the core's
        // sandbox checker decides come with their file already named).
        m_platformPlayer->urlStreams().setLocalPathResolver([this](const std::string& url) -> std::optional<std::string> {
            // A ".." step would leave the application directory: such a URL names no file.
            if (url.compare(0, 4, "app:") != 0 || player::applicationURLLeavesFolder(url))
                return std::nullopt;
            // Nor does one that a symbolic link leads out of it.
            std::string path = nativePathOf(url);
            std::string directory = toUtf8(m_applicationDirectory);
            if (!directory.empty() && !platform::realPathStaysInside(directory, path))
                return std::nullopt;
            return path;
        });
        m_scriptCore->setSandboxPermissionChecker(m_sandboxChecker);
        m_scriptCore->createLoginCredentialsStore();
        // No debugger settings record is made: the player has no debugger settings yet.
        // What the start hook throws is reported on the console and bootstrap completes.
        m_scriptCore->runNative([&] { startHook(debuggerMode, builtInDebugging); });
    });
    if (result != BracketResult::Completed && m_bootstrapFailure.empty())
        m_bootstrapFailure = result == BracketResult::Aborted ? "out of memory during bootstrap" : "the heap refused bootstrap";
}

void QORRuntime::setApplicationIdentity(const std::string& appID, const std::string& publisherID)
{
    m_applicationID = appID;
    m_publisherID = publisherID;
    // The native application object carries the host's flags; the core reads the first when a
    // VerifyError goes uncaught.
    if (m_scriptCore)
        m_scriptCore->setKeepsRunningAfterVerifyError(keepsRunningAfterVerifyError);
}

void QORRuntime::setExitCode(int32_t code)
{
    m_exitCode = code;
    m_exitCodeSet = true;
    if (!m_delegate)
        return;
    m_delegate->setExitCode(code);
    m_delegate->setInSystemInitiatedExitSequence(false);
}

void QORRuntime::clearSystemInitiatedExit()
{
    if (m_delegate)
        m_delegate->setInSystemInitiatedExitSequence(false);
}

int32_t QORRuntime::apiLevelForVersion(int32_t version)
{
    if (version <= 9)
        return 1;
    return std::min(2 * version - 11, 77);
}

std::string QORRuntime::nativePathOf(const std::string& url) const
{
    std::string rest = url.substr(std::min<size_t>(4, url.size()));
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    std::string directory = toUtf8(m_applicationDirectory);
    if (directory.empty())
        return rest;
    return directory.back() == '/' ? directory + rest : directory + "/" + rest;
}

int32_t QORRuntime::readMovieVersion(const std::string& url) const
{
    if (url.compare(0, 4, "app:") != 0)
        return -1;
    std::string error;
    int descriptor = platform::openRegularFile(nativePathOf(url), error);
    if (descriptor < 0)
        return -1;
    char bytes[4] = {};
    ssize_t got = ::read(descriptor, bytes, sizeof bytes);
    ::close(descriptor);
    if (got != ssize_t(sizeof bytes))
        return -1;
    bool signature = (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'T' && bytes[2] == 'K';
    return signature ? static_cast<uint8_t>(bytes[3]) : -1;
}

bool QORRuntime::admitMainMovie(const std::string& url, int32_t requestedLevel)
{
    if (m_player)
        m_player->setRequestedApiLevel(requestedLevel);
    int32_t version = readMovieVersion(url);
    if (version < 0)
        version = m_maxMovieVersion;
    else if (version != 255 && version > m_maxMovieVersion && !m_acceptNewerMovies)
        return false;
    int32_t level = std::min(apiLevelForVersion(version), requestedLevel);
    if (m_player)
        m_player->lowerApiLevel(level);
    return true;
}

void QORRuntime::createContentSecurityContext(const std::string& url)
{
    m_contentContext = std::make_unique<SecurityContext>();
    m_contentContext->url = url;
    m_contentContext->contentVersion = m_maxMovieVersion;
    m_contentContext->sandboxType = SecurityContext::applicationSandbox;
    // The domain gets the root toplevel now, so that the player does not bind its stage classes
    // into it again when it asks for one.
    m_contentContext->toplevelBound = m_toplevel != nullptr;
}

} // namespace runtime
