#include "media/sound/Nellymoser.h"

namespace glimt::sound {

// FIXME: the Nellymoser codec; until it exists a channel of these formats finds no decoder
// and is purged.
std::unique_ptr<SoundDecoder> createNellymoserSoundDecoder()
{
    return nullptr;
}

} // namespace glimt::sound
