/*
 * Stands in for the device and the host that a RichEdit works with, so that a test can compute
 * layout by hand from fixed character widths. makeField writes a short record, gives the field its
 * device and returns it; the test then adjusts the host or the device through what it kept, sets a
 * text and reads the lines back as a string. ImageHost adds image loading: each load appends a
 * record, into which the display object writes what the field asks of it. The field reaches the
 * host by pointer, so the host must outlive it.
 */
#pragma once

#include "text/fields/RichEdit.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace textfields::testing {

// A device whose characters all advance by a fixed width (in text units), with a few wider
// ones, and fixed metrics; it records what it draws.
class FixedDevice : public EDevice {
public:
    // A test that changes the advance or the metrics of a device already in a field calls
    // invalidateMetrics on that field before it sets the text.
    int32_t advance { 100 };
    // An entry replaces the advance for its character, it is not added to it.
    std::map<uint16_t, int32_t> widths;
    FontMetrics fixedMetrics { 160, 40, 50 };
    std::string drawn;
    // The code points of the embedded font that every format selects (none: a device font).
    std::optional<std::u32string> embeddedGlyphs;

    void setFormat(const ECharFormat& format, int) override { m_format = format; }
    FontMetrics metrics() override { return fixedMetrics; }
    bool lacksEmbeddedGlyph(uint32_t code) override
    {
        // Without a glyph set nothing is lacking. With U"ab" set, 'c' is reported as lacking and
        // 'a' is not.
        return embeddedGlyphs && embeddedGlyphs->find(static_cast<char32_t>(code)) == std::u32string::npos;
    }
    double measureRun(const uint16_t* characters, int32_t count, uint16_t, double) override
    {
        // Sums one width per character with no kerning or rounding: with 'W' entered as 150, "aW"
        // measures 100 + 150 = 250.
        double width = 0;
        for (int32_t i = 0; i < count; ++i) {
            auto it = widths.find(characters[i]);
            width += it != widths.end() ? it->second : advance;
        }
        return width;
    }
    void drawRun(const uint16_t* characters, int32_t count, uint32_t, double x, double y) override
    {
        // Coordinates lose their fraction here, so "ab" at (40.9, 200) is logged as
        // "run(40,200):ab;". Colour is not logged.
        drawn += "run(" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + "):";
        for (int32_t i = 0; i < count; ++i)
            drawn += static_cast<char>(characters[i] < 128 ? characters[i] : '?');
        drawn += ";";
    }
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t, uint32_t) override
    {
        // The second y is left out, so a sloping line would log the same as a level one.
        drawn += "line(" + std::to_string(x0) + "," + std::to_string(y0) + "-" + std::to_string(x1) + ");";
    }
    void drawFrame(const foundation::SRECT& rect, uint32_t, uint32_t, bool border, bool background) override
    {
        // Logs the horizontal extent only; a change in the frame's height or colours does not show
        // in the string.
        drawn += "frame(" + std::to_string(rect.xmin) + "," + std::to_string(rect.xmax) + (border ? ",border" : "")
            + (background ? ",background" : "") + ");";
    }

private:
    ECharFormat m_format;
};

class TestHost : public RichEditHost {
public:
    int version { 10 };
    // Independent of version: lowering version to 7 leaves this true unless the test changes it
    // too.
    bool version8Rules { true };
    bool doubleByte { false };
    foundation::MATRIX toDevice {};
    std::map<int, RecordFont> fonts;
    int scrolledCount { 0 };
    bool focused { false };

    // At scale 1 a device unit is a twip, so positions compare directly with twip values.
    TestHost() { toDevice.setScaleFloat(1.0f, 1.0f); }
    int contentVersion() const override { return version; }
    bool usesVersion8Rules() const override { return version8Rules; }
    bool isDoubleByteSystem() const override { return doubleByte; }
    // These are the lead byte ranges of Shift-JIS; with doubleByte off no byte qualifies.
    bool isLeadByte(uint8_t b) const override { return doubleByte && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)); }
    foundation::MATRIX ownerToDevice() const override { return toDevice; }
    bool findRecordFont(int id, RecordFont& out) override
    {
        // A missing id returns false and leaves the caller's font as it was.
        auto it = fonts.find(id);
        if (it == fonts.end())
            return false;
        out = it->second;
        return true;
    }
    void scrolled() override { ++scrolledCount; }
    bool isFocus() const override { return focused; }
};

// An edit-text record: the flag word, then the optional fields in record order.
struct RecordBuilder {
    std::vector<uint8_t> bytes;
    void u8(uint8_t v) { bytes.push_back(v); }
    void u16(uint16_t v)
    {
        // Low byte first: 0x1234 is stored as 34 12.
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void string(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
};

// A field of the given width in twips (bounds from 0, 400 twips high), laid out in twips.
inline std::unique_ptr<RichEdit> makeField(TestHost& host, FixedDevice*& device, uint32_t flags, int32_t width = 2000,
    int32_t height = 400)
{
    RecordBuilder record;
    // The record has room for the low 16 bits only; setFlags below supplies the whole word.
    record.u16(static_cast<uint16_t>(flags));
    record.string("");
    auto owned = std::make_unique<FixedDevice>();
    // Taken before the move empties the owner. The pointer is borrowed and dies with the field.
    device = owned.get();
    auto field = std::make_unique<RichEdit>(std::move(owned), &host, record.bytes.data(), static_cast<int32_t>(record.bytes.size()),
        foundation::SRECT { 0, width, 0, height });
    field->setFlags(flags);
    field->updateDeviceMatrix();
    return field;
}

inline std::string utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The lines of a field as text, joined by "|".
inline std::string lineTexts(const RichEdit& field)
{
    std::string out;
    for (int32_t i = 0; i < field.lineCount(); ++i) {
        if (i)
            out += '|';
        // A line feed shows as a backslash, so "ab\ncd" reads "ab\\|cd" and a paragraph end can be
        // told from a wrap. A carriage return passes through unchanged.
        for (const EChar& c : field.line(i).chars)
            out += c.code == 10 ? '\\' : c.code < 128 ? static_cast<char>(c.code) : '?';
    }
    return out;
}

// What the field did to one image's display object.
struct ImageRecord {
    std::string source;
    bool knownExtension { false };
    // Positions and mask sizes start at -1 to mean that the field has not set them.
    double x { -1 };
    double y { -1 };
    int32_t maskWidth { -1 };
    int32_t maskHeight { -1 };
    bool removed { false };
};

class RecordingImage : public FieldImage {
public:
    RecordingImage(ImageRecord& record, bool library, int32_t width, int32_t height)
        : m_record(record)
        , m_library(library)
        , m_width(width)
        , m_height(height)
    {
    }
    bool isLibraryInstance() const override { return m_library; }
    bool isSized() const override { return false; }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    void setSize(int32_t width, int32_t height) override
    {
        // Changes only the object's own size; the record does not note it.
        m_width = width;
        m_height = height;
    }
    void setX(double x) override { m_record.x = x; }
    void setY(double y) override { m_record.y = y; }
    void setMask(int32_t width, int32_t height) override
    {
        m_record.maskWidth = width;
        m_record.maskHeight = height;
    }
    void removeMask() override { m_record.maskWidth = m_record.maskHeight = -1; }
    void remove() override { m_record.removed = true; }
    std::string name() const override { return "instance" + std::to_string(m_record.source.size()); }

private:
    // Refers into the host's records, so it must not be used after the host is gone.
    ImageRecord& m_record;
    bool m_library;
    int32_t m_width;
    int32_t m_height;
};

// A host whose library holds symbols of a fixed size; sources with a file extension load as
// URLs (no display object until content arrives).
class ImageHost : public TestHost {
public:
    // Held by pointer because growing the vector would otherwise move the records that live images
    // refer to. Records are never dropped here, so setting a text with one image twice leaves two.
    std::vector<std::unique_ptr<ImageRecord>> records;
    int32_t symbolWidth { 30 };
    int32_t symbolHeight { 20 };

    std::unique_ptr<FieldImage> loadImage(ImageTag& image) override
    {
        records.push_back(std::make_unique<ImageRecord>());
        ImageRecord& record = *records.back();
        record.source = image.source;
        record.knownExtension = image.knownExtension;
        // "Star" becomes a library instance; "a.png", with its known extension, is marked to load
        // as a URL. Both get an object at once, of the symbol size.
        bool library = !image.knownExtension;
        image.loadAsURL = !library;
        return std::make_unique<RecordingImage>(record, library, symbolWidth, symbolHeight);
    }
};

} // namespace textfields::testing
