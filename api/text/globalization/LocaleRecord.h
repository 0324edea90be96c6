#pragma once

#include "api/text/globalization/GlobalizationStatus.h"

#include <cstdint>
#include <memory>

namespace platform {
class PlatformLocale;
}

namespace apitext {

// Where one part of a locale name lies in it; start -1 when the part is absent.
struct LocaleSpan {
    int32_t start { -1 };
    int32_t length { 0 };
};

enum class LocaleField { WholeName, Language, Script, LikelyScript, Region, LikelyRegion, Variant };

// A locale identifier as scripts give it, parsed and normalised in place ("EN_us" becomes
// "en-US"), with the likely script and region that fill in what the name leaves out, and the
// platform locale the services use (none for records made only to be compared).
struct LocaleRecord {
    static constexpr int32_t kNameCapacity = 200;

    char name[kNameCapacity] {};
    char likelyScript[6] {};
    char likelyRegion[4] {};
    LocaleSpan language;
    LocaleSpan script;
    LocaleSpan region;
    LocaleSpan variant;
    LocaleSpan keywords;
    std::unique_ptr<platform::PlatformLocale> platformLocale;

    // A new record for the name (null: "i-default"), parsed. A name of 200 bytes or more is
    // kept empty.
    static LocaleRecord* create(const char* name, GlobalizationStatus* status);
    // A copy with its own platform locale; a null record gives a new "i-default" record.
    static LocaleRecord* clone(const LocaleRecord* record, GlobalizationStatus* status);
    static void release(LocaleRecord* record);

    // Replaces the name and parses it again (the spans and likely subtags follow).
    void setName(const char* text);

    // Copies the field, NUL-terminated, and returns its length plus one; capacity 0 only
    // measures. A field that does not fit gives 13 and an empty buffer.
    static int32_t getField(LocaleRecord* record, LocaleField kind, char* buffer, int32_t capacity, GlobalizationStatus* status);
    static int32_t getName(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
    static int32_t getLanguage(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
    static int32_t getVariant(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
    // The script (region) as written, else the likely one with the fallback warning.
    static int32_t getScript(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);
    static int32_t getRegion(LocaleRecord* record, char* buffer, int32_t capacity, GlobalizationStatus* status);

    static int32_t countKeywords(LocaleRecord* record, GlobalizationStatus* status);
    static int32_t getKeywordName(LocaleRecord* record, int32_t index, char* buffer, int32_t capacity, GlobalizationStatus* status);
    static int32_t getKeywordValue(LocaleRecord* record, const char* keyword, char* buffer, int32_t capacity, GlobalizationStatus* status);

    // 2 for right-to-left scripts, 4 for Mongolian, 1 for the rest.
    static int32_t getTextDirectionClass(LocaleRecord* record, GlobalizationStatus* status);
    static platform::PlatformLocale* cfLocale(LocaleRecord* record, GlobalizationStatus* status);

    ~LocaleRecord();

private:
    void parse();
    void findLikelySubtags();
};

} // namespace apitext
