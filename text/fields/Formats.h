#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace textfields {

// Character format flags.
constexpr uint32_t kFormatBold = 0x1;
constexpr uint32_t kFormatItalic = 0x2;
constexpr uint32_t kFormatUnderline = 0x8;
constexpr uint32_t kFormatDoubleByte = 0x40;
constexpr uint32_t kFormatKerning = 0x100;
constexpr uint32_t kFormatMetricsValid = 0x4000;

// A character format of a text field. The face name has two slots: the code-page name of
// content version 5 and below and the UTF-8 name of later versions; only the slot of the
// field's version is filled.
struct ECharFormat {
    static constexpr size_t maxTargetLength = 31;
    static constexpr size_t maxShortUrlLength = 128;
    static constexpr size_t maxFaceLength = 127;

    std::string legacyFace;
    std::string face;
    std::string target;
    std::string url;
    // The HTML of the image whose placeholder character carries this format.
    std::string imageText;
    uint32_t flags { 0 };
    uint32_t color { 0xFF000000 };
    // Negative: minus the font height in twips; -1 is not set.
    int32_t size { -1 };
    int32_t letterSpacing { 0 };
    // Cached by the device, in text units; -1 when not computed.
    int32_t ascent { -1 };
    int32_t descent { -1 };
    int32_t tabUnit { -1 };

    const std::string& faceFor(int version) const { return version <= 5 ? legacyFace : face; }
    void setFace(const std::string& name, int version);
    // Sets face, size, flags and colour at once; target, URL and image text are cleared.
    void setFont(const std::string& name, int32_t height, uint32_t formatFlags, uint32_t formatColor, int version);
    // Unless keepWhole, the URL is cut to 128 bytes.
    void setURL(const std::string& text, bool keepWhole);
    void setTarget(const std::string& text);
    void invalidateMetrics();
    bool metricsValid() const { return flags & kFormatMetricsValid; }
    // The font height in twips (positive).
    int32_t heightTwips() const { return size < 0 ? -size : size / 10; }

    bool equals(const ECharFormat& other) const;
    // The same without target, URL and image text.
    bool equalsForLayout(const ECharFormat& other) const;
    // Equal formats hash alike.
    size_t hash() const;
};

// A paragraph format. Margins, indents and leading are twips; tab stops are pixels.
struct EParaFormat {
    enum Align : int32_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

    std::vector<int32_t> tabStops;
    int32_t align { Left };
    // The extra margins text keeps from an image, per line index of the field (twips); at
    // least one entry each.
    std::vector<uint16_t> leftInsets { 0 };
    std::vector<uint16_t> rightInsets { 0 };
    int32_t leftMargin { 0 };
    int32_t rightMargin { 0 };
    int32_t indent { 0 };
    int32_t leading { 0 };
    int32_t blockIndent { 0 };
    bool bullet { false };

    bool equals(const EParaFormat& other) const;
    size_t hash() const;
    // Every inset, margin, indent, block indent and leading zero and no tab stops; alignment
    // and bullet do not count.
    bool isDefault() const;
    void setLineCount(size_t count);
    void growLineInsets(size_t neededIndex);
    void setTabStops(const int32_t* stops, int32_t count);
    // "10,,20" gives 10, 0 and 20; characters other than digits and commas are ignored.
    void parseTabStops(const std::string& text);
    std::string writeTabStops() const;
};

} // namespace textfields
