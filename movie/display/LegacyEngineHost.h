#pragma once

#include "foundation/geometry/Geometry.h"
#include "legacy/core/CorePlayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace movie {

class SObject;

// What the player around a legacy engine gives it beyond the display list: its clock and frame
// timing (which the interval timers and socket time-outs follow), the pointer of its view with
// the drag that follows it, the view's keyboard focus and the stage the view shows. A player
// without a view still has a clock and a stage; it answers no pointer and starts no drag.
class LegacyEngineHost {
public:
    virtual ~LegacyEngineHost() = default;

    // The player's millisecond clock, the frame interval in milliseconds and the time the next
    // frame is due on that clock.
    virtual double timeMs() const = 0;
    virtual double frameInterval() const = 0;
    virtual double nextFrameTime() const = 0;
    // Whether timers faster than one 60 Hz tick count as one tick.
    virtual bool capsTimers() const { return true; }

    // The pointer in the root's twips (the stage's coordinates before the view's transform);
    // false when no view takes a pointer.
    virtual bool pointerPosition(foundation::SPOINT* twips) const = 0;
    // Drags the node with the pointer, its centre locked to it or keeping its offset, inside the
    // bounds when given (pixels of the parent's space: left, right, top and bottom as the
    // rectangle's sides, in any order); false when nothing can drag it.
    virtual bool startDrag(SObject& node, bool lockCenter, const foundation::SRECT* bounds) = 0;
    virtual void stopDrag() = 0;
    virtual SObject* draggedNode() const = 0;
    // Moves the dragged node to where the pointer is now (after a script moved it).
    virtual void updateDrag() = 0;
    // What lay under the dragged node at its last drag step, or null.
    virtual SObject* dropTargetOf(const SObject& node) const = 0;

    // The view's keyboard focus moves to the node (null: none), as a script moved it; the view
    // tells the engine of the focus change the way it tells it of the user's (focusMoved).
    virtual void moveKeyboardFocus(SObject* node) = 0;
    // The stage the view shows.
    virtual legacy::LegacyStage& stage() = 0;

    // Security contexts, by the numbers the engine's objects carry: 0 is the root movie's. The
    // context of content from the URL (relative to the root movie's) of the content version,
    // found or made.
    virtual int securityContextForURL(const std::string& url, int version) = 0;
    // Whether code of the first context may script objects of the second, the grants of
    // allowDomain included.
    virtual bool contextMayAccess(int accessor, int target) const = 0;
    // allowDomain (insecure: allowInsecureDomain) by code of the context: code from those
    // domains may script it from now on; false when no argument named one.
    virtual bool grantAccess(int context, const std::vector<std::string>& domains, bool insecure) = 0;

    // The script-timeout clock of the player's script core stops or goes on again; the frame
    // clock starts over after a wait; the platform shows an alert.
    virtual void pauseScriptTimeout(bool paused) = 0;
    virtual void restartFrameClock() = 0;
    virtual void showAlert(const std::string& title, const std::string& text) = 0;

    // What System.capabilities reads of the player: the administrator's settings, TLS sockets,
    // the screen's density.
    virtual legacy::CorePlayer::PlatformFacts platformFacts() const = 0;
    // A span of the player's telemetry session (0 when none records) and its close.
    virtual uint64_t openTelemetrySpan() = 0;
    virtual void closeTelemetrySpan(const char* name, uint64_t start, const std::string& text) = 0;
    // The URL of a security context by its number (empty for none), and a URL resolved against
    // a base through the player's URL map and resolver.
    virtual std::string securityContextURL(int context) const = 0;
    virtual std::string resolveURL(const std::string& url, const std::string& base) const = 0;
    // The platform's part of the server string for content of the version.
    virtual std::string platformServerString(int version) const = 0;
    // Whether code of the context may script the page around the player, and whether there is
    // a page whose context can be had.
    virtual bool mayScriptHostPage(int context) const = 0;
    virtual bool hasHostPageContext() const = 0;
};

} // namespace movie
