#pragma once

namespace hostios {
class CTGameInput;
}

namespace player {
class PlayerAvmCore;
}

// The host's side of glimt.ui.GameInput: the game controllers of the main player. The script
// classes become the devices' listener: each frame's announcements and value changes become
// "deviceAdded", "deviceRemoved" and "change" events, each a script entry of its own.
namespace player::gameinput {

// Null parts the classes from the devices (they answer no devices, as without controllers).
void setGameInput(hostios::CTGameInput* gameInput, PlayerAvmCore* core);

} // namespace player::gameinput
