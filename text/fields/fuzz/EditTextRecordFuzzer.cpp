// Any bytes as the edit-text record of a field (flag word, font, colour, length limit, layout,
// variable name and initial text) under the rules of several content versions, with a font
// table whose names and style flags come from the input; the field then takes its initial
// text, is measured and drawn, takes HTML text and exports it.
#include "text/fields/tests/FieldTestSupport.h"

#include <cstdint>
#include <string>

namespace {

using namespace textfields;

// Fonts by id and class name: the id's low bits pick a font of the table or none.
class RecordFontHost final : public testing::TestHost {
public:
    explicit RecordFontHost(uint8_t choice)
        : m_choice(choice)
    {
    }

    bool findRecordFontClass(const std::string& className, RecordFont& out) override
    {
        if (className.empty() || (m_choice & 0x10))
            return false;
        out = font(static_cast<uint8_t>(className.size()));
        out.name = className;
        return true;
    }

    bool findRecordFont(int id, RecordFont& out) override
    {
        if ((id ^ m_choice) % 4 == 0)
            return false;
        out = font(static_cast<uint8_t>(id));
        return true;
    }

private:
    RecordFont font(uint8_t key) const
    {
        static const uint16_t tagCodes[] = { 10, 48, 75, 91 };
        RecordFont font;
        font.name = (key & 1) ? "_serif" : std::string(key % 7, 'f');
        font.styleFlags = static_cast<uint8_t>(key ^ m_choice);
        font.tagCode = tagCodes[(key >> 1) % 4];
        font.infoTagCode = (key & 0x20) ? 62 : 13;
        font.languageCode = static_cast<uint8_t>(key >> 6);
        return font;
    }

    uint8_t m_choice;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const int versions[] = { 4, 5, 6, 7, 8, 10, 13 };
    RecordFontHost host(data[0]);
    host.version = versions[data[0] % 7];
    host.doubleByte = data[0] & 0x80;
    host.version8Rules = data[0] & 0x40;
    auto device = std::make_unique<testing::FixedDevice>();
    RichEdit field(std::move(device), &host, data + 1, static_cast<int32_t>(size - 1), { 0, 1600, 0, 800 });
    field.updateDeviceMatrix();
    // The initial text, as the field's display node hands it over when it is placed.
    if (field.hasInitialText())
        field.setText(field.initialText(), field.flags() & kHtml);
    field.getBounds();
    field.draw(nullptr);
    (void)field.getHTMLText();
    field.setText("<p><b>html</b> text</p>", true);
    (void)field.exportHTML(0, field.textLength());
    return 0;
}
