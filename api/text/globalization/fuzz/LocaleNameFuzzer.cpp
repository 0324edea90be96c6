// Locale names of any bytes (up to and past the 200-byte limit): parsed into a record, every
// field read back into buffers of several sizes, the keywords listed and the name matched
// against a fixed locale. Each copy must stay inside its buffer and end in a NUL.

#include "api/text/globalization/LocaleRecord.h"
#include "api/text/globalization/LocaleResolution.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using apitext::LocaleRecord;

// A field read into a buffer of that capacity, guarded on both sides.
void readField(LocaleRecord* record, apitext::LocaleField field, int32_t capacity)
{
    constexpr char kGuard = '\x5A';
    char buffer[256 + 2];
    std::memset(buffer, kGuard, sizeof buffer);
    apitext::GlobalizationStatus status = apitext::kNoError;
    LocaleRecord::getField(record, field, buffer + 1, capacity, &status);
    if (buffer[0] != kGuard || buffer[capacity + 1] != kGuard)
        __builtin_trap();
    if (capacity > 0 && std::memchr(buffer + 1, 0, size_t(capacity)) == nullptr)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size);
    name.resize(std::strlen(name.c_str()));
    apitext::GlobalizationStatus status = apitext::kNoError;
    LocaleRecord* record = LocaleRecord::create(name.c_str(), &status);
    if (!record)
        return 0;
    for (auto field : { apitext::LocaleField::WholeName, apitext::LocaleField::Language, apitext::LocaleField::Script,
             apitext::LocaleField::LikelyScript, apitext::LocaleField::Region, apitext::LocaleField::LikelyRegion,
             apitext::LocaleField::Variant }) {
        for (int32_t capacity : { 0, 1, 3, 8, 256 })
            readField(record, field, capacity);
    }
    char buffer[256];
    status = apitext::kNoError;
    int32_t keywords = LocaleRecord::countKeywords(record, &status);
    for (int32_t i = 0; i < keywords && i < 16; ++i) {
        status = apitext::kNoError;
        if (LocaleRecord::getKeywordName(record, i, buffer, sizeof buffer, &status) > 0 && status == apitext::kNoError) {
            std::string keyword(buffer);
            status = apitext::kNoError;
            LocaleRecord::getKeywordValue(record, keyword.c_str(), buffer, sizeof buffer, &status);
        }
    }
    status = apitext::kNoError;
    LocaleRecord::getTextDirectionClass(record, &status);
    status = apitext::kNoError;
    apitext::compareLocaleNames(name.c_str(), "en-US", "collation", &status);
    status = apitext::kNoError;
    LocaleRecord* copy = LocaleRecord::clone(record, &status);
    if (copy) {
        copy->setName(name.c_str());
        LocaleRecord::release(copy);
    }
    LocaleRecord::release(record);
    return 0;
}
