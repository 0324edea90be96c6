// Feeds any bytes to a text field as an edit-text record, as HTML and as plain text, under
// the rules of several content versions, then exports, lays out at another width and asks
// the geometry and line queries.
#include "text/fields/tests/FieldTestSupport.h"

#include <cstdint>
#include <string>

// The first three bytes are settings and are reused for several choices, so one input always
// replays the same calls. A quarter of the input size goes to the record given to the constructor,
// and what is left becomes the text. The field is laid out before the queries, which run again on
// indexes just outside the text and lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    using namespace textfields;
    static const int versions[] = { 5, 6, 7, 8, 9, 10, 13 };
    // Declared before the field, which holds its address, so it is destroyed after it.
    testing::TestHost host;
    host.version = versions[data[0] % 7];
    host.doubleByte = data[0] & 0x80;
    uint16_t flags = static_cast<uint16_t>(data[1] | data[2] << 8);
    size_t recordLength = size / 4;
    auto device = std::make_unique<testing::FixedDevice>();
    device->advance = 30 + (data[1] & 0x3F);
    RichEdit field(std::move(device), &host, data + 3, static_cast<int32_t>(recordLength), { 0, 1200, 0, 900 });
    field.setFlags(flags | kMultiline);
    field.updateDeviceMatrix();
    // The length can't wrap below zero: size 3 gives 3 - 3 - 0 = 0, and size 4 gives 4 - 3 - 1 =
    // 0.
    std::string text(reinterpret_cast<const char*>(data + 3 + recordLength), size - 3 - recordLength);
    field.setText(text, data[0] & 1);
    // Feeds the field's own export back through the HTML parser.
    field.setText(field.getHTMLText(), true);
    field.setBounds({ 0, 300 + static_cast<int32_t>(data[2]) * 8, 0, 600 });
    field.updateDeviceMatrix();
    field.setAutoSize(static_cast<AutoSize>(data[2] & 3));
    field.getBounds();
    field.setScrollV(field.getMaxScrollV());
    field.setScrollH(field.getMaxScrollH());
    // The odd step alternates the flag passed to getCharBoundaries: -1 is odd, 6 even, 13 odd.
    for (int64_t i = -1; i <= field.textLength() + 1; i += 7) {
        foundation::SRECT box;
        field.getCharBoundaries(i, box, i & 1);
        field.getLineIndexOfChar(i);
        field.getParagraphLength(i);
    }
    for (int32_t line = -1; line <= field.lineCount(); ++line) {
        std::u16string lineText;
        field.getLineText(line, lineText);
        field.getLineLength(line);
        double x, w, a, d, h, l;
        field.getLineMetricsPixels(line, x, w, a, d, h, l);
    }
    field.getCharIndexAtPoint(data[1], data[2]);
    field.getCharIndexNearestPoint(data[2], data[1]);
    // With 12 characters this passes 4 and 6; with one, an empty range at 0.
    field.deleteRange(field.textLength() / 3, field.textLength() / 2);
    (void)field.exportHTML(0, field.textLength());
    return 0;
}
