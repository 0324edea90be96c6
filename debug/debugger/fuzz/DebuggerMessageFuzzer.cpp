// Arbitrary bytes from a debugger: cut into frames in blocks of varying size and dispatched to a
// player's debugger with a stand-in player (running script-VM code with a stand-in VM debugger
// when the first byte is odd); the same bytes also read as a movie's debug information, plain
// and behind the signature.
#include "debug/debugger/DebuggerWire.h"
#include "debug/debugger/PlayerDebugger.h"
#include "debug/debugger/tests/FakePlayerHost.h"
#include "debug/debugger/tests/RecordingVMBridge.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    debugger::testing::FakePlayerHost host;
    host.objects[0x100].members = { { "x", debugger::DebugValue::ofNumber(1, "1"), 0 } };
    host.objects[0x100].clip = true;
    host.objects[0x100].properties[0] = debugger::DebugValue::ofNumber(1, "1");
    auto agent = std::make_shared<debugger::PlayerDebuggerAgent>();
    // The VM's stand-in outlives the player that points at it.
    debugger::testing::RecordingVMBridge vm;
    debugger::PlayerDebugger player(agent, host, true, nullptr);
    player.objectCreated(0x100, true);
    if (size && (data[0] & 1)) {
        host.scriptVM = true;
        player.setVMBridge(&vm);
        player.addVMScripts(0xB1, { "a.gs", "b.gs" });
    }

    player.loadDebugInfo(data, size, 0xA1);
    std::vector<uint8_t> signed_ { 'F', 'T', 'D', 6 };
    signed_.insert(signed_.end(), data, data + size);
    player.loadDebugInfo(signed_.data(), signed_.size(), 0xA2);

    debugger::FrameAssembler assembler;
    size_t offset = 0;
    size_t block = size ? data[0] % 7 + 1 : 1;
    while (offset < size) {
        size_t take = std::min(block, size - offset);
        bool sound = assembler.append(data + offset, take, [&](std::vector<uint8_t>&& frame) {
            player.handleMessage(frame.data(), frame.size());
        });
        if (!sound)
            break;
        offset += take;
        block = block * 3 % 97 + 1;
    }
    player.breakCheck(0xA2, 10, 1, {});
    player.movieUnloaded(0xA2);
    player.movieDestroyed(0xA1);
    return 0;
}
