/*
 * Checks how TextFormatRecord carries formatting between a text field and a set of values whose
 * flag bits tell which of them count. Gathering reads a character range into a record, and
 * applying writes the flagged values to a single format, a range or the field's defaults.
 * TestField supplies the field in memory: each character holds an index into a table of character
 * formats and one of paragraph formats, and relayouts and default changes are recorded for the
 * assertions. Records hold pixels, while margins and negative heights in the formats are in
 * twentieths of a pixel.
 */
#include "shared/textformat/TextFormatRecord.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A text field of n characters with format tables and per-character indices.
class TestField : public TextFormatField {
public:
    TestField(int32_t length, int version)
        : m_chars(static_cast<size_t>(length), 0)
        , m_paras(static_cast<size_t>(length), 0)
        , m_version(version)
    {
        // Entry 0 of both tables is the default format, so the zero indices given to new
        // characters are valid from the start.
        m_charFormats.emplace_back();
        m_paraFormats.emplace_back();
    }
    int32_t textLength() const override { return static_cast<int32_t>(m_chars.size()); }
    int contentVersion() const override { return m_version; }
    int32_t charFormatIndex(int32_t i) const override { return m_chars[static_cast<size_t>(i)]; }
    int32_t paraFormatIndex(int32_t i) const override { return m_paras[static_cast<size_t>(i)]; }
    const ECharFormat* charFormat(int32_t index) const override
    {
        // An index outside the table gives null. The pointer refers into a vector, so adding a
        // format can invalidate it.
        return index >= 0 && index < static_cast<int32_t>(m_charFormats.size()) ? &m_charFormats[static_cast<size_t>(index)] : nullptr;
    }
    const EParaFormat* paraFormat(int32_t index) const override
    {
        return index >= 0 && index < static_cast<int32_t>(m_paraFormats.size()) ? &m_paraFormats[static_cast<size_t>(index)] : nullptr;
    }
    int32_t addCharFormat(const ECharFormat& format) override { return add(m_charFormats, format); }
    int32_t addParaFormat(const EParaFormat& format) override { return add(m_paraFormats, format); }
    void setFormatIndices(int32_t i, int32_t charIndex, int32_t paraIndex) override
    {
        m_chars[static_cast<size_t>(i)] = charIndex;
        m_paras[static_cast<size_t>(i)] = paraIndex;
    }
    void relayout(int32_t first, int32_t last) override { relayouts.emplace_back(first, last); }
    ECharFormat& defaultCharFormat() override { return m_defaultChar; }
    EParaFormat& defaultParaFormat() override { return m_defaultPara; }
    void markFormatsChanged() override { ++formatChanges; }
    bool allowsLargeText() const override { return largeText; }

    // Gives characters from..to-1 a format of their own.
    void formatChars(int32_t from, int32_t to, const ECharFormat& format)
    {
        int32_t index = addCharFormat(format);
        for (int32_t i = from; i < to; ++i)
            m_chars[static_cast<size_t>(i)] = index;
    }
    void formatParas(int32_t from, int32_t to, const EParaFormat& format)
    {
        int32_t index = addParaFormat(format);
        for (int32_t i = from; i < to; ++i)
            m_paras[static_cast<size_t>(i)] = index;
    }
    // Returns a reference into the table, to be used before another format is added.
    const ECharFormat& charAt(int32_t i) const { return m_charFormats[static_cast<size_t>(m_chars[static_cast<size_t>(i)])]; }

    std::vector<std::pair<int32_t, int32_t>> relayouts;
    int formatChanges { 0 };
    bool largeText { false };

private:
    // Equal formats share one entry: adding a default format to a new table returns 0 and leaves
    // the size at 1. Otherwise the format is appended and its new index returned.
    template <typename Format> static int32_t add(std::vector<Format>& table, const Format& format)
    {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i] == format)
                return static_cast<int32_t>(i);
        }
        table.push_back(format);
        return static_cast<int32_t>(table.size() - 1);
    }
    std::vector<int32_t> m_chars;
    std::vector<int32_t> m_paras;
    std::vector<ECharFormat> m_charFormats;
    std::vector<EParaFormat> m_paraFormats;
    ECharFormat m_defaultChar;
    EParaFormat m_defaultPara;
    int m_version;
};

std::string utf8(foundation::StringRep16* rep)
{
    // The caller owns the buffer from `newUTF8`, so it is copied into the result and then freed. A
    // null buffer reads as an empty string.
    char* text = rep->newUTF8();
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

} // namespace

TEST(LegacyTextFormatRecord, GatherKeepsWhatTheRangeAgreesOn)
{
    TestPlayer player(8);
    TestField field(10, 8);
    ECharFormat small;
    small.fontName = "Body";
    small.height = -240;
    small.flags = 1;
    ECharFormat large = small;
    large.height = -480;
    // The halves differ in height and, below, in alignment, and share everything else. Gathering 0
    // to 10 must therefore drop the size and align flags but keep font, bold, margin and tab
    // stops.
    field.formatChars(0, 5, small);
    field.formatChars(5, 10, large);
    EParaFormat left;
    left.leftMargin = 200;
    left.tabStops = { 10, 20 };
    EParaFormat centred = left;
    centred.align = 2;
    field.formatParas(0, 5, left);
    field.formatParas(5, 10, centred);

    TextFormatRecord whole(&player);
    whole.gatherFromRange(field, 0, 10);
    EXPECT_FALSE(whole.flags & TextFormatRecord::kSize);
    EXPECT_FALSE(whole.flags & TextFormatRecord::kAlign);
    EXPECT_TRUE(whole.flags & TextFormatRecord::kFont);
    EXPECT_EQ(utf8(whole.font), "Body");
    EXPECT_TRUE(whole.flags & TextFormatRecord::kBold);
    EXPECT_EQ(whole.bold, 1);
    EXPECT_TRUE(whole.flags & TextFormatRecord::kLeftMargin);
    EXPECT_EQ(whole.leftMargin, 10); // pixels
    EXPECT_TRUE(whole.flags & TextFormatRecord::kTabStops);
    EXPECT_EQ(whole.tabStopCount, 2);

    TextFormatRecord part(&player);
    // Characters 6 and 7 both lie in the second half, so size and alignment agree again: -480 / 20
    // gives 24.
    part.gatherFromRange(field, 6, 8);
    EXPECT_TRUE(part.flags & TextFormatRecord::kSize);
    EXPECT_EQ(part.size, 24);
    EXPECT_EQ(part.align, 2u);

    TextFormatRecord empty(&player);
    empty.gatherFromRange(field, 4, 4);
    EXPECT_EQ(empty.flags, 0u);
    TextFormatRecord positive(&player);
    ECharFormat positiveHeight;
    // A positive height is not divided by 20: 240 gives size 24, the same as -480 does.
    positiveHeight.height = 240;
    TestField other(1, 8);
    other.formatChars(0, 1, positiveHeight);
    positive.gatherFromRange(other, 0, 1);
    EXPECT_EQ(positive.size, 24);
}

TEST(LegacyTextFormatRecord, ApplyConvertsUnitsAndLimits)
{
    TestPlayer player(8);
    TextFormatRecord record(&player);
    // 200 pixels would be 4000 twentieths, but without large text the height stops at 2540, which
    // is 127 pixels. With it the full -4000 is stored. Size 0 is raised to one pixel, -20.
    record.size = 200;
    record.flags |= TextFormatRecord::kSize;
    ECharFormat format;
    record.applyToCharFormat(format, 8, false);
    EXPECT_EQ(format.height, -2540);
    record.applyToCharFormat(format, 8, true);
    EXPECT_EQ(format.height, -4000);
    record.size = 0;
    record.applyToCharFormat(format, 8, false);
    EXPECT_EQ(format.height, -20);

    TextFormatRecord link(&player);
    // The flag is set but no url is given. Version 6 keeps the format's existing link in that
    // case, and version 7 clears it.
    link.flags |= TextFormatRecord::kUrl;
    ECharFormat linked;
    linked.url = "http://a";
    link.applyToCharFormat(linked, 6, false);
    EXPECT_EQ(linked.url, "http://a");
    link.applyToCharFormat(linked, 7, false);
    EXPECT_EQ(linked.url, "");

    TextFormatRecord named(&player);
    // A font name ends before "<" and is limited to 64 characters, so the 70 letters below are
    // shortened.
    std::u16string body = u"Body<more";
    named.setFontName(reinterpret_cast<const uint16_t*>(body.c_str()));
    EXPECT_EQ(utf8(named.font), "Body");
    std::u16string longName(70, u'a');
    named.setFontName(reinterpret_cast<const uint16_t*>(longName.c_str()));
    EXPECT_EQ(named.font->length(), 64);
    named.setAlignByName("JUSTIFY");
    EXPECT_EQ(named.align, 3u);
    // Alignment names ignore case, and an unknown one leaves the previous value, 3 from "JUSTIFY",
    // in place.
    named.setAlignByName("middle");
    EXPECT_EQ(named.align, 3u);

    record.leftMargin = 5;
    record.bullet = 1;
    // Plain assignment drops the size flag set earlier. The right margin has no flag and stays 0,
    // while the left becomes 5 * 20 = 100.
    record.flags = TextFormatRecord::kLeftMargin | TextFormatRecord::kBullet;
    EParaFormat para;
    record.applyToParaFormat(para);
    EXPECT_EQ(para.leftMargin, 100);
    EXPECT_TRUE(para.bullet);
    EXPECT_EQ(para.rightMargin, 0);
}

TEST(LegacyTextFormatRecord, ApplyToRangeAndDefaults)
{
    TestPlayer player(8);
    TestField field(6, 8);
    TextFormatRecord record(&player);
    record.bold = 1;
    record.color = 0x123456;
    record.flags = TextFormatRecord::kBold | TextFormatRecord::kColor;
    // The end is exclusive, so characters 2 and 3 change and 4 keeps the default colour. The
    // relayout call names the last character inclusively, hence the pair 2, 3. The stored colour
    // gains an opaque alpha byte.
    record.applyToRange(field, 2, 4);
    EXPECT_EQ(field.charAt(1).flags & 1, 0u);
    EXPECT_EQ(field.charAt(2).flags & 1, 1u);
    EXPECT_EQ(field.charAt(3).color, 0xFF123456u);
    EXPECT_EQ(field.charAt(4).color, 0xFF000000u);
    ASSERT_EQ(field.relayouts.size(), 1u);
    EXPECT_EQ(field.relayouts[0], std::make_pair(2, 3));
    record.applyToRange(field, 5, 99); // clamped to the text
    EXPECT_EQ(field.charAt(5).flags & 1, 1u);
    // An empty range asks for no relayout, so the count stays at the two from the calls above.
    record.applyToRange(field, 3, 3);
    EXPECT_EQ(field.relayouts.size(), 2u);

    record.applyToFieldDefaults(field);
    EXPECT_EQ(field.defaultCharFormat().color, 0xFF123456u);
    // The single change notice comes from applying to the defaults; the three range calls before
    // it added none.
    EXPECT_EQ(field.formatChanges, 1);
    TextFormatRecord defaults(&player);
    defaults.setFromFieldDefaults(field);
    // Defaults have a value for each property, so all the flags are set, and the colour comes back
    // without its alpha byte.
    EXPECT_EQ(defaults.flags, TextFormatRecord::kAllBits);
    EXPECT_EQ(defaults.color, 0x123456u);
}
