// The URL load of a Sound over the host's read streams.
#include "player/library/media/SoundURLStream.h"

#include "player/core/CorePlayer.h"
#include "player/library/media/SoundObjects.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"

namespace player {

namespace {

constexpr int32_t kSoundStreamError = 2032;
constexpr int32_t kUploadRefused = 2049;
constexpr int32_t kHeadersRefused = 2170;

} // namespace

SoundURLStream::SoundURLStream(SoundObject& sound, bool checkPolicyFile)
    : m_sound(grumel::collectorOf(&sound))
    , m_checkPolicyFile(checkPolicyFile)
{
    m_sound = &sound;
}

bool SoundURLStream::open(PlayerAvmCore& core, SecurityContext& caller)
{
    // The host follows redirects itself: a sound may come from any server the load check
    // allows, and the URL that answered decides what scripts may read of it.
    m_opened = ScriptURLLoad::open(core, caller, false);
    return m_opened;
}

void SoundURLStream::detach()
{
    cancel();
    m_sound = nullptr;
}

bool SoundURLStream::askOfStep(URLPermissionAsk& ask) const
{
    ask.target = url;
    switch (m_step) {
    case Step::Upload:
        ask.upload = isMultipartUpload(request.method, request.contentType, request.body);
        ask.wantsData = ask.upload;
        return ask.upload;
    case Step::Headers:
        ask.headerNames = headerNamesOf(request.headerText);
        return !ask.headerNames.empty();
    case Step::Policy:
        ask.wantsData = true;
        return m_checkPolicyFile;
    case Step::Open:
        break;
    }
    return false;
}

bool SoundURLStream::stepAnswered(const URLPermissionAsk& ask, bool allowed)
{
    // The policy file is read for what it allows later; the load goes on either way.
    if (!allowed && m_step != Step::Policy) {
        refuse(ask);
        return false;
    }
    m_step = Step(int(m_step) + 1);
    return true;
}

bool SoundURLStream::mayOpen()
{
    auto self = shared_from_this();
    if (!sound() || m_waiting)
        return false;
    while (m_step != Step::Open) {
        URLPermissionAsk ask;
        if (!askOfStep(ask)) {
            m_step = Step(int(m_step) + 1);
            continue;
        }
        m_waiting = true;
        URLPermissionAnswer answer = askPermission<SoundURLStream>(ask, [ask](SoundURLStream& load, bool allowed) {
            load.m_waiting = false;
            if (load.sound() && load.stepAnswered(ask, allowed))
                load.enqueue();
        });
        if (answer == URLPermissionAnswer::Pending)
            return false;
        m_waiting = false;
        if (!stepAnswered(ask, answer == URLPermissionAnswer::Allowed))
            return false;
    }
    return true;
}

// A refused step ends the load: "securityError" naming the loading code and the target.
void SoundURLStream::refuse(const URLPermissionAsk& ask)
{
    auto self = shared_from_this();
    SoundObject* target = sound();
    detach();
    if (!target)
        return;
    // The Sound stays alive for the event: the collector sees it on the dispatch's frame.
    grumel::GCRootedMember<SoundObject> held(grumel::collectorOf(target));
    held = target;
    target->unlinkStream(this);
    target->endLoadEarly();
    dispatchSecurityErrorEvent(
        *m_core, target, ask.upload ? kUploadRefused : kHeadersRefused, { m_caller->url(), ask.target });
}

void SoundURLStream::streamOpened(int64_t expectedLength)
{
    auto self = shared_from_this();
    if (!sound())
        return;
    m_openSent = true;
    dispatchLoadEvent(*m_core, sound(), "open");
    if (sound())
        sound()->setBytesTotal(expectedLength);
}

void SoundURLStream::responseStatus(int status, const std::string& responseURL)
{
    URLResponse response;
    response.status = status;
    response.url = responseURL;
    responseReceived(response);
}

void SoundURLStream::responseReceived(const URLResponse& response)
{
    if (!sound() || m_finalURLSeen || response.url.empty())
        return;
    m_finalURLSeen = true;
    sound()->setFinalURL(response.url);
}

void SoundURLStream::dataReceived(const uint8_t* bytes, size_t length)
{
    auto self = shared_from_this();
    if (!sound() || length == 0)
        return;
    if (length > 0x7FFFFFFFu || !sound()->appendData(bytes, uint32_t(length))) {
        // More than the Sound can hold: the load fails as a broken one.
        cancel();
        fail();
        return;
    }
    if (sound())
        sound()->addBytesLoaded(int64_t(length));
}

// "complete" goes out before the operation ends; the stream stays with the Sound.
void SoundURLStream::streamCompleted()
{
    auto self = shared_from_this();
    if (SoundObject* target = sound())
        target->finishLoad();
    cancel();
    forgetOperation();
    m_sound = nullptr;
}

void SoundURLStream::streamFailed(int)
{
    auto self = shared_from_this();
    forgetOperation();
    fail();
}

// "ioError" 2032; the URL is told only to a debugging player. Nothing is sent while the player
// quits.
void SoundURLStream::fail()
{
    SoundObject* target = sound();
    if (!target)
        return;
    target->endLoadEarly();
    CorePlayer& player = m_core->corePlayer();
    if (!player.isQuitting() && !player.isTerminating()) {
        std::string message = PlayerAvmCore::utf8(m_core->formatErrorMessage(kSoundStreamError, {}));
        if (m_core->debuggerSupport())
            message += " URL: " + url;
        PlayerAvmCore& core = *m_core;
        dispatchNewLoadEvent(
            core, target, api::display::ApiClass::IOErrorEvent, "ioError", [&](pondrak::Atom* arguments) {
                arguments[0] = core.newStringUTF8(reinterpret_cast<const uint8_t*>(message.c_str()))->toAtom();
                arguments[1] = pondrak::AvmCore::intToAtom(kSoundStreamError);
                return 2;
            });
    }
    m_sound = nullptr;
}

} // namespace player
