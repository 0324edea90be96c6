#pragma once

#include "media/sound/SoundDecoder.h"

#include <memory>

namespace glimt::sound {

// The decoder of format codes 4, 5 and 6 (64-byte packets of 256 samples each).
std::unique_ptr<SoundDecoder> createNellymoserSoundDecoder();

} // namespace glimt::sound
