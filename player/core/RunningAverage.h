#pragma once

#include <cstdint>

namespace player {

// An eight-sample running sum without allocation. Index 8 means empty: the first sample
// fills all eight slots, so the average is meaningful at once.
struct RunningAverage {
    uint32_t sum { 0 };
    int32_t index { 8 };
    uint32_t samples[8] {};

    // A value above the limit (compared unsigned, so negative values too) is ignored; a
    // limit of 0 takes every value.
    void add(int32_t value, uint32_t limit)
    {
        uint32_t sample = uint32_t(value);
        if (limit && sample > limit)
            return;
        if (index == 8) {
            for (uint32_t& slot : samples)
                slot = sample;
            sum = sample * 8;
            index = 0;
            return;
        }
        sum = sum - samples[index] + sample;
        samples[index] = sample;
        index = (index + 1) & 7;
    }

    uint32_t average() const { return sum >> 3; }
    bool isEmpty() const { return index == 8; }
};

} // namespace player
