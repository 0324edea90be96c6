#pragma once

#include "api/display/EventSystem.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pondrak {
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

// The events of loads (Loader, URLStream, URLLoader), each dispatched at its target inside a
// guarded entry of its own: the event is made there, where the collector sees it, and a
// listener's error is reported, never thrown to the caller. They neither bubble nor cancel.

// The header lines ("Name: value") of a header text, in order, the value without the spaces
// around it; lines without a name (a status line) are skipped.
std::vector<std::pair<std::string, std::string>> headerLinesOf(const std::string& headerText);

// A plain Event of the type.
void dispatchLoadEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, const char* type);
// A new event of the class, its constructor's arguments after the type filled by fill (which
// answers their count).
void dispatchNewLoadEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, api::display::ApiClass eventClass,
    const char* type, const std::function<int32_t(pondrak::Atom* arguments)>& fill);
// "ioError" with the error's message and " URL: " and the text.
void dispatchIOErrorEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t errorId, const std::string& text);
// "securityError" with the error's message formatted with up to three arguments.
void dispatchSecurityErrorEvent(
    PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t errorId, const std::vector<std::string>& arguments);
// "securityError" with a message made by the caller.
void dispatchSecurityErrorText(
    PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t errorId, const std::string& message);
void dispatchProgressEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, double loaded, double total);

// What "httpStatus" tells: the status, whether the load was redirected, the URL that answered
// and the response's header lines (as URLRequestHeader objects). The same event class carries
// "httpResponseStatus", sent as the response arrives to those who listen for it.
struct HTTPStatusFields {
    int32_t status { 0 };
    bool redirected { false };
    std::string responseURL;
    std::string headerText;
    const char* type { "httpStatus" };
};
void dispatchHTTPStatusEvent(PlayerAvmCore& core, pondrak::ScriptObject* target, const HTTPStatusFields& fields);

} // namespace player
