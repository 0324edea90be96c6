// Any bytes as the HTML text of a field, with or without a style sheet whose styles set sizes,
// faces, alignment and display kinds chosen by the input; then the style sheet is re-applied
// (or the export imported again), the pointer sweeps over the links (their hover and active
// styles must leave every character's formats as they were), and text is inserted into and
// deleted from the lines while a link is styled.
#include "text/fields/tests/FieldTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace textfields;

// Each style is chosen by a hash of its key and the input's first byte: some keys have none,
// the others a display kind and a few format properties.
class FuzzStyles final : public StyleSheetStyles {
public:
    explicit FuzzStyles(uint8_t salt)
        : m_salt(salt)
    {
    }

    int applyStyle(const std::string& key, ECharFormat& character, EParaFormat& paragraph, int contentVersion) override
    {
        uint32_t hash = m_salt;
        for (char c : key)
            hash = hash * 31 + static_cast<uint8_t>(c);
        if (hash % 5 == 0)
            return -1;
        character.size = static_cast<int32_t>(hash % 2000) - 100;
        character.setFace(hash & 0x10 ? "_sans" : key, contentVersion);
        character.flags ^= hash & (kFormatBold | kFormatItalic | kFormatUnderline);
        paragraph.align = static_cast<int32_t>(hash >> 8) & 3;
        paragraph.indent = static_cast<int32_t>(hash >> 10) % 400 - 200;
        paragraph.bullet = hash & 0x20;
        return static_cast<int>(hash >> 16) % 3;
    }

private:
    uint8_t m_salt;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int versions[] = { 6, 8, 9, 10, 13 };
    // Images get display objects (library symbols, or URL loads for file names) from this host.
    testing::ImageHost host;
    host.version = versions[data[0] % 5];
    FuzzStyles styles(data[1]);
    testing::FixedDevice* device = nullptr;
    uint32_t flags = kHtml | kMultiline | (data[0] & 0x40 ? kWordWrap : 0) | (data[0] & 0x80 ? kReadOnly : 0);
    auto field = testing::makeField(host, device, flags, 800 + data[1] * 8);
    device->advance = 40 + (data[1] & 0x3F);
    if (data[0] & 0x20)
        field->setStyleSheet(&styles);
    std::string html(reinterpret_cast<const char*>(data + 2), size - 2);
    field->setText(html, true);
    // With a style sheet the re-application imports the stored HTML again; without one the
    // export is imported.
    if (field->hasStyleSheet())
        field->reapplyStyleSheet();
    else
        field->setText(field->exportHTML(0, field->textLength()), true);
    (void)field->getHTMLText();
    (void)field->getPlainText(0, field->textLength(), "\n");
    if (field->hasStyleSheet()) {
        // Hover and active styles come and go without a trace in the characters.
        std::vector<EChar> before = field->copyChars(0, field->textLength());
        const foundation::SRECT rect = field->textRect();
        int32_t step = 37 + (data[1] & 0x1F);
        int32_t presses = 0;
        for (int32_t y = rect.ymin; y <= rect.ymax && y - rect.ymin < 4000; y += 97) {
            for (int32_t x = rect.xmin - 10; x <= rect.xmax + 10 && x - rect.xmin < 4000; x += step)
                field->updateLinkStyle(x, y, (++presses & 3) == 0);
        }
        field->clearLinkStyle();
        std::vector<EChar> after = field->copyChars(0, field->textLength());
        if (before.size() != after.size())
            std::abort();
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i].code != after[i].code || before[i].charFormat != after[i].charFormat
                || before[i].paraFormat != after[i].paraFormat)
                std::abort();
        }
        // A link left styled while the text changes.
        field->updateLinkStyle(rect.xmin + 50, rect.ymin + 50, data[1] & 1);
    }
    field->setSelection(field->textLength() / 2, field->textLength() / 2);
    const uint16_t inserted[] = { 'a', ' ', 0x3042, '\r', 'b' };
    field->insertText(inserted, 5);
    field->deleteRange(field->textLength() / 4, field->textLength() / 3);
    field->scrollVBy(2);
    field->setBounds(foundation::SRECT { 0, 400 + data[1] * 4, 0, 2000 });
    field->updateDeviceMatrix();
    field->setStyleSheet(nullptr);
    (void)field->exportHTML(0, field->textLength());
    return 0;
}
