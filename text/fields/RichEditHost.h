#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {
struct SfntFont;
struct GlyphScaler;
}

namespace textfields {

// One piece of a glyph shape's outline, in its font's units with y growing downward.
struct ShapeSegment {
    enum class Kind : uint8_t { Move, Line, Curve };
    Kind kind { Kind::Move };
    double controlX { 0 };
    double controlY { 0 };
    double x { 0 };
    double y { 0 };
};

// A movie font defined by glyph shapes (the classic font definitions with a layout table), as a
// field that embeds its fonts measures and draws with it. Glyph shapes fill what their edges
// enclose by the even-odd rule.
class ShapeFont {
public:
    virtual ~ShapeFont() = default;
    // Font units to the em: 20480 for version 3, 1024 for the others.
    virtual int32_t emSquare() const = 0;
    // The small-text flag: advances and pens are kept on whole pixels.
    virtual bool isSmallText() const = 0;
    virtual int32_t ascent() const = 0;
    virtual int32_t descent() const = 0;
    // The glyph of a character code by the font's code table; -1 when it has none.
    virtual int32_t glyphFor(uint16_t code) const = 0;
    virtual int32_t advance(int32_t glyph) const = 0;
    virtual bool hasKerning() const = 0;
    // The kerning table's adjustment of the pair of codes (0 for a pair it lacks).
    virtual int32_t kerning(uint16_t first, uint16_t second) const = 0;
    // The glyph's outline; false when its shape lies past the font's data.
    virtual bool outline(int32_t glyph, std::vector<ShapeSegment>& out) const = 0;
    // A hash of the font's data: it stands for the font in the distance-field caches' keys, so
    // that another font made later at the same address never finds this one's glyphs.
    virtual uint32_t contentHash() const = 0;
};

// A movie font a field that embeds its fonts draws with: one that carries glyph outlines (a
// whole font file: its face and the scaler that draws it), or one of glyph shapes; both owned by
// the movie's side.
struct EmbeddedFont {
    fontengine::SfntFont* face { nullptr };
    fontengine::GlyphScaler* scaler { nullptr };
    const ShapeFont* shapes { nullptr };
    // For an outline font: a hash of its data, as `ShapeFont::contentHash` (0: the face's address
    // stands for it).
    uint32_t contentHash { 0 };
};

struct ECharFormat;
struct EParaFormat;
struct ImageTag;
class FieldImage;

// A font character of a movie as the text field reads it from its edit-text record.
struct RecordFont {
    std::string name;
    // The style byte of the font record (bold 0x1, italic 0x2, double-byte 0x40 ...).
    uint8_t styleFlags { 0 };
    // 10 (with a separate information record), 48, 75 or 91.
    uint16_t tagCode { 0 };
    uint8_t languageCode { 0 };
    // The information record's own tag code (62 carries a language byte).
    uint16_t infoTagCode { 0 };
};

// A style of the field's style sheet, applied to a format: the properties it sets.
class StyleSheetStyles {
public:
    virtual ~StyleSheetStyles() = default;
    // Applies the style named key (lower case, "." in front of a class name) to the formats
    // and answers its display code (0 block, 1 inline, 2 none); -1 when there is no such style.
    virtual int applyStyle(const std::string& key, ECharFormat& character, EParaFormat& paragraph,
        int contentVersion) = 0;
};

// What a text field asks of the player and of its display node. A field without a host is a
// scratch field of content version 44 with the identity as its device transform.
class RichEditHost {
public:
    virtual ~RichEditHost() = default;

    // The content version of the owner's movie; 0 when its timeline has no movie.
    virtual int contentVersion() const = 0;
    virtual bool usesVersion8Rules() const { return true; }
    virtual bool isTerminating() const { return false; }
    virtual void setTerminating() { }
    // The owner has a display node (a scratch field has none).
    virtual bool hasOwner() const { return true; }
    // The movie runs bytecode scripts (not legacy-script content).
    virtual bool isBytecodeMovie() const { return true; }
    virtual bool hasScriptVM() const { return true; }
    // Whether running code may use font sizes of 2540 twips and more.
    virtual bool allowsLargeText() const { return false; }
    // The owner movie's sandbox takes img tags (not the runtime or application sandbox).
    virtual bool imagesAllowed() const { return true; }
    // The display object of an image of the field's HTML text, a child of the owner's node: an
    // instance of the library symbol the source names, or a loader of the source as a URL
    // (through the URL layer's checks). The host may set the tag's load-as-URL flag. Null when
    // nothing can be placed (the image keeps its placeholder and insets).
    virtual std::unique_ptr<FieldImage> loadImage(ImageTag& /*image*/);
    // The font named by an edit-text record, by id or by class name.
    virtual bool findRecordFont(int /*fontId*/, RecordFont& /*out*/) { return false; }
    virtual bool findRecordFontClass(const std::string& /*className*/, RecordFont& /*out*/) { return false; }
    // The owner movie's font of that name and style with glyph outlines; none when it has none.
    virtual EmbeddedFont findEmbeddedFont(const std::string& /*name*/, bool /*bold*/, bool /*italic*/) { return {}; }
    // The system text encoding is a double-byte one and the byte leads a character of it.
    virtual bool isDoubleByteSystem() const { return false; }
    virtual bool isLeadByte(uint8_t /*byte*/) const { return false; }
    // The matrix from the owner's twips to the display's device (stage matrix divided by the
    // antialias factor included); identity for a field off any display list.
    virtual foundation::MATRIX ownerToDevice() const
    {
        foundation::MATRIX m;
        m.setIdentity();
        return m;
    }
    // The owner asks for advanced anti-aliasing and qualifies for the distance-field renderer.
    virtual bool wantsDistanceFieldText() const { return false; }
    // The owner's display node must be drawn again.
    virtual void markDirty() { }
    // The scroll state changed (the "scroll" event).
    virtual void scrolled() { }

    // Editing and selection. The owner has a script display object to receive events.
    virtual bool hasScriptObject() const { return false; }
    // "textInput" (bubbling, cancelable) with the text as UTF-8; true when a listener cancelled it.
    virtual bool dispatchTextInput(const std::string& /*text*/) { return false; }
    // "change" (bubbling): the user changed the text.
    virtual void dispatchChange() { }
    // "link" (bubbling) with the text after "event:" of a link the user opened.
    virtual void dispatchLink(const std::string& /*text*/) { }
    // Any other link: a URL request of the player for the target window.
    virtual void openURL(const std::string& /*url*/, const std::string& /*target*/) { }
    // The field is its display list's focus (selection changes are reported then).
    virtual bool isFocus() const { return false; }
    virtual void selectionChanged() { }
    // The pointer selects text (a desktop); without it a drag scrolls and a tap places the caret
    // on release, as on a touch screen.
    virtual bool selectsWithPointer() const { return true; }
    // The shift key is held (a press then extends the selection).
    virtual bool shiftKeyDown() const { return false; }
    // The player's clock in milliseconds (auto-scroll steps during a drag).
    virtual int64_t milliseconds() const { return 0; }
};

// The clipboard text fields copy to and paste from: plain text as UTF-8.
class EditClipboard {
public:
    virtual ~EditClipboard() = default;
    virtual bool hasText() = 0;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

// The captions of the player's own editing menu (cut, copy, paste and the like) by id, as the
// runtime's string file gives them; empty for an id it lacks.
class EditMenuStrings {
public:
    virtual ~EditMenuStrings() = default;
    virtual std::string caption(const std::string& id) = 0;
};

// What every field of the process shares: the overwrite switch ("ToggleInsert"), the
// clipboard (none: cut, copy and paste move nothing, as on a platform without one) and the
// editing menu's captions (none: every caption is empty, as without a string file).
struct EditingGlobals {
    bool insertMode { true };
    EditClipboard* clipboard { nullptr };
    EditMenuStrings* menuStrings { nullptr };
};
EditingGlobals& editingGlobals();

} // namespace textfields
