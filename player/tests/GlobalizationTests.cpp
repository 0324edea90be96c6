// The globalization classes as scripts use them: made through their class objects, their
// members called and read by name, their errors by number.

#include "api/display/EventSystem.h"
#include "platform/locale/PlatformLocale.h"
#include "movie/ScriptPlayer.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// Runs the globalization classes through the script interface with the process locale fixed to
// en_US. A test makes its objects and calls inside errorOf, which gives 0 when nothing was thrown
// and the error's number otherwise, and copies the results into plain C++ values there. The
// comparisons follow outside, so no script object is needed by then. The two helpers carry string
// lists between Vector atoms and C++.
class GlobalizationScripts : public ScriptCallTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that the player already starts under a known locale,
        // whatever the host's is.
        platform::setCurrentLocaleIdentifier("en_US");
        ScriptPlayerTest::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the player goes away while en_US is still in force, and the
        // identifier changes after that.
        ScriptPlayerTest::TearDown();
        platform::setCurrentLocaleIdentifier("");
    }

    // Expects the atom of an object vector with string elements, such as getMonthNames returns.
    // The cast below is unchecked, so an atom of another kind must not be passed.
    std::vector<std::string> strings(Atom vector)
    {
        auto* list = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(vector));
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list->get_length(); ++i)
            out.push_back(string(list->getUintProperty(i)));
        return out;
    }
    Atom vectorOf(std::initializer_list<const char*> items)
    {
        // Vector is generic: typedClass applies it to String, and the class that results is the
        // one to construct.
        auto* vectors = static_cast<pondrak::VectorClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* stringVector = vectors->typedClass(core->toplevel()->builtinClass(pondrak::BuiltinClassId::String));
        // Slot 0 is the receiver and is not counted, hence construct(0, argv) with an array of
        // one. The Date objects further down pass 1 with two slots in the same way.
        Atom argv[1] = { stringVector->toAtom() };
        auto* list = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(stringVector->construct(0, argv)));
        // Writing at the index equal to the length appends: the first item goes to 0, the next to
        // 1. An empty list leaves a vector of length 0, not a null one.
        for (const char* item : items)
            list->setUintProperty(list->get_length(), text(item));
        return list->toAtom();
    }
};

TEST_F(GlobalizationScripts, LocaleIDReadsTheNameAsWritten)
{
    struct Case {
        const char* name;
        const char* normalised;
        const char* region;
        const char* regionStatus;
        const char* script;
        const char* variant;
        bool rightToLeft;
    };
    // Traced for "zh-Hant": the name is already in normal form, and its script is read as Hant. It
    // has no region, so getRegion supplies TW and reports usingFallbackWarning. "en_us" does name
    // a region, so only its separator and letter case change and the status is noError. "mn-Mong"
    // shows that a script other than Latin does not by itself mean right to left.
    static const Case cases[] = {
        { "en_us", "en-US", "US", "noError", "Latn", "", false },
        { "en", "en", "US", "usingFallbackWarning", "Latn", "", false },
        { "zh-Hant", "zh-Hant", "TW", "usingFallbackWarning", "Hant", "", false },
        { "en-US-posix", "en-US-POSIX", "US", "noError", "Latn", "POSIX", false },
        { "ar-EG", "ar-EG", "EG", "noError", "Arab", "", true },
        { "he", "he", "IL", "usingFallbackWarning", "Hebr", "", true },
        { "mn-Mong", "mn-Mong", "CN", "usingFallbackWarning", "Mong", "", false },
    };
    for (const Case& c : cases) {
        std::string name, region, regionStatus, script, variant;
        bool rightToLeft = false;
        ASSERT_EQ(errorOf([&] {
            Atom id = make(ApiClass::LocaleID, { text(c.name) });
            name = string(get(id, "name"));
            region = string(call(id, "getRegion"));
            // Read directly after getRegion, before getScript and the calls below it can set a
            // status of their own.
            regionStatus = string(get(id, "lastOperationStatus"));
            script = string(call(id, "getScript"));
            variant = string(call(id, "getVariant"));
            rightToLeft = boolean(call(id, "isRightToLeft"));
        }),
            0)
            << c.name << ": " << lastMessage;
        EXPECT_EQ(name, c.normalised) << c.name;
        EXPECT_EQ(region, c.region) << c.name;
        EXPECT_EQ(regionStatus, c.regionStatus) << c.name;
        EXPECT_EQ(script, c.script) << c.name;
        EXPECT_EQ(variant, c.variant) << c.name;
        EXPECT_EQ(rightToLeft, c.rightToLeft) << c.name;
    }
    // A null name throws, whereas doubtful locale names are reported through lastOperationStatus.
    EXPECT_EQ(errorOf([&] { make(ApiClass::LocaleID, { pondrak::nullObjectAtom }); }), 2007);
}

TEST_F(GlobalizationScripts, LocaleIDKeysAndPreferredLocales)
{
    std::string collation, keysOfEn;
    std::vector<std::string> preferred, none;
    ASSERT_EQ(errorOf([&] {
        // The part after @ holds key=value pairs, and each key becomes a property of the returned
        // object, so collation is read by name.
        Atom keyed = make(ApiClass::LocaleID, { text("de@collation=phonebook") });
        collation = string(get(call(keyed, "getKeysAndValues"), "collation"));
        Atom plain = call(make(ApiClass::LocaleID, { text("en") }), "getKeysAndValues");
        // Index 0 starts an enumeration, and an answer of 0 means there is no further property.
        // Getting 0 at once therefore means the object is empty.
        keysOfEn = api::display::objectOfAtom(plain)->nextNameIndex(0) == 0 ? "empty" : "some";
        // The result follows the order of the wanted list and keeps the spelling of the available
        // one. "fr-CA" first takes "fr_ca", equal but for case and separator, then "fr-FR" by
        // language; "en" takes "en-US"; "de" matches no wish and is left out.
        preferred = strings(callStatic(ApiClass::LocaleID, "determinePreferredLocales",
            { vectorOf({ "fr-CA", "en" }), vectorOf({ "en-US", "fr-FR", "fr_ca", "de" }), text("userinterface") }));
        // With nothing wanted the result is an empty vector rather than an error or the available
        // list. A null list, checked below, throws.
        none = strings(callStatic(ApiClass::LocaleID, "determinePreferredLocales", { vectorOf({}), vectorOf({ "en-US" }) }));
    }),
        0);
    EXPECT_EQ(collation, "phonebook");
    EXPECT_EQ(keysOfEn, "empty");
    EXPECT_EQ(preferred, (std::vector<std::string> { "fr_ca", "fr-FR", "en-US" }));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(errorOf([&] { callStatic(ApiClass::LocaleID, "determinePreferredLocales", { pondrak::nullObjectAtom, vectorOf({}) }); }), 2007);
}

TEST_F(GlobalizationScripts, StringToolsMapsCaseByLocale)
{
    struct Case {
        const char* locale;
        const char* method;
        const char* input;
        const char* output;
        const char* actual;
    };
    // The German sharp s becomes two letters, so the output may be longer than the input. Turkish
    // maps i to the dotted capital, which is why the same input differs between tr-TR and
    // i-default. The literal is split before "e" because a hex escape would take that letter as
    // another digit.
    static const Case cases[] = {
        { "en-US", "toUpperCase", "stra\xC3\x9F" "e", "STRASSE", "en-US" },
        { "tr-TR", "toUpperCase", "i", "\xC4\xB0", "tr-TR" },
        { "i-default", "toUpperCase", "i", "I", "en-US" },
        { "en-US", "toLowerCase", "", "", "en-US" },
        { "de-DE", "toLowerCase", "\xC3\x84PFEL", "\xC3\xA4pfel", "de-DE" },
    };
    for (const Case& c : cases) {
        std::string output, status, actual, requested;
        ASSERT_EQ(errorOf([&] {
            Atom tools = make(ApiClass::StringTools, { text(c.locale) });
            output = string(call(tools, c.method, { text(c.input) }));
            status = string(get(tools, "lastOperationStatus"));
            // The two names may differ: for "i-default" the requested name stays as written while
            // the actual one is en-US.
            actual = string(get(tools, "actualLocaleIDName"));
            requested = string(get(tools, "requestedLocaleIDName"));
        }),
            0)
            << c.locale;
        EXPECT_EQ(output, c.output) << c.locale;
        EXPECT_EQ(status, "noError") << c.locale;
        EXPECT_EQ(actual, c.actual) << c.locale;
        EXPECT_EQ(requested, c.locale) << c.locale;
    }
    EXPECT_EQ(errorOf([&] { make(ApiClass::StringTools, { pondrak::nullObjectAtom }); }), 2007);
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::StringTools, { text("en") }), "toUpperCase", { pondrak::nullObjectAtom }); }), 2007);
}

TEST_F(GlobalizationScripts, CollatorComparesAndReportsItsOptions)
{
    // Start values here differ from the expected results, so a value that was never assigned fails
    // its check: -2 is none of the expected answers, and each flag starts as the opposite of what
    // is expected.
    int32_t equalIgnoringCase = -2, numeric = -2, plain = -2;
    std::string kanaStatus, matchingStatus, fallbackStatus;
    bool kana = false, matchingFlags = false, numericFlag = true;
    std::vector<std::string> available;
    ASSERT_EQ(errorOf([&] {
        Atom collator = make(ApiClass::Collator, { text("en-US") });
        // Taken before any option is set: case still counts, and the lower-case letter sorts
        // first, giving -1.
        plain = core->atomToInt32(call(collator, "compare", { text("a"), text("A") }));
        set(collator, "ignoreCase", pondrak::trueAtom);
        equalIgnoringCase = core->atomToInt32(call(collator, "compare", { text("a"), text("A") }));
        set(collator, "numericComparison", pondrak::trueAtom);
        // Digits are compared as numbers, so 9 comes before 10 and the answer is -1. Character by
        // character, "file9" would come after "file10", because 9 is greater than 1.
        numeric = core->atomToInt32(call(collator, "compare", { text("file9"), text("file10") }));
        set(collator, "ignoreKanaType", pondrak::trueAtom);
        // The option is stored and reads back as true, yet the status says it is unsupported. Both
        // must be checked, as either alone would hide the other.
        kanaStatus = string(get(collator, "lastOperationStatus"));
        kana = boolean(get(collator, "ignoreKanaType"));

        // The mode "matching" turns on the five ignore options at once but leaves
        // numericComparison off. Its status stays noError even though ignoreKanaType is among
        // them, unlike when that option is set by hand above.
        Atom matching = make(ApiClass::Collator, { text("de-DE"), text("matching") });
        matchingFlags = boolean(get(matching, "ignoreCase")) && boolean(get(matching, "ignoreDiacritics"))
            && boolean(get(matching, "ignoreKanaType")) && boolean(get(matching, "ignoreSymbols"))
            && boolean(get(matching, "ignoreCharacterWidth"));
        numericFlag = boolean(get(matching, "numericComparison"));
        matchingStatus = string(get(matching, "lastOperationStatus"));
        // An unknown locale does not throw: the collator is made with the default locale and says
        // so in its status.
        fallbackStatus = string(get(make(ApiClass::Collator, { text("qq-QQ") }), "lastOperationStatus"));
        available = strings(callStatic(ApiClass::Collator, "getAvailableLocaleIDNames"));
    }),
        0);
    EXPECT_EQ(plain, -1);
    EXPECT_EQ(equalIgnoringCase, 0);
    EXPECT_EQ(numeric, -1);
    EXPECT_EQ(kanaStatus, "unsupportedError");
    EXPECT_TRUE(kana);
    EXPECT_TRUE(matchingFlags);
    EXPECT_FALSE(numericFlag);
    EXPECT_EQ(matchingStatus, "noError");
    EXPECT_EQ(fallbackStatus, "usingDefaultWarning");
    EXPECT_NE(std::find(available.begin(), available.end(), "de-DE"), available.end());

    EXPECT_EQ(errorOf([&] { make(ApiClass::Collator, { pondrak::nullObjectAtom }); }), 2007);
    // Mode names are case sensitive: "Sorting" is refused with 1508, while "sorting" is accepted
    // below.
    EXPECT_EQ(errorOf([&] { make(ApiClass::Collator, { text("en"), text("Sorting") }); }), 1508);
    // A mode built at run time is as good as the constant.
    EXPECT_EQ(errorOf([&] {
        // The joined string need not be the same object as the constant, so the mode has to be
        // matched by its characters; a comparison of pointers would refuse it.
        Atom built = core->concatStrings(core->atomToStringOrNull(text("sort")), core->atomToStringOrNull(text("ing")))->toAtom();
        make(ApiClass::Collator, { text("en"), built });
    }),
        0);
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::Collator, { text("en") }), "equals", { text("a"), pondrak::nullObjectAtom }); }), 2007);
}

TEST_F(GlobalizationScripts, NumberFormatterFormatsAndParses)
{
    std::string formatted, nan, statusAfterNaN, arabic, parseStatus, emptyStatus, symbol;
    double fraction = 0, negative = 0, parsedValue = 0, whole = 0, trailing = 0;
    int32_t start = -1, end = -1, failedStart = 0;
    std::string badFormat, badDigits, badSeparator, india;
    ASSERT_EQ(errorOf([&] {
        // One formatter serves most of the steps that follow, and its settings and status carry
        // over from one to the next, so the order of the steps matters.
        Atom formatter = make(ApiClass::NumberFormatter, { text("en-US") });
        fraction = number(get(formatter, "fractionalDigits"));
        negative = number(get(formatter, "negativeNumberFormat"));
        formatted = string(call(formatter, "formatNumber", { core->doubleToAtom(-1234567.891) }));
        set(formatter, "negativeNumberFormat", pondrak::AvmCore::intToAtom(5));
        // A refused attribute value is reported in the status and does not throw, which is why the
        // whole sequence still expects error 0.
        badFormat = string(get(formatter, "lastOperationStatus"));
        nan = string(call(formatter, "formatNumber", { core->doubleToAtom(std::nan("")) }));
        // Formatting NaN does not reset the status: it is still the invalidAttrValue left by the
        // refused negative format.
        statusAfterNaN = string(get(formatter, "lastOperationStatus"));
        set(formatter, "digitsType", pondrak::AvmCore::intToAtom(0x660));
        // digitsType is the code point of the digit zero, and the other digits follow it: with
        // 0x660, 123 is written as U+0661, U+0662, U+0663, two UTF-8 bytes each.
        arabic = string(call(formatter, "formatInt", { pondrak::AvmCore::intToAtom(123) }));
        set(formatter, "digitsType", core->doubleToAtom(0x110000));
        // 0x110000 is one past the last Unicode code point, 0x10FFFF, so it cannot name a digit.
        badDigits = string(get(formatter, "lastOperationStatus"));
        set(formatter, "decimalSeparator", text(""));
        badSeparator = string(get(formatter, "lastOperationStatus"));

        // parse finds a number inside other text. "abc " takes indices 0 to 3, so the number
        // starts at 4; "1,234.5" has seven characters, so endIndex is 4 + 7 = 11, one past the
        // last. European digits are understood although digitsType was set to 0x660 before.
        Atom result = call(formatter, "parse", { text("abc 1,234.5 def") });
        parsedValue = number(get(result, "value"));
        start = core->atomToInt32(get(result, "startIndex"));
        end = core->atomToInt32(get(result, "endIndex"));
        Atom failed = call(formatter, "parse", { text("none") });
        // Without a number startIndex is the largest int32, 2147483647, which cannot be mistaken
        // for a match at 0.
        failedStart = core->atomToInt32(get(failed, "startIndex"));
        parseStatus = string(get(formatter, "lastOperationStatus"));
        // Empty text is a bad argument, not a failed parse, and has a status of its own. The
        // parseError above has to be read before this call replaces it.
        call(formatter, "parse", { text("") });
        emptyStatus = string(get(formatter, "lastOperationStatus"));
        whole = number(call(formatter, "parseNumber", { text("  42  ") }));
        // parseNumber wants the whole text to be a number: surrounding spaces are allowed, but
        // letters after it give NaN, where parse would stop at the end of the number.
        trailing = number(call(formatter, "parseNumber", { text("42abc") }));
        set(make(ApiClass::NumberFormatter, { text("en-IN") }), "negativeNumberFormat", pondrak::AvmCore::intToAtom(1));
        Atom indian = make(ApiClass::NumberFormatter, { text("en-IN") });
        set(indian, "negativeNumberFormat", pondrak::AvmCore::intToAtom(1));
        // The value 1 is in range, being the en-US default read above, but en-IN does not support
        // it. The status is therefore unsupportedError and not invalidAttrValue.
        india = string(get(indian, "lastOperationStatus"));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(fraction, 3);
    EXPECT_EQ(negative, 1);
    EXPECT_EQ(formatted, "-1,234,567.891");
    EXPECT_EQ(badFormat, "invalidAttrValue");
    EXPECT_EQ(nan, "NaN");
    EXPECT_EQ(statusAfterNaN, "invalidAttrValue");
    EXPECT_EQ(arabic, "\xD9\xA1\xD9\xA2\xD9\xA3");
    EXPECT_EQ(badDigits, "invalidAttrValue");
    EXPECT_EQ(badSeparator, "illegalArgumentError");
    EXPECT_EQ(parsedValue, 1234.5);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(failedStart, 2147483647);
    EXPECT_EQ(parseStatus, "parseError");
    EXPECT_EQ(emptyStatus, "illegalArgumentError");
    EXPECT_EQ(whole, 42);
    EXPECT_TRUE(std::isnan(trailing));
    EXPECT_EQ(india, "unsupportedError");
    EXPECT_EQ(errorOf([&] { make(ApiClass::NumberFormatter, { pondrak::nullObjectAtom }); }), 2007);
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::NumberFormatter, { text("en") }), "parse", { pondrak::nullObjectAtom }); }), 2007);
}

TEST_F(GlobalizationScripts, CurrencyFormatterShowsCodeOrSymbol)
{
    // The amount with the symbol in five locales, as Node's Intl.NumberFormat writes it with
    // the locale's currency (ICU and Node agree on these).
    struct Case {
        const char* locale;
        const char* withSymbol;
        const char* withCode;
    };
    // The amount is 1234567.891. Yen have no decimals, so it is rounded to 1,234,568; the others
    // keep two, giving .89. hi-IN groups the last three digits and then pairs: 12,34,567. The
    // bytes C2 A0 are a no-break space, which fr-CA also puts between groups, so an ordinary space
    // would not match.
    static const Case cases[] = {
        { "en-US", "$1,234,567.89", "USD\xC2\xA0" "1,234,567.89" },
        { "de-DE", "1.234.567,89\xC2\xA0\xE2\x82\xAC", "1.234.567,89\xC2\xA0" "EUR" },
        { "fr-CA", "1\xC2\xA0" "234\xC2\xA0" "567,89\xC2\xA0$", "1\xC2\xA0" "234\xC2\xA0" "567,89\xC2\xA0" "CAD" },
        { "ja-JP", "\xEF\xBF\xA5" "1,234,568", "JPY\xC2\xA0" "1,234,568" },
        { "hi-IN", "\xE2\x82\xB9" "12,34,567.89", "INR\xC2\xA0" "12,34,567.89" },
    };
    for (const Case& c : cases) {
        std::string withSymbol, withCode, again;
        ASSERT_EQ(errorOf([&] {
            Atom formatter = make(ApiClass::CurrencyFormatter, { text(c.locale) });
            withCode = string(call(formatter, "format", { core->doubleToAtom(1234567.891) }));
            withSymbol = string(call(formatter, "format", { core->doubleToAtom(1234567.891), pondrak::trueAtom }));
            // Leaving the flag out means false, so this must equal the first result. Coming after
            // the call with true, it also shows that the choice is not kept in the formatter.
            again = string(call(formatter, "format", { core->doubleToAtom(1234567.891), pondrak::falseAtom }));
        }),
            0)
            << c.locale << ": " << lastMessage;
        EXPECT_EQ(withSymbol, c.withSymbol) << c.locale;
        EXPECT_EQ(withCode, c.withCode) << c.locale;
        EXPECT_EQ(again, c.withCode) << c.locale;
    }

    std::string code, symbol, refusedStatus, refusedCode, safe, parsedCurrency;
    double parsed = 0, parsedNegative = 0;
    ASSERT_EQ(errorOf([&] {
        Atom formatter = make(ApiClass::CurrencyFormatter, { text("en-US") });
        // A code in lower case is refused as a whole: the status reports it and the formatter
        // keeps USD.
        call(formatter, "setCurrency", { text("eur"), text("E") });
        refusedStatus = string(get(formatter, "lastOperationStatus"));
        refusedCode = string(get(formatter, "currencyISOCode"));
        call(formatter, "setCurrency", { text("EUR"), text("\xE2\x82\xAC") });
        code = string(get(formatter, "currencyISOCode"));
        symbol = string(get(formatter, "currencySymbol"));
        // The symbol now belongs to EUR, the code asked about, so it is safe to use. Kept as text,
        // the answer cannot be confused with a value that was never set.
        safe = boolean(call(formatter, "formattingWithCurrencySymbolIsSafe", { text("EUR") })) ? "safe" : "unsafe";
        // A new formatter, since the first one now works in euros and would not fit the dollar
        // texts.
        Atom dollars = make(ApiClass::CurrencyFormatter, { text("en-US") });
        Atom result = call(dollars, "parse", { text("$12.50") });
        parsed = number(get(result, "value"));
        // The currency comes back as it stood in the text, "$", not as the code USD.
        parsedCurrency = string(get(result, "currencyString"));
        // The minus sign stands before the symbol and still makes the value negative.
        parsedNegative = number(get(call(dollars, "parse", { text("-$12.50") }), "value"));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(refusedStatus, "illegalArgumentError");
    EXPECT_EQ(refusedCode, "USD");
    EXPECT_EQ(code, "EUR");
    EXPECT_EQ(symbol, "\xE2\x82\xAC");
    EXPECT_EQ(safe, "safe");
    EXPECT_EQ(parsed, 12.5);
    EXPECT_EQ(parsedCurrency, "$");
    EXPECT_EQ(parsedNegative, -12.5);
    EXPECT_EQ(errorOf([&] { make(ApiClass::CurrencyParseResult, { core->doubleToAtom(1), pondrak::nullObjectAtom }); }), 2007);
}

TEST_F(GlobalizationScripts, DateTimeFormatterFormatsByStyleAndPattern)
{
    std::string dateStyle, timeStyle, utc, custom, customStyle, pattern, repairedStatus, monthsFirst, weekdayFirst, early;
    std::string earlyStatus;
    size_t months = 0, weekdays = 0;
    int32_t firstWeekday = -1;
    ASSERT_EQ(errorOf([&] {
        Atom formatter = make(ApiClass::DateTimeFormatter, { text("en-US") });
        // Read before a pattern is set, because setDateTimePattern changes the style to "custom".
        dateStyle = string(call(formatter, "getDateStyle"));
        timeStyle = string(call(formatter, "getTimeStyle"));
        // The time is 14:05:07 UTC on 9 March 2024 plus 999 ms. Were the milliseconds rounded, the
        // seconds would show as 08. formatUTC keeps the expected text independent of the machine's
        // time zone.
        Atom argv[2] = { pondrak::nullObjectAtom, core->doubleToAtom(1709993107000.0 + 999) };
        Atom date = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Date)->construct(1, argv);
        utc = string(call(formatter, "formatUTC", { date }));
        call(formatter, "setDateTimePattern", { text("d M yyyy HH:mm:ss") });
        customStyle = string(call(formatter, "getDateStyle"));
        pattern = string(call(formatter, "getDateTimePattern"));
        custom = string(call(formatter, "formatUTC", { date }));
        // Six letters E are not a pattern taken as written: it is repaired and the status warns,
        // with nothing thrown.
        call(formatter, "setDateTimePattern", { text("EEEEEE") });
        repairedStatus = string(get(formatter, "lastOperationStatus"));
        std::vector<std::string> monthNames = strings(call(formatter, "getMonthNames"));
        months = monthNames.size();
        // The check for an empty list keeps the index valid, so a missing list fails the
        // comparison below instead of reading past its end.
        monthsFirst = monthNames.empty() ? "" : monthNames[0];
        std::vector<std::string> dayNames = strings(call(formatter, "getWeekdayNames", { text("shortAbbreviation") }));
        weekdays = dayNames.size();
        weekdayFirst = dayNames.empty() ? "" : dayNames[0];
        firstWeekday = core->atomToInt32(call(formatter, "getFirstWeekday"));
        // -11676096000000 ms is 1 January 1600 UTC; going back 366 more days gives 31 December
        // 1598. A date that early yields an empty text and illegalArgumentError, not a thrown
        // error.
        Atom earlyArgv[2] = { pondrak::nullObjectAtom, core->doubleToAtom(-11676096000000.0 - 86400000.0 * 366) };
        Atom earlyDate = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Date)->construct(1, earlyArgv);
        early = string(call(formatter, "formatUTC", { earlyDate }));
        earlyStatus = string(get(formatter, "lastOperationStatus"));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(dateStyle, "long");
    EXPECT_EQ(timeStyle, "long");
    // The bytes E2 80 AF are a narrow no-break space before PM, not an ordinary space.
    EXPECT_EQ(utc, "March 9, 2024 at 2:05:07\xE2\x80\xAFPM UTC");
    EXPECT_EQ(customStyle, "custom");
    EXPECT_EQ(pattern, "d M yyyy HH:mm:ss");
    // Milliseconds never change the text.
    EXPECT_EQ(custom, "9 3 2024 14:05:07");
    EXPECT_EQ(repairedStatus, "usingFallbackWarning");
    EXPECT_EQ(months, 12u);
    EXPECT_EQ(monthsFirst, "January");
    EXPECT_EQ(weekdays, 7u);
    EXPECT_EQ(weekdayFirst, "S");
    // 0 stands for Sunday, the same numbering as the weekday names, whose first entry is "S".
    EXPECT_EQ(firstWeekday, 0);
    EXPECT_EQ(early, "");
    EXPECT_EQ(earlyStatus, "illegalArgumentError");

    // "custom" cannot be asked for at construction, where there is no pattern to go with it,
    // although getDateStyle returns it later. It gives 2007, the number used for null, while an
    // unknown style such as "full" gives 2008.
    EXPECT_EQ(errorOf([&] { make(ApiClass::DateTimeFormatter, { text("en-US"), text("custom") }); }), 2007);
    EXPECT_EQ(errorOf([&] { make(ApiClass::DateTimeFormatter, { text("en-US"), text("full") }); }), 2008);
    EXPECT_EQ(errorOf([&] { make(ApiClass::DateTimeFormatter, { text("en-US"), pondrak::nullObjectAtom }); }), 2007);
    // "full" is refused as a date style above but is a name style here; the unknown context
    // "neither" is what gives 2008.
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::DateTimeFormatter, { text("en-US") }), "getMonthNames", { text("full"), text("neither") }); }), 2008);
    EXPECT_EQ(errorOf([&] { call(make(ApiClass::DateTimeFormatter, { text("en-US") }), "format", { pondrak::nullObjectAtom }); }), 2007);
}

// A movie's program, as a new user would write it, formats an amount as currency in five
// locales; the traced texts are those Node's Intl.NumberFormat writes for the locales'
// currencies.
TEST_F(GlobalizationScripts, AMovieFormatsCurrenciesEndToEnd)
{
    // Registered before the movie is loaded, so that the block is in place when the movie's
    // program runs.
    registerBlock(core, GLIMT_PLAYER_GLOBALIZATION_BLOCK);
    // Declared before the movie, which is given its address, so that it is destroyed after it. The
    // braces zero the fields not set here.
    movie::PlayerContext context {};
    context.player = player;
    context.bytecode = core;
    movie::ScriptPlayer movie(&context);
    movie.setRoot(true);
    loadMovie(movie, readMovie("player_globalization"));
    // One traced line per locale, in the order en-US, de-DE, fr-CA, ja-JP, hi-IN, with the same
    // bytes as the symbol column of CurrencyFormatterShowsCodeOrSymbol; a change to one list has
    // to be made in the other.
    EXPECT_EQ(platform.traceLines,
        (std::vector<std::string> { "$1,234,567.89", "1.234.567,89\xC2\xA0\xE2\x82\xAC", "1\xC2\xA0" "234\xC2\xA0" "567,89\xC2\xA0$",
            "\xEF\xBF\xA5" "1,234,568", "\xE2\x82\xB9" "12,34,567.89" }));
}

} // namespace
} // namespace player::testing
