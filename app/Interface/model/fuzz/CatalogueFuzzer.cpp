// Catalogue texts of any content: the reader either refuses with a reason or hands over records
// with the fields the database reads.
#include "app/Interface/model/CloudLab.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    lab::CatalogueReading read = lab::readCatalogue(text);
    if (!read.ok) {
        if (read.error.empty())
            std::abort();
        return 0;
    }
    for (const auto& record : read.catalogue.substances) {
        if (record.size() < 12 || record[0].empty())
            std::abort();
    }
    for (const auto& record : read.catalogue.reactions) {
        if (record.size() < 10 || record[1].empty())
            std::abort();
    }
    return 0;
}
