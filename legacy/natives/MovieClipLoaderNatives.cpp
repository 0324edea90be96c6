// Class 112: MovieClipLoader. Loads and unloads of clips become requests of the player's request
// queue (their events are the loading machinery's); the progress query reads a clip's byte counts.

#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/URLLoadRequest.h"

#include <string>

namespace legacy {

namespace {

enum : int64_t { kConstructor = 0, kLoadClip = 100, kProgress = 101, kUnloadClip = 102 };
// The kind byte of a MovieClipLoader object.
constexpr uint8_t kKindMovieClipLoader = 22;

// Where a load or unload goes: the clip a reference or path names, or a level by number. False for
// anything else, for a path that names nothing, and for a level the running content may not reach.
bool resolveTarget(NativeCallInfo& call, const ScriptAtom& value, URLLoadRequest* request, ScriptThread** clip)
{
    CorePlayer* player = call.player;
    *clip = nullptr;
    ScriptThread* root = player->levelTimeline(0);
    bool mayReachLevels = !root || player->canAccessObject(player->timelineObject(root), false);
    if (value.isNumber()) {
        if (!mayReachLevels)
            return false;
        request->level = player->toInteger(value);
        request->window = "_level" + std::to_string(request->level);
        request->clipPath = request->window;
        *clip = player->levelTimeline(request->level);
        return true;
    }
    if (value.getType() != kTypeClip && value.getType() != kTypeString && value.getType() != kTypeName)
        return false;
    ScriptAtom target = value;
    ScriptThread* found = valueToTimeline(call, target);
    if (!found)
        return false;
    if (found->levelNumber() >= 0 && found->parentThread() == nullptr && !mayReachLevels)
        return false;
    request->window = player->getTargetPath(found, '/');
    request->clipPath = value.getType() == kTypeClip ? player->getTargetPath(found, '.') : textOfValue(player, value);
    if (found->parentThread() == nullptr)
        request->level = found->levelNumber();
    *clip = found;
    return true;
}

void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    self->kind = kKindMovieClipLoader;
    ScriptObject* listeners = player->newScriptArray(0);
    listeners->setElement(0, call.thisValue);
    ScriptAtom list;
    list.initObject(listeners);
    self->setVariableByName("_listeners", list, kVarDontEnum | kVarDontDelete);
    if (player->calcContentVersion() > 8) {
        ScriptAtom no;
        no.initBoolean(false);
        self->setVariableByName("checkPolicyFile", no, kVarDontEnum | kVarDontDelete);
    }
    player->reportObjectToDebugger(self);
}

void progress(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* result = player->newScriptObject(0);
    call.result.initObject(result);
    if (call.argc < 1)
        return;
    URLLoadRequest unused;
    ScriptThread* clip = nullptr;
    double loaded = 0;
    double total = 0;
    if (!resolveTarget(call, call.args[0], &unused, &clip) || !clip || !clip->movieBytes(&loaded, &total))
        return;
    // A count the loader does not know yet reads 0.
    result->setVariableByName("bytesLoaded", player->newNumberAtom(loaded < 0 ? 0 : loaded), 0);
    result->setVariableByName("bytesTotal", player->newNumberAtom(total < 0 ? 0 : total), 0);
}

void loadOrUnload(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    call.result.initBoolean(false);
    bool load = call.methodId == kLoadClip;
    if (!self || self->kind != kKindMovieClipLoader || call.argc < (load ? 2 : 1))
        return;
    URLLoadRequest request;
    request.kind = URLLoadRequest::kLoadsAnswer;
    if (load) {
        if (call.args[0].getType() != kTypeString && call.args[0].getType() != kTypeName)
            return;
        request.url = textOfValue(player, call.args[0]);
        if (isScriptFunctionURL(request.url, LeadingSpaces::Count))
            return;
        request.loader = self;
    }
    ScriptThread* clip = nullptr;
    if (!resolveTarget(call, call.args[load ? 1 : 0], &request, &clip))
        return;
    // Loads and unloads need the player's queue and a display list that places loaded movies.
    if (!player->hasURLLoader() || !player->placesLoadedMovies()) {
        player->raiseNotImplemented(load ? "MovieClipLoader.loadClip" : "MovieClipLoader.unloadClip");
        return;
    }
    ScriptAtom checkPolicy;
    request.checkPolicyFile = load && player->getMemberByName(self, "checkPolicyFile", &checkPolicy) && checkPolicy.isTrue();
    player->queueURLRequest(request);
    call.result.initBoolean(true);
}

} // namespace

void movieClipLoaderNatives(NativeCallInfo& call)
{
    switch (call.methodId) {
    case kConstructor:
        construct(call);
        return;
    case kProgress:
        progress(call);
        return;
    case kLoadClip:
    case kUnloadClip:
        loadOrUnload(call);
        return;
    default:
        return;
    }
}

} // namespace legacy
