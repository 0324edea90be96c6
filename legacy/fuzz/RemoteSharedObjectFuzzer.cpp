// A shared-object message from a hostile server, handed to an object bound to nothing: its
// events change, acknowledge, remove and clear the data, report statuses and call the object's
// handlers; then the object looks for its own changes, sizes itself and sends (to nobody). Seeds
// by fuzz/make_remote_shared_object_seeds.py.
#include "legacy/runtime/LegacySharedObject.h"
#include "legacy/runtime/RemoteSharedObject.h"

#include "legacy/tests/LegacyTestPlayer.h"

#include <cstddef>
#include <cstdint>

namespace {

void heardByFuzzedObject(legacy::NativeCallInfo&)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    netconn::SharedObjectMessage message;
    if (netconn::decodeSharedObjectMessage(data, size, false, message) == netconn::SharedObjectDecoding::Malformed)
        return 0;
    legacytest::TestPlayer player(10);
    legacy::ScriptObject* peer = player.newScriptObject(0);
    for (const char* handler : { "onSync", "onStatus", "greet" })
        peer->setVariableByName(handler, player.object(player.newNativeFunction(heardByFuzzedObject, 0)), 0);
    legacy::RemoteSharedObject object(player, *peer, "room", "rtmp://127.0.0.1/app", 0);
    object.resetData();
    object.onMessage(message);
    object.service(0, true);
    object.size();
    object.onMessage(message);
    return 0;
}
