#pragma once

// The native halves of the text engine's script classes: content elements, element formats,
// font descriptions, justifiers, tab stops and text blocks. Every reference to another script
// object is a counted, barriered member, so a tree of elements lives exactly as long as scripts
// or its block hold it.

#include "gc/GC.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {
class GlyphBuffer;
class JustifierRules;
struct GlyphProgram;
struct LanguageEntry;
}

namespace movie {
struct OutlineFont;
}

namespace pondrak {
class AvmCore;
class String;
}

namespace player {

class GroupElementObject;
class TextBlockObject;
class TextLineObject;
class TextLineMirrorRegionObject;

// The movie fonts whose faces a block's buffer or a line's program points to: holding them keeps
// each face and its font file alive while the holder lives, whatever becomes of the movie.
using EmbeddedFontList = std::vector<std::shared_ptr<movie::OutlineFont>>;

// The widest line a block makes, in pixels.
inline constexpr double kMaxLineWidth = 1000000;

// The character a graphic element stands for in its block's text.
inline constexpr char16_t kGraphicCharacter = 0xFDEF;
// The alignment baseline code that takes the dominant baseline's place.
inline constexpr int32_t kUseDominantBaseline = 6;

// Pixels as the layout engine's 21.11 fixed point (2048 to the pixel), rounded; held to the
// widest line either way, and 0 for a value that is not a number.
int32_t toFixed(double pixels);
// The largest font size, baseline shift and graphic extent an element keeps, in pixels: the line's
// positions add a few of them up, and the sums must stay within the fixed point.
inline constexpr double kMaxElementPixels = 100000;
// An element's size, shift or extent as fixed point, held to kMaxElementPixels either way.
int32_t toElementFixed(double pixels);
// A block's paragraph buffer and a line's program live on the layout engine's heap, which the
// collector does not see: their owners tell it of the bytes (kept in reported) so that dropped
// blocks and lines are collected as their memory grows, not only as the script heap does.
void reportEngineMemory(pondrak::PlainObject* owner, size_t& reported, size_t bytes);
// Throws StackOverflowError when a walk of an element tree has no stack left for one more level.
void checkTreeDepth(const pondrak::ScriptObject* element);

// The class object of a text engine class: nothing of its own but the kind of its instances.
template <typename Self, typename Instance> class TextEngineClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable)
    {
        return pondrak::newClassOfNativeInstances<Self, Instance>(cvtable);
    }
};

// The integer form of the rotation strings: k quarter turns counter-clockwise; "auto" exists
// for element formats only.
enum TextRotationCode : int32_t { Rotate0 = 0, Rotate270 = 1, Rotate180 = 2, Rotate90 = 3, RotateAuto = 4 };

class FontDescriptionObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    int32_t renderingMode { 0 };
    uint8_t fontLookup { 0 };
    grumel::GCMember<pondrak::String> fontName;
    uint8_t fontPosture { 0 };
    uint8_t fontWeight { 0 };
    int32_t cffHinting { 0 };
    bool locked { false };
};

class ElementFormatObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    int32_t alignmentBaseline { 0 };
    double alpha { 0 };
    double baselineShift { 0 };
    uint32_t color { 0 };
    int32_t dominantBaseline { 0 };
    grumel::GCMember<FontDescriptionObject> fontDescription;
    double fontSize { 0 };
    grumel::GCMember<pondrak::String> locale;
    double trackingRight { 0 };
    double trackingLeft { 0 };
    int32_t typographicCase { 0 };
    int32_t breakOpportunity { 0 };
    int32_t digitCase { 0 };
    int32_t digitWidth { 0 };
    int32_t ligatureLevel { 0 };
    int32_t kerning { 0 };
    int32_t textRotation { 0 };
    bool locked { false };
    // The layout engine's language for `locale` (an entry of its static table), read on first
    // use and kept: a format is locked once an element holds it.
    const fontengine::LanguageEntry* language { nullptr };
};

// A node of a block's content. The element tree keeps these invariants: an element has at
// most one parent group, a group never contains itself, a block's content has no parent, and
// every element of one tree refers to the root's block (or to none).
class ContentElementObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    virtual void setTextBlock(TextBlockObject* block) { textBlock = block; }
    // The text-block positions the element covers.
    virtual int32_t textLength() const { return 0; }
    virtual pondrak::String* rawText(pondrak::AvmCore*) const { return nullptr; }
    virtual pondrak::String* plainText(pondrak::AvmCore*) const { return nullptr; }

    // The position of the element's first character in its block, -1 outside any block.
    int32_t beginIndex() const;
    // Whether this element or one of its ancestor groups has a rotation.
    bool hasRotationInChain() const;

    grumel::GCMember<TextBlockObject> textBlock;
    grumel::GCMember<ElementFormatObject> elementFormat;
    grumel::GCMember<pondrak::ScriptObject> eventMirror;
    grumel::GCMember<GroupElementObject> groupElement;
    int32_t textRotation { 0 };
};

class TextElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;

    int32_t textLength() const override;
    pondrak::String* rawText(pondrak::AvmCore*) const override { return text; }
    pondrak::String* plainText(pondrak::AvmCore*) const override { return text; }

    grumel::GCMember<pondrak::String> text;
};

class GraphicElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;

    int32_t textLength() const override { return 1; }
    pondrak::String* rawText(pondrak::AvmCore* core) const override;
    pondrak::String* plainText(pondrak::AvmCore* core) const override;

    grumel::GCMember<pondrak::ScriptObject> graphic;
    // The sprite that holds the graphic: lines place the holder, never the graphic itself.
    grumel::GCMember<pondrak::ScriptObject> holder;
    double elementHeight { 0 };
    double elementWidth { 0 };
};

class GroupElementObject : public ContentElementObject {
public:
    using ContentElementObject::ContentElementObject;

    void setTextBlock(TextBlockObject* block) override;
    int32_t textLength() const override;
    pondrak::String* rawText(pondrak::AvmCore* core) const override;
    pondrak::String* plainText(pondrak::AvmCore* core) const override;

    uint32_t childCount() const;
    // The child at index, null for a null entry or an index past the end.
    ContentElementObject* childAt(uint32_t index) const;
    // The positions of the children before child.
    int32_t offsetOfChild(const ContentElementObject* child) const;

    grumel::GCMember<pondrak::ObjectVectorObject> elements;
};

class TextJustifierObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~TextJustifierObject() override;

    grumel::GCMember<pondrak::String> locale;
    int32_t lineJustification { 0 };
    // The layout engine's rules, made from the settings at their first use.
    fontengine::JustifierRules* rules { nullptr };
};

class SpaceJustifierObject : public TextJustifierObject {
public:
    using TextJustifierObject::TextJustifierObject;

    bool letterSpacing { false };
    double minimumSpacing { 0.5 };
    double optimumSpacing { 1.0 };
    double maximumSpacing { 1.5 };
};

class EastAsianJustifierObject : public TextJustifierObject {
public:
    using TextJustifierObject::TextJustifierObject;

    int32_t justificationStyle { 0 };
    bool composeTrailingIdeographicSpaces { false };
};

class TabStopObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    int32_t alignment { 0 };
    double position { 0 };
    grumel::GCMember<pondrak::String> decimalAlignmentToken;
};

// How far a block got in turning its content into lines.
enum class TextLineCreationState : int32_t { NoData = 0, Analyzed = 1, Shaped = 2 };

class TextBlockObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~TextBlockObject() override;

    // Marks the lines from first (from the one before it, with discard) to the end of the chain:
    // invalid through end, then possibly invalid (invalid with discard); with discard the
    // line-creation data is dropped too.
    void invalidateLines(TextLineObject* first, TextLineObject* end, bool discard);
    // The lines covering [begin, begin + count) become invalid, later ones possibly invalid.
    void invalidateRange(int32_t begin, int32_t count, bool discard);
    void invalidateAllLines(bool discard) { invalidateLines(firstLine, lastLine, discard); }
    // The line holding index; past the lines made so far null (quiet) or the last line.
    TextLineObject* lineAtCharIndex(int32_t index, bool quiet) const;
    // Invalidates from the line before the one holding position (or only drops the data).
    void invalidateFrom(int32_t position);
    void markFirstInvalidLineDirty()
    {
        firstInvalidLineDirty = true;
        firstInvalidLine = nullptr;
    }
    TextLineObject* firstInvalid();
    // Takes the lines from first to last out of the chain; false when one is not in it.
    bool releaseLines(TextLineObject* first, TextLineObject* last);
    void releaseCreationData();

    int32_t lineRotation { 0 };
    int32_t baselineZero { 3 };
    bool applyNonLinearFontScaling { false };
    grumel::GCMember<FontDescriptionObject> baselineFontDescription;
    double baselineFontSize { 12.0 };
    grumel::GCMember<ContentElementObject> content;
    int32_t bidiLevel { 0 };
    grumel::GCMember<TextLineObject> firstInvalidLine;
    bool firstInvalidLineDirty { true };
    grumel::GCMember<TextLineObject> firstLine;
    grumel::GCMember<TextLineObject> lastLine;
    grumel::GCMember<TextJustifierObject> textJustifier;
    grumel::GCMember<pondrak::ObjectVectorObject> tabStops;
    // The graphic elements of the paragraph buffer, by the number their graphic items carry.
    grumel::GCMember<pondrak::ObjectVectorObject> graphics;
    TextLineCreationState creationState { TextLineCreationState::NoData };
    grumel::GCMember<pondrak::String> textLineCreationResult;
    // The content as the layout engine's paragraph, kept between line creations.
    fontengine::GlyphBuffer* buffer { nullptr };
    // Whether the content held a soft hyphen when the paragraph buffer was made: only then do
    // line creations offer hyphenated forms of words.
    bool hasSoftHyphens { false };
    // The embedded fonts the paragraph buffer's items use.
    EmbeddedFontList embeddedFonts;
    // The paragraph buffer's bytes as told to the collector (see reportEngineMemory).
    size_t reportedBufferBytes { 0 };
};

// One line of a block: a display object container that also keeps the line's metrics and its
// glyph program.
class TextLineObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~TextLineObject() override;


    enum Validity : int32_t { Valid = 0, PossiblyInvalid = 1, Invalid = 2, Static = 3 };
    // Static lines leave their block; with notify the block's first invalid line is looked for
    // again.
    void setValidity(int32_t value, bool notify);
    static bool madeByBlock();

    grumel::GCMember<TextBlockObject> textBlock;
    grumel::GCMember<TextLineObject> nextLine;
    grumel::GCMember<TextLineObject> previousLine;
    int32_t validity { Valid };
    int32_t startItem { 0 };
    int32_t contentEndItem { 0 };
    int32_t endItem { 0 };
    bool fitSomething { false };
    int32_t rawTextLength { 0 };
    int32_t textBlockBeginIndex { 0 };
    double specifiedWidth { 0 };
    double unjustifiedTextWidth { 0 };
    double textWidth { 0 };
    bool hasTabs { false };
    int32_t atomCount { 0 };
    // The highest top and the lowest bottom of the line's graphics (fixed point, y upward);
    // 0 and 0 without graphics.
    int32_t graphicTop { 0 };
    int32_t graphicBottom { 0 };
    // The line's graphic elements in the order its program shows them; null when it has none.
    grumel::GCMember<pondrak::ObjectVectorObject> graphics;
    // The text position of each of those graphics and its box across the line, turned and
    // placed (fixed point, y upward).
    struct GraphicSpan {
        int32_t position;
        int32_t top;
        int32_t bottom;
    };
    std::vector<GraphicSpan> graphicSpans;
    // Baselines 0 to 5 (ideographic top, centre and bottom, roman, ascent, descent), then the
    // line's ascent and descent (negative below the baseline), in fixed point.
    int32_t baselines[8] {};
    int32_t lineRotation { 0 };
    fontengine::GlyphProgram* program { nullptr };
    // The program's bytes as told to the collector (see reportEngineMemory).
    size_t reportedProgramBytes { 0 };
    // The embedded fonts the program's glyphs may come from (its block's when it was made).
    EmbeddedFontList embeddedFonts;
    // Above 0 while the program is replayed: it must not be freed then.
    int32_t replayDepth { 0 };
    // The program's atoms in visual order, gathered by one replay the first time an atom is
    // asked for by its number, so that walking every atom of a line replays it once; emptied
    // with a new program.
    struct LineAtom {
        int32_t left;
        int32_t centre;
        int32_t right;
        int32_t begin;
        int32_t end;
        int32_t bidiLevel;
        bool wordBoundaryOnLeft;
        // For a graphic's atom its number in the line's graphics, -1 for any other atom.
        int32_t graphic;
        // The box across the line, y growing downward (left and right are its other edges).
        int32_t top;
        int32_t bottom;
        // The quarter turns of the nested run the atom is in (the line's own not counted).
        int32_t rotation;
    };
    std::vector<LineAtom> atoms;
    // The regions of the line that elements with an event mirror cover, in the order found; null
    // when none.
    grumel::GCMember<pondrak::ObjectVectorObject> mirrorRegions;
};

// The part of one line that one mirrored element covers, linked to the parts of the same
// element on the lines before and after it.
class TextLineMirrorRegionObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    grumel::GCMember<TextLineObject> textLine;
    grumel::GCMember<TextLineMirrorRegionObject> nextRegion;
    grumel::GCMember<TextLineMirrorRegionObject> previousRegion;
    grumel::GCMember<pondrak::ScriptObject> mirror;
    grumel::GCMember<ContentElementObject> element;
    // A Rectangle in the line's pixels.
    grumel::GCMember<pondrak::ScriptObject> bounds;
    // Whether the pointer was over the region at the last move the line forwarded.
    bool hovered { false };
    // What the forwarding of one event decided for the region (hit, left, entered).
    uint8_t forwardMark { 0 };
};

#define GLIMT_TEXT_ENGINE_CLASS(Name)                                                                                  \
    class Name##Class final : public TextEngineClass<Name##Class, Name##Object> {                                     \
    public:                                                                                                            \
        using TextEngineClass::TextEngineClass;                                                                        \
    };
GLIMT_TEXT_ENGINE_CLASS(FontDescription)
GLIMT_TEXT_ENGINE_CLASS(ElementFormat)
GLIMT_TEXT_ENGINE_CLASS(ContentElement)
GLIMT_TEXT_ENGINE_CLASS(TextElement)
GLIMT_TEXT_ENGINE_CLASS(GraphicElement)
GLIMT_TEXT_ENGINE_CLASS(GroupElement)
GLIMT_TEXT_ENGINE_CLASS(TextJustifier)
GLIMT_TEXT_ENGINE_CLASS(SpaceJustifier)
GLIMT_TEXT_ENGINE_CLASS(EastAsianJustifier)
GLIMT_TEXT_ENGINE_CLASS(TabStop)
GLIMT_TEXT_ENGINE_CLASS(TextBlock)
GLIMT_TEXT_ENGINE_CLASS(TextLine)
GLIMT_TEXT_ENGINE_CLASS(TextLineMirrorRegion)
#undef GLIMT_TEXT_ENGINE_CLASS

} // namespace player
