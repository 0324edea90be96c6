#pragma once

#include "foundation/geometry/Geometry.h"

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {
struct SfntFont;
struct GlyphScaler;
}

namespace movie {

class ScriptPlayer;

enum class CharacterType : int32_t {
    Shape = 0,
    Bitmap = 1,
    Button = 2,
    Font = 3,
    Text = 4,
    Sound = 5,
    Sprite = 6,
    MorphShape = 7,
    EditText = 9,
    VideoStream = 10,
    BitmapWrapper = 12,
    BinaryData = 13,
    TextLine = 14,
    ImportAlias = 96,
    MovieRoot = 97,
    TimelineRoot = 98,
};

// Reserved ids.
constexpr uint16_t timelineRootId = 65534;
constexpr uint16_t emptiedSpriteId = 65532;
constexpr uint16_t syntheticSpriteId = 65530;
constexpr uint16_t bitmapWrapperId = 65524;
constexpr uint16_t freedCharacterId = 65523;

// The format and sample data of a sound character or of a timeline's sound stream.
struct SoundDescriptor {
    uint8_t formatFlags; // format << 4 | rate << 2 | 16-bit << 1 | stereo
    uint32_t sampleCount;
    int16_t seekSamples;
    const uint8_t* samples;
    int32_t samplesLength;
    const uint8_t* movieBase;
    uint8_t fromFile;
    // Stream fields.
    int32_t samplesPerBlock;
    int32_t samplesPerFrame;
    uint8_t streamingLoad;
    int32_t blockSampleCount;
    int32_t limit { INT_MAX };

    int format() const { return formatFlags >> 4; }
    int rateCode() const { return (formatFlags >> 2) & 3; }
};

struct AlignZone {
    uint32_t first;
    uint32_t second;
    uint8_t mask;
};

// Members of the per-type area that the handlers fill.
struct CharacterTypeData {
    // Shape (83) and morph shape (84).
    uint8_t shapeFlags;
    foundation::SRECT endBounds;
    foundation::SRECT endEdgeBounds;
    // Button.
    const uint8_t* buttonSounds;
    int32_t buttonSoundsLength;
    const uint8_t* buttonColorTransform;
    int32_t buttonColorTransformLength;
    uint8_t trackAsMenu;
    // Sprite.
    uint32_t frameCount;
    int32_t spriteLength;
    uint32_t spriteFlags; // bit 0: init actions have run
    // Video stream: the frame data by index (frame number modulo the frame count). Kept sparse:
    // a frame count of 65535 in a 13-byte tag must not cost a table of 65535 entries.
    std::map<uint16_t, std::pair<const uint8_t*, int32_t>> videoFrames;
    uint16_t videoFrameCount;
    uint16_t videoLastFrame;
    uint8_t codecId;
    uint8_t videoFlags;
    // Sound.
    SoundDescriptor sound;
    // Text and edit text: their rendering settings (tag 74).
    const uint8_t* textSettings;
    int32_t textSettingsLength;
    // Font.
    const uint8_t* codeTable;
    int32_t codeTableLength;
    int32_t nameRecordLength;
    const uint8_t* glyphData;
    int32_t glyphDataLength;
    std::vector<foundation::SRECT> glyphBounds;
    std::unique_ptr<std::map<uint32_t, int16_t>> kerning;
    std::unique_ptr<std::map<uint32_t, AlignZone>> alignZones;
    int32_t csmHint { 1 };
    std::string fontName;
    uint8_t isFont4;
    uint16_t infoTagCode;
    uint16_t glyphCount;
    uint8_t fontFlags;
    uint8_t languageCode;
    int16_t ascent;
    int16_t descent;
    int16_t leading;
    const uint8_t* advances;
};

// One character of a movie's dictionary. It points into the movie's data, which lives as long
// as the movie.
// A button character's records as read once (movie/display/ButtonRecords.h).
struct ButtonRecordList;
struct OutlineFont;
struct OutlineSegment;

struct SCharacter {
    static constexpr uint8_t ownsDataFlag = 0x01;

    CharacterTypeData typeData {};
    foundation::SRECT edgeBounds { foundation::SRECT::empty() };
    foundation::SRECT bounds { foundation::SRECT::empty() };
    const uint8_t* scalingGrid { nullptr };
    int32_t scalingGridLength { 0 };
    SCharacter* next { nullptr };
    ScriptPlayer* owner { nullptr };
    std::string exportName;
    const uint8_t* data { nullptr };
    // For an import alias: the record it stands for.
    SCharacter* aliasTarget { nullptr };
    int32_t dataLength { INT_MAX };
    CharacterType type { CharacterType::Shape };
    uint16_t id { 0 };
    uint16_t tagCode { 0 };
    uint8_t flags { 0 };
    int32_t fileOffset { 0 };
    // A button's records, read on first use and kept for the hit tests and state changes
    // that follow; read again when the character's data or the content version differ.
    mutable std::shared_ptr<const ButtonRecordList> buttonRecords;

    // The font engine's face and scaler of a font that carries a whole font file (tag 91), made
    // on first use (OutlineFont.cpp).
    mutable std::shared_ptr<OutlineFont> outlineFont;

    // The code-table offset of a version 2/3 font, -1 when its offset table is too short.
    int32_t codeTableOffset() const;

    // The face of a font with a font file; null for any other character, or when the file
    // does not open.
    fontengine::SfntFont* getOutlineFont() const;
    // The face's grey scaler (quadratic outlines), null without a face.
    fontengine::GlyphScaler* getOutlineScaler() const;
    // The glyph of a character code, 0xFFFF when the font has none.
    uint16_t getGlyphForCode(uint32_t code) const;
    // The lowest character code that maps to the glyph, 0xFFFF when none does.
    uint16_t getCodeForGlyph(uint16_t glyph) const;
    // Asks the scaler for the glyph's outline under the matrix (its translation ignored; y
    // points down) and starts reading it. A glyph the scaler refuses has an empty outline.
    void beginGlyphOutline(uint16_t glyph, const foundation::MATRIX& matrix) const;
    // The next piece of the outline, in twips, mapped through the matrix when one is given:
    // OutlineMove, OutlineEdge (out filled) or OutlineEnd.
    int nextOutlineSegment(const foundation::MATRIX* matrix, OutlineSegment& out) const;
};

} // namespace movie
