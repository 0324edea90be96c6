#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>
#include <string>

namespace legacy {

class ScriptObject;
class TextFormatRecord;

// What the TextField natives read and change of a classic text field: the engine behind a text
// field's display node. The classic text engine implements it over its fields; tests use small
// stand-ins. Text crosses it in the legacy engine's 8-bit form (UTF-8 from content version 6,
// code-page bytes below) or as UTF-16 units; lengths are twips.
class TextFieldEngine {
public:
    // The bits of the field's flag word.
    enum Flag : uint32_t {
        kNotEditable = 0x08,
        kPassword = 0x10,
        kMultiline = 0x20,
        kWordWrap = 0x40,
        kEmbedFonts = 0x100,
        kHtml = 0x200,
        kBorder = 0x800,
        kNotSelectable = 0x1000,
        kHScrollSetByScript = 0x80000,
        kBackground = 0x200000,
    };

    virtual ~TextFieldEngine() = default;

    virtual int contentVersion() const = 0;
    virtual uint32_t flags() const = 0;
    // Replaces the flag word; a change of word wrap or multiline lays the text out again.
    virtual void setFlags(uint32_t flags) = 0;

    virtual int32_t textLength() const = 0;
    // The text with every line end as a carriage return.
    virtual std::u16string text() const = 0;
    // The text in the field's HTML dialect, in the 8-bit form.
    virtual std::string htmlText() = 0;
    // Replaces the text (8-bit form), read as HTML when html is set.
    virtual void setText(const std::string& text, bool html) = 0;
    // Replaces the selected characters with the units (inserts them at the caret when none is selected).
    virtual void replaceSelection(const std::u16string& units) = 0;
    virtual void selection(int32_t* anchor, int32_t* caret) const = 0;
    // Selects anchor..caret, clamped to the text.
    virtual void setSelection(int32_t anchor, int32_t caret) = 0;

    // Scrolling: the first visible line (from 0), the largest first line, the lines that fit; the
    // horizontal scroll and its largest value in twips of the field.
    virtual int32_t scrollLine() = 0;
    virtual void setScrollLine(int32_t line) = 0;
    virtual int32_t maxScrollLine() = 0;
    virtual int32_t visibleLineCount() = 0;
    virtual int32_t hscroll() = 0;
    virtual void setHScroll(int32_t value) = 0;
    virtual int32_t maxHScroll() = 0;
    // The extent of the text in twips.
    virtual int32_t textWidth() = 0;
    virtual int32_t textHeight() = 0;
    // Refreshes the transform from the field's twips to twips of the device and answers it with its
    // inverse (false when the field has none or it cannot be inverted).
    virtual bool deviceMatrix(foundation::MATRIX* toDevice, foundation::MATRIX* inverse) = 0;

    // Colours with alpha in the top byte.
    virtual uint32_t borderColor() const = 0;
    virtual void setBorderColor(uint32_t color) = 0;
    virtual uint32_t backgroundColor() const = 0;
    virtual void setBackgroundColor(uint32_t color) = 0;
    virtual uint32_t textColor() const = 0;
    // Sets the colour of the default character format and of every format the text uses.
    virtual void setTextColor(uint32_t color) = 0;
    // 0 none, 1 left, 2 center, 3 right.
    virtual int autoSize() const = 0;
    virtual void setAutoSize(int mode) = 0;
    // The bound variable name (empty: none); binding goes through the player's table of bound fields.
    virtual std::string variableName() const = 0;
    // Whether the engine keeps fields bound to variables (false: binding one reports itself as not built).
    virtual bool bindsVariables() const { return true; }
    virtual void setVariableName(const std::string& name) = 0;
    // A bound variable whose value changed is read into the field.
    virtual void updateFromVariable() {}
    // The field's text (HTML for an HTML field) is written into its bound variable, after a script
    // changed the text.
    virtual void updateVariableFromText() {}
    // 0: no limit.
    virtual int32_t maxChars() const = 0;
    virtual void setMaxChars(int32_t count) = 0;
    // The restriction text (8-bit form); false when there is none. Null removes it.
    virtual bool restrictText(std::string* text) const = 0;
    virtual void setRestrict(const std::string* text) = 0;
    virtual bool condenseWhite() const = 0;
    virtual void setCondenseWhite(bool on) = 0;
    // The style sheet object that formats the field's HTML text (null: none). The engine keeps a
    // counted reference while it uses the object.
    virtual ScriptObject* styleSheet() const = 0;
    virtual void setStyleSheet(ScriptObject* sheet) = 0;
    // The style sheet's styles are read again and the HTML text formatted with them.
    virtual void reapplyStyleSheet() = 0;

    // Text formats: gathered from the characters begin..end-1 or from the defaults given to new text,
    // and applied to a range (laid out again from the line before it) or to those defaults.
    virtual void gatherFormat(TextFormatRecord& record, int32_t begin, int32_t end) = 0;
    virtual void readDefaultFormat(TextFormatRecord& record) = 0;
    virtual void applyFormat(const TextFormatRecord& record, int32_t begin, int32_t end) = 0;
    virtual void applyDefaultFormat(const TextFormatRecord& record) = 0;
    // The ascent and descent of the format given to new text, in twips.
    virtual void defaultFormatMetrics(int32_t* ascent, int32_t* descent) = 0;

    // The text rendering settings of the node: grid fit (0 none, 1 pixel, 2 subpixel), anti-alias type
    // (0 normal, 1 advanced), stroke thickness and sharpness. The setters lay the whole field out again.
    virtual int gridFitType() const = 0;
    virtual void setGridFitType(int type) = 0;
    virtual int antiAliasType() const = 0;
    virtual void setAntiAliasType(int type) = 0;
    virtual float thickness() const = 0;
    virtual void setThickness(float value) = 0;
    virtual float sharpness() const = 0;
    virtual void setSharpness(float value) = 0;

    // The field's bounds in twips of its node.
    virtual void setBounds(const foundation::SRECT& bounds) = 0;
    // Embedded fonts were turned off: the node's display list draws device text.
    virtual void useDeviceText() {}
    // The node must be drawn again.
    virtual void markChanged() = 0;
};

} // namespace legacy
