// Reaction records of any content: each line of the input is one record, read as a reaction
// file's record and as a catalogue record; each stored reaction is written as an equation, its
// reactants are looked up alone and in pairs under its condition, and a vessel of them steps.
#include "app/CoreScript/model/LabModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    lab::CsvTable table;
    table.setEmbeddedHeader(false);
    table.decode(text);
    lab::ChemicalDatabase db;
    for (const lab::CsvRecord& record : table.records()) {
        db.cAddReaction(record);
        db.cAddReqR(record);
    }
    lab::Domain domain(db);
    lab::Group group(domain);
    size_t tried = 0;
    for (const lab::ReactionRecord* r : db.reactions()) {
        db.iGetFml(r->nm, tried % 2 == 0);
        if (++tried > 8)
            break;
        double t = r->condition == lab::Condition::Range && r->low + 1 < r->high ? (r->low + r->high) / 2 : 25;
        std::vector<lab::Matter*> made;
        for (const std::string& name : r->cA) {
            made.push_back(domain.portion(domain.cCreatMatter(name, 1, t)));
            group.cAddSub(made.back(), double(made.size()));
        }
        bool ignite = r->condition == lab::Condition::Ignite, shock = r->condition == lab::Condition::Shock;
        for (size_t i = 0; i < made.size(); ++i) {
            db.cTry(*made[i], nullptr, 0, &group, ignite, shock);
            db.cTry(*made[i], nullptr, 1, &group, ignite, shock);
            for (size_t j = i + 1; j < made.size(); ++j)
                db.cTry(*made[i], made[j], 0, &group, ignite, shock);
        }
    }
    for (int step = 0; step < 4; ++step)
        group.cExist();
    db.cScan(1);
    return 0;
}
