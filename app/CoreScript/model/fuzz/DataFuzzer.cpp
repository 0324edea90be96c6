// Data files of any content: the decoder, then the same records installed as substances and as
// reactions, every reaction written as an equation and tried on portions of its reactants.
#include "app/CoreScript/model/LabModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    lab::CsvTable table;
    table.decode(text);
    table.encode();
    lab::ChemicalDatabase db;
    for (size_t i = 0; i < table.records().size(); ++i) {
        db.cAddChem(table.records()[i], double(i));
        db.cAddReaction(table.records()[i]);
        db.cAddReqR(table.records()[i]);
    }
    lab::Domain domain(db);
    lab::Group group(domain);
    size_t tried = 0;
    for (const lab::ReactionRecord* r : db.reactions()) {
        db.iGetFml(r->nm);
        if (++tried > 16)
            break;
        for (const std::string& name : r->cA) {
            lab::Matter* m = domain.portion(domain.cCreatMatter(name, 1, 25));
            group.cAddSub(m, 0);
        }
    }
    for (int step = 0; step < 4; ++step)
        group.cExist();
    db.cScan(1);
    db.cScan(0);
    return 0;
}
