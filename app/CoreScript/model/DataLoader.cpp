/*
 * Fills the chemical database from CSV text in one synchronous chain. Each path goes through the
 * read callback and a fresh CsvTable, and the resulting records are handed to the database one by
 * one. Reactions are added after both substance files and the star callback have had their turn.
 */
#include "app/CoreScript/model/DataLoader.h"

namespace lab {

std::string dataFileError(const std::string& path, const std::string& reason)
{
    return "Error reading the data file " + path + " (" + reason
        + "). The server may be busy. Try refreshing the page.";
}

void installSubstances(ChemicalDatabase& database, const std::vector<CsvRecord>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        // An empty record is skipped but still uses up its index, so later substances keep their
        // position in the file.
        if (!records[i].empty())
            database.cAddChem(records[i], double(i));
    }
}

void installReactions(ChemicalDatabase& database, const std::vector<CsvRecord>& records)
{
    for (const CsvRecord& record : records) {
        if (!record.empty())
            database.cAddReaction(record);
    }
}

void loadDatabase(ChemicalDatabase& database, const LoadSteps& steps)
{
    auto records = [&](const char* path) -> std::optional<std::vector<CsvRecord>> {
        std::string error;
        std::optional<std::string> text = steps.read ? steps.read(path, error) : std::nullopt;
        // A failed read ends this file only, as nullopt makes the caller skip the install. An
        // unset read callback ends here too, reported as "not found".
        if (!text) {
            if (steps.trace)
                steps.trace(dataFileError(path, error.empty() ? "not found" : error));
            return std::nullopt;
        }
        CsvTable table;
        table.decode(*text);
        return std::move(table.records());
    };
    if (auto substances = records(DataFiles::kSubstances))
        installSubstances(database, *substances);
    if (auto substances = records(DataFiles::kMoreSubstances))
        installSubstances(database, *substances);
    if (steps.restoreStars)
        steps.restoreStars();
    if (auto reactions = records(DataFiles::kReactions))
        installReactions(database, *reactions);
    if (auto reactions = records(DataFiles::kMoreReactions))
        installReactions(database, *reactions);
    if (steps.restoreLab)
        steps.restoreLab();
}

} // namespace lab
