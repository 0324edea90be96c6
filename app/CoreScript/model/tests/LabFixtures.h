#pragma once

#include "app/CoreScript/model/DataLoader.h"
#include "app/CoreScript/model/LabModel.h"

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

} // namespace lab::testing
