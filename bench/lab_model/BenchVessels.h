#pragma once

// The bench both benchmarks of the model's step use: ten beakers filled with air first, then
// water, an acid in solution, metals, salts and a liquid poured below the air (the air they
// displace spills); every second vessel stirred.

#include "app/CoreScript/model/LabModel.h"

#include <string>

namespace lab::bench {

constexpr int kVessels = 10;
inline const char* const kContents[] = { "NaCl", "CuSO4", "Fe", "Zn", "CaCO3", "C2H5OH", "KMnO4" };

// The mass and temperature of the contents of vessel v.
inline double contentsMass(int v) { return 10 + v; }
inline double contentsTemperature(int v) { return 25 + v; }

inline void fillBench(Domain& domain)
{
    for (int v = 0; v < kVessels; ++v) {
        std::string n = std::to_string(v);
        auto* group = static_cast<Group*>(domain.cCreate("g" + n, "cGroup"));
        domain.cCreate("d" + n, "cDevice", group, "Beaker1");
    }
    domain.cExist();
    for (int v = 0; v < kVessels; ++v) {
        auto* group = static_cast<Group*>(domain.model("g" + std::to_string(v)));
        group->cAddSub(domain.portion(domain.cCreatMatter("H2O", 100, 25)), 9);
        Matter* acid = domain.portion(domain.cCreatMatter("HCl", 30, 25));
        acid->cFlow(1, "cIsSolu");
        group->cAddSub(acid, 9);
        for (const char* name : kContents)
            group->cAddSub(domain.portion(domain.cCreatMatter(name, contentsMass(v), contentsTemperature(v))), 9);
        group->cMix(v % 2 == 0);
    }
}

} // namespace lab::bench
