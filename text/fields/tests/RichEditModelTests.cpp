/*
 * Checks the state a field holds apart from line breaking: what it reads from a binary record, how
 * it shares character formats, and how units, line heights and the content version come out.
 * Record tests assemble bytes with RecordBuilder and pass them to fromRecord, while most others
 * use makeField and change the current formats before adding text. Several results depend on the
 * host's version or matrix, which are therefore set before the field is built.
 */
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::RecordBuilder;
using testing::TestHost;

// The field takes ownership of the device, so these tests keep no pointer to it. The byte count is
// passed along with the data and marks where a cut record ends.
std::unique_ptr<RichEdit> fromRecord(TestHost& host, const RecordBuilder& record)
{
    return std::make_unique<RichEdit>(std::make_unique<FixedDevice>(), &host, record.bytes.data(),
        static_cast<int32_t>(record.bytes.size()), foundation::SRECT { 0, 2000, 0, 400 });
}

TEST(TextFieldModel, RecordsGiveFlagsFormatsAndLayoutValues)
{
    TestHost host;
    host.fonts[5] = { "DejaVu Sans", 0x43, 48, 1, 0 };
    struct Case {
        const char* name;
        uint16_t flags;
        uint32_t expectedFlags;
        const char* face;
        int32_t size;
        uint32_t color;
        int32_t align;
        int32_t leftMargin;
        uint32_t formatFlags;
    };
    // A font height of 360 is stored as -360, and -240 is the size without a font. The colour
    // bytes 11 22 33 80 become 0x80112233, with the last byte moved to the top as alpha. The html
    // rows lose the low two bits of the font's 0x43 and the alignment, but keep the left margin.
    // The border row gains the extra bit 0x200000.
    const Case cases[] = {
        { "border only", 0x0800, 0x200800, "Times New Roman", -240, 0xFF000000, 0, 0, 0 },
        { "no font", 0x0000, 0x0, "Times New Roman", -240, 0xFF000000, 0, 0, 0 },
        { "font and colour", 0x0005, 0x5, "DejaVu Sans", -360, 0x80112233, 0, 0, 0x43 },
        { "html font masks its style", 0x0205, 0x205, "DejaVu Sans", -360, 0x80112233, 0, 0, 0x40 },
        { "layout", 0x2000, 0x2000, "Times New Roman", -240, 0xFF000000, 2, 100, 0 },
        { "html layout keeps left", 0x2200, 0x2200, "Times New Roman", -240, 0xFF000000, 0, 100, 0 },
    };
    for (const Case& c : cases) {
        // The record has no tags, so optional parts must follow the flags in this order: font,
        // colour, layout, then the variable name. A part whose flag is clear takes no bytes.
        RecordBuilder record;
        record.u16(c.flags);
        if (c.flags & kHasFont) {
            record.u16(5);
            record.u16(360);
        }
        if (c.flags & kHasColor) {
            record.u8(0x11);
            record.u8(0x22);
            record.u8(0x33);
            record.u8(0x80);
        }
        if (c.flags & kHasLayout) {
            record.u8(2);
            record.u16(100);
            record.u16(50);
            record.u16(0);
            record.u16(0);
        }
        record.string("value");
        auto field = fromRecord(host, record);
        EXPECT_EQ(field->flags(), c.expectedFlags) << c.name;
        EXPECT_EQ(field->currentCharFormat().face, c.face) << c.name;
        EXPECT_EQ(field->currentCharFormat().size, c.size) << c.name;
        EXPECT_EQ(field->currentCharFormat().color, c.color) << c.name;
        // kFormatMetricsValid is masked out, so the comparison holds whether or not that bit is
        // set.
        EXPECT_EQ(field->currentCharFormat().flags & ~kFormatMetricsValid, c.formatFlags) << c.name;
        EXPECT_EQ(field->currentParaFormat().align, c.align) << c.name;
        EXPECT_EQ(field->currentParaFormat().leftMargin, c.leftMargin) << c.name;
        EXPECT_EQ(field->variableName(), "value") << c.name;
        EXPECT_EQ(field->lineCount(), 1) << c.name;
    }
}

TEST(TextFieldModel, TruncatedRecordsReadAsZeros)
{
    TestHost host;
    for (size_t length = 0; length < 8; ++length) {
        RecordBuilder record;
        // The flags announce a colour, a maximum length, a text and a layout that are never
        // written, so even the full six bytes end too early. A length of 1 cuts the flags
        // themselves in half.
        record.u16(kHasFont | kHasColor | kHasMaxLength | kHasText | kHasLayout);
        record.u16(9);
        record.u16(200);
        // The minimum keeps resize from padding the record with zeros when length exceeds its six
        // bytes.
        record.bytes.resize(std::min(record.bytes.size(), length));
        auto field = fromRecord(host, record);
        EXPECT_EQ(field->lineCount(), 1);
        EXPECT_EQ(field->textLength(), 0);
    }
}

TEST(TextFieldModel, FormatTablesInternEqualFormats)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, 0);
    field->setText("ab", false);
    EXPECT_EQ(field->charFormatCount(), 1u);
    // Changing the current format affects only text inserted later: 'a' and 'b' keep sharing one
    // table entry, and 'c' adds the second.
    field->currentCharFormat().color = 0xFFFF0000;
    field->setSelection(2, 2);
    uint16_t c = 'c';
    field->insertText(&c, 1);
    EXPECT_EQ(field->charFormatCount(), 2u);
    EXPECT_EQ(field->line(0).chars[0].charFormat, field->line(0).chars[1].charFormat);
    EXPECT_NE(field->line(0).chars[1].charFormat, field->line(0).chars[2].charFormat);

    ECharFormat format;
    // Targets are cut to 31 characters and URLs to 128, unless the second argument of setURL is
    // true, which keeps all 200.
    format.setTarget(std::string(40, 't'));
    EXPECT_EQ(format.target.size(), 31u);
    format.setURL(std::string(200, 'u'), false);
    EXPECT_EQ(format.url.size(), 128u);
    format.setURL(std::string(200, 'u'), true);
    EXPECT_EQ(format.url.size(), 200u);
}

TEST(TextFieldModel, FullFormatTablesNeverIndexPastTheTable)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, 0);
    ECharFormat format;
    // Each colour is distinct, so this many formats fill the table whatever it held before.
    for (uint32_t i = 0; i < RichEdit::maxFormats; ++i) {
        format.color = 0xFF000000u | i;
        field->internCharFormat(format);
    }
    format.color = 0xFFFFFFFF;
    // Makes the format differ from all entries, so it cannot be found and there is no room to add
    // it. The index returned must still point into the table, which must not grow.
    format.letterSpacing = 3;
    int32_t index = field->internCharFormat(format);
    EXPECT_LT(static_cast<size_t>(index), field->charFormatCount());
    EXPECT_EQ(field->charFormatCount(), RichEdit::maxFormats);
}

TEST(TextFieldModel, TwipsToTextUnits)
{
    TestHost host;
    host.version = 7;
    FixedDevice* device = nullptr;
    // With kUseOutlines twips pass through unchanged, negative values included.
    auto embedded = testing::makeField(host, device, kUseOutlines);
    EXPECT_EQ(embedded->twipsToDevice(240, false), 240);
    EXPECT_EQ(embedded->twipsToDevice(-37, true), -37);

    host.toDevice.setScaleFixed(3277, 3277); // 1/20 rounded to 16.16
    auto device1 = testing::makeField(host, device, 0);
    EXPECT_EQ(device1->twipsToDevice(240, false), 12);
    // 30 twips scale to just over 1.5 and give 1, so the fraction is dropped here rather than
    // rounded up.
    EXPECT_EQ(device1->twipsToDevice(30, true), 1);
    EXPECT_EQ(device1->twipsToDevice(0, true), 0);
}

TEST(TextFieldModel, LineHeightIsNeverNegativeFromVersion8)
{
    TestHost host;
    host.version = 8;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, 0);
    // Set before setText so that the new text takes this leading. Without it the line is 200 high;
    // adding -400 gives -200, which version 8 raises to 0 and version 7 keeps.
    field->currentParaFormat().leading = -400;
    field->setText("a", false);
    EXPECT_EQ(field->getLineMetrics(0).height, 0);
    host.version = 7;
    auto old = testing::makeField(host, device, 0);
    old->currentParaFormat().leading = -400;
    old->setText("a", false);
    EXPECT_EQ(old->getLineMetrics(0).height, 160 + 40 - 400);
}

TEST(TextFieldModel, ScratchFieldWithoutPlayerIsVersion44)
{
    ECharFormat format;
    // The null host leaves no player to supply a version, so the field falls back to its own
    // value.
    RichEdit field(std::make_unique<FixedDevice>(), nullptr, format);
    EXPECT_EQ(field.getContentVersion(), 44);
}

} // namespace
} // namespace textfields
