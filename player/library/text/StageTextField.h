#pragma once

#include "foundation/geometry/Geometry.h"
#include "player/input/KeyRecord.h"
#include "text/fields/RichEdit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A stage text: a text input the player draws above the stage, outside the display list,
// placed by a view port in stage pixels. The script object drives a PlatformStageText; the
// platform reports back through a StageTextCallback. On this system the platform is our own
// text field engine (FieldStageText), typed into from the window's keys when it has focus.
namespace textfields {
class TextDevice;
}

namespace player {

// An unset view-port coordinate.
constexpr int32_t kStageTextUnset = 0x7FFFFFF;

// What the platform reports to the script object.
class StageTextCallback {
public:
    virtual ~StageTextCallback() = default;
    // Editing began (gained) or ended.
    virtual void focusChanged(bool gained) = 0;
    // The user changed the text.
    virtual void textChanged() = 0;
    // A key for the script ("keyDown" or "keyUp"); answers whether a listener prevented it.
    virtual bool keyEvent(const input::GlimtKey& key, bool down) = 0;
    // The view was laid out over a new view port.
    virtual void viewPortApplied() = 0;
};

// Integer codes of the enumerated properties, in the order of their name tables below.
enum class ReturnKeyLabel : int32_t { Default, Done, Go, Next, Search };
enum class StageTextAlign : int32_t { Left, Right, Center, Justify, Start, End };
enum class SoftKeyboardKind : int32_t { Default, Punctuation, Url, Number, Contact, Email, Phone, DecimalPad };
enum class AutoCapitalize : int32_t { None, Word, Sentence, All };

// The names scripts use for the codes; the index is the code.
struct StageTextNames {
    static const char* const returnKeyLabels[5];
    static const char* const textAligns[6];
    static const char* const softKeyboardTypes[8];
    static const char* const autoCapitalizations[4];
};

// The index of a name in a table (exact comparison), or -1.
template <size_t N> int32_t stageTextCode(const std::string& name, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i])
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The checks of a view port (stage pixels): 0 when accepted, 2004 for a value that is not a
// number or infinite, a negative size or a coordinate on the unset marker, 2006 for an edge
// outside -8192..8191.
int32_t checkStageTextViewPort(double x, double y, double width, double height);

// The platform's side of one stage text.
class PlatformStageText {
public:
    virtual ~PlatformStageText() = default;

    virtual void setInteractionDisabled(bool disabled) = 0;
    // Draws the view's text into pixels (premultiplied 0xAARRGGBB, rows of stride words) over
    // what they hold; scale is bitmap pixels per stage pixel. False when nothing could be drawn.
    virtual bool drawViewPort(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, double scale) = 0;

    virtual void setText(const std::u16string& text) = 0;
    virtual std::u16string text() const = 0;
    virtual void setClearButtonMode(const std::string& mode) = 0;
    virtual void setFontFamily(const std::optional<std::string>& family) = 0;
    virtual const std::optional<std::string>& fontFamily() const = 0;
    virtual void setFontSize(int32_t size) = 0;
    virtual int32_t fontSize() const = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual uint32_t color() const = 0;
    virtual void setBold(bool on) = 0;
    virtual bool bold() const = 0;
    virtual void setItalic(bool on) = 0;
    virtual bool italic() const = 0;
    virtual void setDisplayAsPassword(bool on) = 0;
    virtual bool displayAsPassword() const = 0;
    virtual void setMaxChars(int32_t count) = 0;
    virtual int32_t maxChars() const = 0;
    virtual void setRestrict(const std::optional<std::string>& restrict) = 0;
    virtual const std::optional<std::string>& restrict() const = 0;
    virtual void setReturnKeyLabel(int32_t code) = 0;
    virtual int32_t returnKeyLabel() const = 0;
    virtual void setTextAlign(int32_t code) = 0;
    virtual int32_t textAlign() const = 0;
    virtual void setSoftKeyboardType(int32_t code) = 0;
    virtual int32_t softKeyboardType() const = 0;
    virtual void setAutoCapitalize(int32_t code) = 0;
    virtual int32_t autoCapitalize() const = 0;
    virtual void setLocale(const std::string& locale) = 0;
    virtual const std::string& locale() const = 0;
    virtual void addToStage() = 0;
    virtual void removeFromStage() = 0;
    virtual bool editable() const = 0;
    virtual void setEditable(bool on) = 0;
    virtual bool autoCorrect() const = 0;
    virtual void setAutoCorrect(bool on) = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool on) = 0;
    // The view port in stage pixels; onStage false only stores it (applied when the view is
    // added to a stage).
    virtual void updateViewPort(bool onStage, const foundation::SRECT& rect) = 0;
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;
    virtual void selectRange(int32_t from, int32_t to) = 0;
    virtual int32_t selectionStart() const = 0;
    virtual int32_t selectionEnd() const = 0;
};

// The stage text of this system: a text field of our engine over the view port, drawn with the
// machine's fonts, edited by the keys and input-method text of the window while it has focus.
class FieldStageText final : public PlatformStageText {
public:
    FieldStageText(StageTextCallback* callback, bool multiline);
    ~FieldStageText() override;

    void setInteractionDisabled(bool disabled) override;
    bool drawViewPort(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, double scale) override;
    void setText(const std::u16string& text) override;
    std::u16string text() const override;
    void setClearButtonMode(const std::string& mode) override { m_clearButtonMode = mode; }
    void setFontFamily(const std::optional<std::string>& family) override;
    const std::optional<std::string>& fontFamily() const override { return m_fontFamily; }
    void setFontSize(int32_t size) override;
    int32_t fontSize() const override { return m_fontSize; }
    void setColor(uint32_t argb) override;
    uint32_t color() const override { return m_color; }
    void setBold(bool on) override;
    bool bold() const override { return m_bold; }
    void setItalic(bool on) override;
    bool italic() const override { return m_italic; }
    void setDisplayAsPassword(bool on) override;
    bool displayAsPassword() const override { return m_password; }
    void setMaxChars(int32_t count) override { m_maxChars = count; }
    int32_t maxChars() const override { return m_maxChars; }
    void setRestrict(const std::optional<std::string>& restrict) override;
    const std::optional<std::string>& restrict() const override { return m_restrict; }
    void setReturnKeyLabel(int32_t code) override { m_returnKeyLabel = code; }
    int32_t returnKeyLabel() const override { return m_returnKeyLabel; }
    void setTextAlign(int32_t code) override;
    int32_t textAlign() const override { return m_textAlign; }
    void setSoftKeyboardType(int32_t code) override { m_softKeyboardType = code; }
    int32_t softKeyboardType() const override { return m_softKeyboardType; }
    void setAutoCapitalize(int32_t code) override { m_autoCapitalize = code; }
    int32_t autoCapitalize() const override { return m_autoCapitalize; }
    void setLocale(const std::string& locale) override { m_locale = locale; }
    const std::string& locale() const override { return m_locale; }
    void addToStage() override;
    void removeFromStage() override;
    bool editable() const override { return m_editable && !m_interactionDisabled; }
    void setEditable(bool on) override;
    bool autoCorrect() const override { return m_autoCorrect; }
    void setAutoCorrect(bool on) override { m_autoCorrect = on; }
    bool visible() const override { return m_visible; }
    void setVisible(bool on) override { m_visible = on; }
    void updateViewPort(bool onStage, const foundation::SRECT& rect) override;
    void beginEditing() override;
    void endEditing() override;
    void selectRange(int32_t from, int32_t to) override;
    int32_t selectionStart() const override;
    int32_t selectionEnd() const override;

    // Input while editing. A key the view used answers true; typed characters pass the
    // restrict set and the maximum length as one edit; a change of the text is reported.
    bool keyPress(const textfields::EditKey& key);
    // An input method's composition (shown in place) and its commit (typed as one edit).
    bool composition(const std::u16string& text, int32_t start, int32_t end);
    bool commit(const std::u16string& text);
    // The text an input method reads while the view is edited (null otherwise).
    textfields::RichEdit* inputMethodField() { return m_editing && editable() ? m_field.get() : nullptr; }
    // Whether replacing the selection with these units is allowed: the maximum length (a
    // deletion or same-length replacement always is) and every unit in the restrict set.
    bool acceptsEdit(const std::u16string& units) const;

    bool isEditing() const { return m_editing; }
    bool isOnStage() const { return m_onStage; }
    bool isMultiline() const { return m_multiline; }
    const foundation::SRECT& viewPort() const { return m_viewPort; }

private:
    class FieldHost;
    void applyFormat();
    // The field's bounds over the stored view port (nothing while it is unset).
    void layOut();
    void insertAccepted(const std::u16string& units);
    // Replaces the selection with typed units when the edit is accepted; reports a change.
    bool typeUnits(const std::u16string& units);
    void reportChangeSince(uint64_t changes);
    int64_t length() const;

    StageTextCallback* m_callback;
    bool m_multiline;
    std::unique_ptr<FieldHost> m_host;
    std::unique_ptr<textfields::RichEdit> m_field;
    textfields::TextDevice* m_device { nullptr };
    std::optional<std::string> m_fontFamily;
    int32_t m_fontSize { 12 };
    uint32_t m_color { 0xFF000000 };
    bool m_bold { false };
    bool m_italic { false };
    bool m_password { false };
    int32_t m_maxChars { 0 };
    std::optional<std::string> m_restrict;
    int32_t m_returnKeyLabel { 0 };
    int32_t m_textAlign { static_cast<int32_t>(StageTextAlign::Start) };
    int32_t m_softKeyboardType { 0 };
    int32_t m_autoCapitalize { 0 };
    std::string m_locale;
    std::string m_clearButtonMode { "whileEditing" };
    bool m_editable { true };
    bool m_interactionDisabled { false };
    bool m_autoCorrect { false };
    bool m_visible { true };
    bool m_onStage { false };
    // Bitmap pixels per stage pixel while the view draws.
    double m_drawScale { 1 };
    bool m_editing { false };
    uint16_t m_pendingSurrogate { 0 };
    foundation::SRECT m_viewPort { kStageTextUnset, kStageTextUnset, kStageTextUnset, kStageTextUnset };
};

} // namespace player
