#pragma once

#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace lab::testing {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A database of the substance and reaction files in the folder (the repository's data files
// by default).
inline void installFolder(ChemicalDatabase& db, const std::string& folder)
{
    LoadSteps steps;
    steps.read = [&](const std::string& path, std::string& error) -> std::optional<std::string> {
        std::ifstream in(folder + path.substr(4), std::ios::binary);
        if (!in) {
            error = "not found";
            return std::nullopt;
        }
        return readFile(folder + path.substr(4));
    };
    loadDatabase(db, steps);
}

// The fixture substances of the physics tests (test folder, "physics.csv").
inline void installPhysics(ChemicalDatabase& db)
{
    CsvTable table;
    table.decode(readFile(std::string(GLIMT_LAB_TEST_DIR) + "/fixtures/physics.csv"));
    installSubstances(db, table.records());
}

// A portion made by the domain and handed to the contents.
inline Matter* add(Domain& domain, Group& group, const std::string& name, double mass, double temp,
    double position = 0, bool dissolved = false)
{
    Matter* m = domain.portion(domain.cCreatMatter(name, mass, temp));
    if (dissolved)
        m->cFlow(1, "cIsSolu");
    group.cAddSub(m, position);
    return m;
}

inline bool needsWater(const ReactionRecord& r)
{
    for (const std::string& state : r.cS) {
        if (cellNumber(state) == double(kDissolved))
            return true;
    }
    return false;
}

// A temperature inside the window that keeps every reactant in its required state (and water
// liquid for solutions), the room's when it fits; NaN when none does.
inline double temperatureFor(const ChemicalDatabase& db, const ReactionRecord& r)
{
    double low = r.condition == Condition::Range ? r.low : -273;
    double high = r.condition == Condition::Range ? r.high : 3000;
    std::vector<double> candidates { 25 };
    for (double t = std::ceil(low) + 1; t < high && t < 3000; t += 1)
        candidates.push_back(t);
    for (double t : candidates) {
        if (!(low < t && t < high) || (needsWater(r) && !(0 < t && t < 100)))
            continue;
        bool fits = true;
        for (size_t i = 0; i < r.cA.size() && fits; ++i) {
            const SubstanceRecord* s = db.substance(r.cA[i]);
            int required = int(cellNumber(r.cS[i]));
            int state = ChemicalDatabase::stateAt(s->mp, s->bp, t);
            fits = required == kDissolved ? state != kGas || s->solu > 0 : state == required;
        }
        if (fits)
            return t;
    }
    return NAN;
}

} // namespace lab::testing
