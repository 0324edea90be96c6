/*
 * Checks how a locale name is parsed, normalised and read back, and how status codes combine. A
 * name becomes a record once, in create; fields, keywords and text direction are then read from
 * that record, the texts through caller-supplied buffers that can be measured first. Where the
 * name has no script or region, getScript and getRegion fall back to the likely one and say so in
 * the status. The last test covers the rule by which a stored status gives way to a new one.
 */
#include "api/text/globalization/LocaleRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace apitext {
namespace {

// Hands the record back through release, so each test owns its records by scope.
struct RecordDeleter {
    void operator()(LocaleRecord* record) const { LocaleRecord::release(record); }
};
using RecordPtr = std::unique_ptr<LocaleRecord, RecordDeleter>;

RecordPtr makeRecord(const char* name)
{
    // The odd start value proves that create stores kNoError itself. It does so even for a null,
    // empty or overlong name, so the status does not tell a caller that a name was dropped.
    GlobalizationStatus status = 99;
    RecordPtr record(LocaleRecord::create(name, &status));
    EXPECT_EQ(status, kNoError);
    return record;
}

std::string field(LocaleRecord* record, LocaleField kind)
{
    char buffer[256];
    GlobalizationStatus status = kNoError;
    LocaleRecord::getField(record, kind, buffer, sizeof(buffer), &status);
    // Demands exactly kNoError, so a warning reads as a failure too. The likely fields must
    // therefore come through getField without the fallback warning that getScript and getRegion
    // give.
    return status == kNoError ? buffer : "<failed>";
}

TEST(LocaleRecord, ParsesAndNormalisesNames)
{
    struct Case {
        const char* name;
        // Underscores become hyphens, the language is lower-cased, the script gets one leading
        // capital, and region and variant are upper-cased: zh_hant_tw becomes zh-Hant-TW.
        const char* normalised;
        const char* language;
        const char* script;
        const char* region;
        const char* variant;
        // Takes the region into account: pa alone is not tested, but pa-PK gives Arab and zh-TW
        // gives Hant.
        const char* likelyScript;
        // Follows language and script, not the region in the name: zh-TW gives CN, while zh-Hant
        // gives TW and pa-PK gives IN.
        const char* likelyRegion;
    };
    static const Case cases[] = {
        { "EN_us", "en-US", "en", "", "US", "", "Latn", "US" },
        { "zh_hant_tw", "zh-Hant-TW", "zh", "Hant", "TW", "", "Hant", "TW" },
        { "sr-latn", "sr-Latn", "sr", "Latn", "", "", "Latn", "RS" },
        { "en-US-posix", "en-US-POSIX", "en", "", "US", "POSIX", "Latn", "US" },
        // The third token matches no rule: the whole name is the language, lower-cased, and
        // the region read before still covers its letters.
        { "de-DE-1901", "de-de-1901", "de-de-1901", "", "de", "", "", "de" },
        { "en-US-x-private", "en-us-x-private", "en-us-x-private", "", "us", "", "", "us" },
        { "", "", "", "", "", "", "", "" },
        { "zh-TW", "zh-TW", "zh", "", "TW", "", "Hant", "CN" },
        { "zh-Hant", "zh-Hant", "zh", "Hant", "", "", "Hant", "TW" },
        { "en", "en", "en", "", "", "", "Latn", "US" },
        { "es-419", "es-419", "es", "", "419", "", "Latn", "ES" },
        { "i-default", "i-default", "i-default", "", "", "", "", "" },
        { "pa_PK", "pa-PK", "pa", "", "PK", "", "Arab", "IN" },
        { "de-DE-1abc-fonipa", "de-DE-1ABC-FONIPA", "de", "", "DE", "1ABC-FONIPA", "Latn", "DE" },
        { "my", "my", "my", "", "", "", "Mymr", "MM" },
        { "yi", "yi", "yi", "", "", "", "Hebr", "" },
        { "verylonglanguage", "verylonglanguage", "verylonglanguage", "", "", "", "", "" },
    };
    for (const Case& c : cases) {
        RecordPtr record = makeRecord(c.name);
        EXPECT_STREQ(record->name, c.normalised) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::Language), c.language) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::Script), c.script) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::Region), c.region) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::Variant), c.variant) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::LikelyScript), c.likelyScript) << c.name;
        EXPECT_EQ(field(record.get(), LocaleField::LikelyRegion), c.likelyRegion) << c.name;
    }
}

TEST(LocaleRecord, NullNameIsDefaultAndLongNamesAreEmpty)
{
    EXPECT_STREQ(makeRecord(nullptr)->name, "i-default");
    // 16 characters before the run make 206 in all, over the limit. The name is dropped whole, not
    // cut, and create still returns a record.
    std::string longName = "en-US@collation=" + std::string(190, 'a');
    EXPECT_STREQ(makeRecord(longName.c_str())->name, "");
    // 199 characters and the closing NUL fill the 200 bytes exactly, so this is the longest name
    // that is kept.
    std::string justFits(199, 'a');
    EXPECT_STREQ(makeRecord(justFits.c_str())->name, justFits.c_str());
}

TEST(LocaleRecord, ScriptAndRegionFallBackToLikelySubtags)
{
    RecordPtr en = makeRecord("en");
    char buffer[16];
    GlobalizationStatus status = kNoError;
    // The returned length counts the closing NUL: four letters of Latn make 5, and the empty
    // script further down makes 1.
    EXPECT_EQ(LocaleRecord::getScript(en.get(), buffer, sizeof(buffer), &status), 5);
    EXPECT_STREQ(buffer, "Latn");
    EXPECT_EQ(status, kUsingFallbackWarning);
    LocaleRecord::getRegion(en.get(), buffer, sizeof(buffer), &status);
    EXPECT_STREQ(buffer, "US");
    EXPECT_EQ(status, kUsingFallbackWarning);

    RecordPtr enUS = makeRecord("en-US");
    LocaleRecord::getRegion(enUS.get(), buffer, sizeof(buffer), &status);
    // The warning from the calls before is gone, so getRegion stores its own outcome rather than
    // keeping the higher code.
    EXPECT_EQ(status, kNoError);
    // Even an empty likely script is a fallback.
    RecordPtr unknown = makeRecord("qq");
    EXPECT_EQ(LocaleRecord::getScript(unknown.get(), buffer, sizeof(buffer), &status), 1);
    EXPECT_EQ(status, kUsingFallbackWarning);
}

TEST(LocaleRecord, FieldBuffersMeasureAndOverflow)
{
    RecordPtr record = makeRecord("en-US");
    GlobalizationStatus status = kNoError;
    // A null buffer with capacity 0 asks for the size needed, here five letters and the NUL, and
    // is no error.
    EXPECT_EQ(LocaleRecord::getName(record.get(), nullptr, 0, &status), 6);
    EXPECT_EQ(status, kNoError);
    // One byte too small for en-US with its NUL. The filler shows that the call itself empties the
    // buffer instead of leaving a cut name or old contents.
    char small[5] = "xxxx";
    EXPECT_EQ(LocaleRecord::getName(record.get(), small, sizeof(small), &status), 0);
    EXPECT_EQ(status, kBufferOverflowError);
    EXPECT_STREQ(small, "");
    // Null is accepted only with capacity 0; with a capacity of 4 it is an illegal argument.
    EXPECT_EQ(LocaleRecord::getName(record.get(), nullptr, 4, &status), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
    EXPECT_EQ(LocaleRecord::getName(nullptr, small, sizeof(small), &status), 0);
    EXPECT_EQ(status, kIllegalArgumentError);
    // A null status pointer does nothing.
    EXPECT_EQ(LocaleRecord::getName(record.get(), small, sizeof(small), nullptr), 0);
}

TEST(LocaleRecord, ReadsKeywords)
{
    RecordPtr record = makeRecord("de@collation=phonebook;calendar=gregorian");
    GlobalizationStatus status = kNoError;
    ASSERT_EQ(LocaleRecord::countKeywords(record.get(), &status), 2);
    char buffer[32];
    LocaleRecord::getKeywordName(record.get(), 0, buffer, sizeof(buffer), &status);
    // Keywords keep the order of the name, so collation comes before calendar; they are not
    // sorted.
    EXPECT_STREQ(buffer, "collation");
    LocaleRecord::getKeywordName(record.get(), 1, buffer, sizeof(buffer), &status);
    EXPECT_STREQ(buffer, "calendar");
    LocaleRecord::getKeywordName(record.get(), 2, buffer, sizeof(buffer), &status);
    // An index equal to the count is already out of range. A keyword that is not in the name gives
    // the same code below.
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    LocaleRecord::getKeywordValue(record.get(), "calendar", buffer, sizeof(buffer), &status);
    EXPECT_STREQ(buffer, "gregorian");
    EXPECT_EQ(status, kNoError);
    LocaleRecord::getKeywordValue(record.get(), "currency", buffer, sizeof(buffer), &status);
    EXPECT_EQ(status, kIndexOutOfBoundsError);
    // A value longer than the buffer reads as empty, without a status.
    char tiny[4];
    LocaleRecord::getKeywordValue(record.get(), "collation", tiny, sizeof(tiny), &status);
    EXPECT_STREQ(tiny, "");
    // The status held kIndexOutOfBoundsError before this call, so the short buffer really does
    // store kNoError. getName reports kBufferOverflowError in the same situation, so a caller here
    // cannot tell a value that did not fit by the status.
    EXPECT_EQ(status, kNoError);

    RecordPtr civil = makeRecord("en@calendar=islamic-civil");
    LocaleRecord::getKeywordValue(civil.get(), "calendar", buffer, sizeof(buffer), &status);
    // A hyphen belongs to the value and does not end it.
    EXPECT_STREQ(buffer, "islamic-civil");

    // Commas separate keywords as semicolons do, and are rewritten to them.
    RecordPtr commas = makeRecord("de@collation=phonebook,calendar=gregorian");
    EXPECT_EQ(LocaleRecord::countKeywords(commas.get(), &status), 2);
    EXPECT_STREQ(commas->name, "de@collation=phonebook;calendar=gregorian");

    RecordPtr bare = makeRecord("de@collation");
    LocaleRecord::getKeywordValue(bare.get(), "collation", buffer, sizeof(buffer), &status);
    // A keyword without an equals sign is found but has no value to read, which is a different
    // code from a missing keyword.
    EXPECT_EQ(status, kUnexpectedToken);
    // The temporary record lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    EXPECT_EQ(LocaleRecord::countKeywords(makeRecord("en").get(), &status), 0);
}

TEST(LocaleRecord, TextDirectionClasses)
{
    struct Case {
        const char* name;
        int32_t direction;
    };
    // The script decides, not the language alone: mn gives 1, but mn-Mong gives 4. The
    // right-to-left ar, he-IL and ur give 2.
    static const Case cases[] = { { "ar", 2 }, { "he-IL", 2 }, { "mn-Mong", 4 }, { "en", 1 }, { "ur", 2 }, { "mn", 1 } };
    for (const Case& c : cases) {
        // Starts at a nonzero code so that the check below shows the call clearing it.
        GlobalizationStatus status = 5;
        EXPECT_EQ(LocaleRecord::getTextDirectionClass(makeRecord(c.name).get(), &status), c.direction) << c.name;
        EXPECT_EQ(status, kNoError);
    }
}

TEST(LocaleRecord, CloneCopiesEveryField)
{
    RecordPtr record = makeRecord("zh_hant_tw@calendar=chinese");
    GlobalizationStatus status = kNoError;
    RecordPtr copy(LocaleRecord::clone(record.get(), &status));
    // The copy carries the normalised name, not the spelling passed to create, and has to be
    // released separately from the original.
    EXPECT_STREQ(copy->name, record->name);
    EXPECT_EQ(field(copy.get(), LocaleField::Script), "Hant");
    EXPECT_EQ(LocaleRecord::countKeywords(copy.get(), &status), 1);
    // Cloning null gives a default record, just as create does for a null name.
    RecordPtr fromNull(LocaleRecord::clone(nullptr, &status));
    EXPECT_STREQ(fromNull->name, "i-default");
}

TEST(GlobalizationStatus, HigherStatusWins)
{
    struct Case {
        GlobalizationStatus stored;
        GlobalizationStatus code;
        GlobalizationStatus result;
    };
    // An error replaces a warning and is not replaced by one, and 0 does not clear a stored error.
    // The pairs are tried in both orders: kIllegalArgumentError wins over kParseError whichever
    // comes first, so the result does not depend on the order of the calls.
    static const Case cases[] = {
        { 0, kUsingFallbackWarning, kUsingFallbackWarning },
        { kUsingDefaultWarning, kUsingFallbackWarning, kUsingDefaultWarning },
        { kUsingFallbackWarning, kUsingDefaultWarning, kUsingDefaultWarning },
        { kParseError, kUsingFallbackWarning, kParseError },
        { kUsingFallbackWarning, kParseError, kParseError },
        { kParseError, 0, kParseError },
        { kParseError, kIllegalArgumentError, kIllegalArgumentError },
        { kIllegalArgumentError, kParseError, kIllegalArgumentError },
    };
    for (const Case& c : cases) {
        GlobalizationStatus status = c.stored;
        setStatusIfHigher(&status, c.code);
        EXPECT_EQ(status, c.result) << c.stored << " " << c.code;
    }
    EXPECT_STREQ(globalizationStatusString(kUsingDefaultWarning), "usingDefaultWarning");
    EXPECT_STREQ(globalizationStatusString(kMemoryAllocationError), "memoryAllocationError");
    // A number without a name of its own still gives a printable string, not null.
    EXPECT_STREQ(globalizationStatusString(42), "errorCodeUnknown");
}

} // namespace
} // namespace apitext
