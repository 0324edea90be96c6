/*
 * Folds nested volume and pan transforms into one with 64-bit integer arithmetic and runs a
 * transform over samples in place; a concatenated transform can round differently from its two
 * parts applied in turn.
 */
#include "media/sound/SoundXform.h"

#include <algorithm>

namespace glimt::sound {

SoundXform SoundXform::concat(const SoundXform& inner, const SoundXform& outer)
{
    // Matrices [leftToLeft, rightToLeft; leftToRight, rightToRight], outer x inner.
    SoundXform result;
    // Widened before multiplying so that large percentages do not overflow; inner 33 with outer 50
    // gives 1650 / 100 = 16.
    result.volume = int32_t(int64_t(inner.volume) * outer.volume / 100);
    result.leftToLeft = int32_t((int64_t(outer.leftToLeft) * inner.leftToLeft + int64_t(outer.rightToLeft) * inner.leftToRight) / 100);
    result.rightToLeft = int32_t((int64_t(outer.leftToLeft) * inner.rightToLeft + int64_t(outer.rightToLeft) * inner.rightToRight) / 100);
    result.leftToRight = int32_t((int64_t(outer.leftToRight) * inner.leftToLeft + int64_t(outer.rightToRight) * inner.leftToRight) / 100);
    result.rightToRight = int32_t((int64_t(outer.leftToRight) * inner.rightToLeft + int64_t(outer.rightToRight) * inner.rightToRight) / 100);
    return result;
}

void SoundXform::apply(int16_t* samples, int32_t frames, bool stereo) const
{
    if (isIdentity())
        return;
    auto saturate = [](int64_t value) { return int16_t(std::clamp<int64_t>(value, -32768, 32767)); };
    // Mono has no second channel, so only the volume counts here.
    if (!stereo) {
        for (int32_t i = 0; i < frames; ++i)
            samples[i] = saturate(int64_t(volume) * samples[i] / 100);
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        // Both channels are read before either is written, since the new right sample needs the
        // old left one.
        int64_t left = samples[2 * i];
        int64_t right = samples[2 * i + 1];
        samples[2 * i] = saturate(volume * (leftToLeft * left + rightToLeft * right) / 10000);
        samples[2 * i + 1] = saturate(volume * (leftToRight * left + rightToRight * right) / 10000);
    }
}

} // namespace glimt::sound
