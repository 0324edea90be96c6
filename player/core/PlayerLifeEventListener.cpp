#include "player/core/PlayerLifeEventListener.h"

#include "player/core/CorePlayer.h"
#include "player/view/View.h"

#include <string>

namespace player {

namespace {

void logLifeEvent(CorePlayer& player, const char* what, const char* tail = "")
{
    player.services()->log(std::string("Player ") + what + " [" + player.movieShortName() + "]" + tail + "\r\n");
}

// After a life-state bit was set: a forced pause or the background pauses the player; off screen
// alone pauses it only when nothing keeps it busy.
void applyPausePolicy(CorePlayer& player, CorePlayerServices& services)
{
    services::PlayerLifecycle& life = services.lifecycle();
    if (player.isPaused())
        return;
    if (life.isForcedPaused() || life.isInBackground()) {
        services.pauseForBackground();
        return;
    }
    if (life.isOffscreen() && life.videoActivity() <= 0 && life.audioActivity() <= 0)
        services.pauseForBackground();
}

// After a life-state bit was cleared: the player resumes unless a forced pause or the background
// still holds it.
void applyResumePolicy(CorePlayer& player, CorePlayerServices& services)
{
    services::PlayerLifecycle& life = services.lifecycle();
    if (life.isForcedPaused() || life.isInBackground())
        return;
    if (player.isPaused())
        services.resumeFromBackground();
}

} // namespace

void PlayerLifeEventListener::onPlayerEvent(CorePlayer& player, PlayerEvent event)
{
    CorePlayerServices* services = player.services();
    if (!services)
        return;
    services::PlayerLifecycle& life = services->lifecycle();
    switch (event) {
    case PlayerEvent::Offscreen:
        return goOffscreen(player, *services);
    case PlayerEvent::Onscreen:
        return comeOnscreen(player, *services);
    case PlayerEvent::InBackground:
        if (!life.isInBackground()) {
            player.writeTelemetryBoolean(".foreground", false);
            logLifeEvent(player, "in background");
            life.setInBackground(true);
            applyPausePolicy(player, *services);
            services->flushDisplay();
        }
        break;
    case PlayerEvent::InForeground:
        if (life.isInBackground()) {
            player.writeTelemetryBoolean(".foreground", true);
            logLifeEvent(player, "in foreground");
            life.setInBackground(false);
            applyResumePolicy(player, *services);
        }
        break;
    case PlayerEvent::ForcedPause:
        // A forced pause takes the player out of full screen first.
        if (!player.views().empty() && player.views().front()->client().isFullScreen())
            player.views().front()->setFullScreen(false, false);
        if (!life.isForcedPaused()) {
            logLifeEvent(player, "forced to pause");
            life.setForcedPaused(true);
            applyPausePolicy(player, *services);
            services->flushDisplay();
        }
        break;
    case PlayerEvent::ForcedResume:
        if (life.isForcedPaused()) {
            logLifeEvent(player, "forced to resume");
            life.setForcedPaused(false);
            applyResumePolicy(player, *services);
        }
        break;
    case PlayerEvent::Pause:
        if (!player.isPaused()) {
            logLifeEvent(player, "kEventPlayerPause event");
            services->pauseForBackground();
            services->flushDisplay();
        }
        break;
    case PlayerEvent::Resume:
        if (player.isPaused()) {
            logLifeEvent(player, "kEventPlayerResume event", " non selective ");
            applyResumePolicy(player, *services);
        }
        break;
    }
    // Every event but the two of the view's visibility ends by recomputing the process's
    // activity level, also when it changed nothing else.
    services->updateActivityLevel();
}

// Off screen the player is throttled unless it plays sound.
void PlayerLifeEventListener::goOffscreen(CorePlayer& player, CorePlayerServices& services)
{
    services::PlayerLifecycle& life = services.lifecycle();
    if (life.isOffscreen())
        return;
    player.writeTelemetryBoolean(".visible", false);
    logLifeEvent(player, "offscreen");
    life.setOffscreen(true);
    if (life.audioActivity() < 1)
        services.enterThrottle();
    services.updateActivityLevel();
}

void PlayerLifeEventListener::comeOnscreen(CorePlayer& player, CorePlayerServices& services)
{
    services::PlayerLifecycle& life = services.lifecycle();
    if (!life.isOffscreen())
        return;
    player.writeTelemetryBoolean(".visible", true);
    logLifeEvent(player, "back onscreen");
    life.setOffscreen(false);
    services.leaveThrottle();
}

} // namespace player
