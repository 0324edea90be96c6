#pragma once

namespace player {
class PlayerAvmCore;
}

namespace lab {

// Tells the script core of the laboratory's block, compiled into the program: a movie whose
// bytecode stub names it loads the laboratory's classes with their compiled methods.
void registerLaboratory(player::PlayerAvmCore& core);

} // namespace lab
