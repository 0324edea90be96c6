#include "host_ios/runtime/ZKTPlayer.h"

#include "host_ios/audio/CTSoundMix.h"

#include "host_ios/runtime/PlayerStageView.h"
#include "host_ios/runtime/VoiceMicrophoneInput.h"
#include "host_ios/runtime/VoiceStreamOutput.h"

#include "movie/display/DisplayPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/CreatePlayer.h"
#include "player/core/PlayerMovieDebugSink.h"
#include "player/core/PlayerSound.h"
#include "player/view/View.h"

namespace runtime {

namespace {

ZKTPlayer* s_instance = nullptr;

} // namespace

ZKTPlayer* ZKTPlayer::instance(bool debugger, grumel::GC* gc)
{
    if (!s_instance)
        s_instance = new ZKTPlayer(debugger, gc);
    return s_instance;
}

ZKTPlayer* ZKTPlayer::existing()
{
    return s_instance;
}

namespace {

hostios::CTAudioQueueOutput::QueueFactory& audioQueueFactory()
{
    static hostios::CTAudioQueueOutput::QueueFactory factory;
    return factory;
}

} // namespace

void ZKTPlayer::setAudioQueueFactory(hostios::CTAudioQueueOutput::QueueFactory factory)
{
    audioQueueFactory() = std::move(factory);
}

ZKTPlayer::ZKTPlayer(bool debugger, grumel::GC* gc)
    : m_gc(gc)
{
    m_globals.startup();
    m_globals.setDebuggingPlayer(debugger);
    // Enhanced microphones capture through the voice unit.
    VoiceMicrophoneInput::install();
    // While they do, a stream's sound plays through the same unit, so its echo is taken out.
    VoiceStreamOutput::install();
    // The process mixer plays through the host's audio queue (or its wall-clock fallback).
    player::CTGlobals::setSoundMixFactory([](std::recursive_mutex& soundLock) -> std::unique_ptr<glimt::sound::SoundMix> {
        return std::make_unique<hostios::CTSoundMix>(soundLock, audioQueueFactory());
    });
    m_player = player::createCTPlayer(m_globals, gc, nullptr, m_platform);
    // Scripts' URL loads run through the host's streams, started at the player's URL step.
    if (m_player) {
        m_services = std::make_unique<player::CorePlayerServices>(*m_player);
        m_services->setURLStreamOpener(&m_urlStreams);
        m_services->setURLRequestHost(&m_browser);
        m_browser.setPlayer(m_player);
        m_player->setServices(m_services.get());
    }
    m_glue = std::make_unique<CTPlayerTimerGlue>(m_player, m_runLoop);
    m_glue->setTickHooks(&m_tickHooks);
    m_context.player = m_player;
    m_context.sound = m_player ? &m_player->sound() : nullptr;
    // The movies' debugging and telemetry tags reach the player's sessions.
    if (m_player) {
        m_debugSink = std::make_unique<player::PlayerMovieDebugSink>(*m_player);
        m_context.debugger = m_debugSink.get();
    }
    m_display = std::make_unique<movie::DisplayPlayer>(nullptr, &m_context);
    m_context.displayList = m_display.get();
    m_context.actions = m_display.get();
}

ZKTPlayer::~ZKTPlayer()
{
    shutdownPlayer();
    m_context.displayList = nullptr;
    m_context.actions = nullptr;
    m_display.reset();
    m_glue.reset();
    m_globals.shutdown();
    if (s_instance == this)
        s_instance = nullptr;
}

PlayerStageView* ZKTPlayer::attachStageView(player::PlayerAvmCore& scripts, std::unique_ptr<player::ViewClient> client)
{
    m_stageView.reset();
    if (!m_player)
        return nullptr;
    m_stageView = std::make_unique<PlayerStageView>(*m_player, scripts, std::move(client), m_display.get());
    return m_stageView.get();
}

void ZKTPlayer::detachStageView()
{
    m_stageView.reset();
}

bool ZKTPlayer::describeGPUSurface(glimt::render::GPUSurfaceDescription& out) const
{
    return m_stageView && m_stageView->view().describeGPUSurface(out);
}

bool ZKTPlayer::SoundTickHooks::soundOutputFailed()
{
    hostios::CTSoundMix* mix = soundMix();
    return mix && mix->output().needsPump();
}

void ZKTPlayer::SoundTickHooks::pumpSoundOutput()
{
    if (hostios::CTSoundMix* mix = soundMix())
        mix->output().pump();
}

hostios::CTSoundMix* ZKTPlayer::SoundTickHooks::soundMix() const
{
    return dynamic_cast<hostios::CTSoundMix*>(m_holder.m_globals.existingSoundMix());
}

void ZKTPlayer::shutdownPlayer()
{
    // The view's input side reads the script core that goes with the player.
    m_stageView.reset();
    if (m_glue)
        m_glue->killTimers();
    player::CorePlayer* corePlayer = m_player;
    m_player = nullptr;
    m_context.player = nullptr;
    m_context.bytecode = nullptr;
    m_context.sound = nullptr;
    m_context.debugger = nullptr;
    m_debugSink.reset();
    bool alive = corePlayer && player::CTGlobals::isPlayerInstanceAlive(corePlayer);
    // Streams still queued are dropped, and the services leave before the player they serve;
    // the registry stops the player's running streams as the player goes.
    if (alive && m_services) {
        m_services->processURLQueues(true);
        corePlayer->setServices(nullptr);
    }
    m_services.reset();
    if (alive)
        player::destroyCTPlayer(corePlayer);
}

} // namespace runtime
