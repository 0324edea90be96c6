#pragma once

#include <cstdint>

namespace glimt::sound {

// Volume and pan as five percentages. A stereo frame (L, R) becomes
// L' = volume (leftToLeft L + rightToLeft R) / 10000, R' = volume (leftToRight L + rightToRight R)
// / 10000, a mono sample volume s / 100; each truncated toward zero and saturated to 16 bits.
struct SoundXform {
    int32_t volume { 100 };
    int32_t leftToLeft { 100 };
    int32_t rightToLeft { 0 };
    int32_t leftToRight { 0 };
    int32_t rightToRight { 100 };

    bool isIdentity() const
    {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 && rightToRight == 100;
    }
    bool operator==(const SoundXform&) const = default;

    // outer applied after inner: the matrix outer x inner, the volumes multiplied; each
    // product divided by 100 with truncation toward zero.
    static SoundXform concat(const SoundXform& inner, const SoundXform& outer);
    // Transforms 16-bit samples in place (8-bit output is never transformed).
    void apply(int16_t* samples, int32_t frames, bool stereo) const;
};

} // namespace glimt::sound
