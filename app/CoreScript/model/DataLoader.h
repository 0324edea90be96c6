#pragma once

#include "app/CoreScript/model/ChemicalDatabase.h"

#include <functional>
#include <optional>
#include <string>

namespace lab {

// The four data files, read strictly one after another: substances from the first two, the
// starred marks restored, reactions from the last two, then the saved laboratory restored.
// A file that cannot be read is reported by name and the chain goes on with the next one.
struct DataFiles {
    static constexpr const char* kSubstances = "/CSV/cdb.csv";
    static constexpr const char* kMoreSubstances = "/CSV/odb.csv";
    static constexpr const char* kReactions = "/CSV/rdb.csv";
    static constexpr const char* kMoreReactions = "/CSV/ordb.csv";
};

struct LoadSteps {
    // Gives the text of a file, or nullopt with the reason in the error.
    std::function<std::optional<std::string>(const std::string& path, std::string& error)> read;
    std::function<void()> restoreStars;
    std::function<void()> restoreLab;
    std::function<void(const std::string&)> trace;
};

// The line written for a data file that could not be read.
std::string dataFileError(const std::string& path, const std::string& reason);

// One file's records into the database, in file order (substance positions count from 0).
void installSubstances(ChemicalDatabase& database, const std::vector<CsvRecord>& records);
void installReactions(ChemicalDatabase& database, const std::vector<CsvRecord>& records);

// Runs the whole chain at once; each step is what the completion of one file runs.
void loadDatabase(ChemicalDatabase& database, const LoadSteps& steps);

} // namespace lab
