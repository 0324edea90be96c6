#pragma once

#include "legacy/core/ScriptAtom.h"
#include "legacy/runtime/TextFieldEngine.h"

#include <string>

namespace textfields {
struct TextFormatRecord;
}

namespace legacy {
class CorePlayer;
class ScriptThread;
class TextFormatRecord;
}

namespace movie {

class EditTextField;
class LegacyStyleSheet;

// The legacy engine's TextField natives over the classic text field of an edit-text node: the
// field's flags, text, scrolling, formats, style sheet and rendering settings as the natives read
// and change them. Lengths the natives read are the field's own twips; engine units of device-font
// fields are device units, converted through the field's device transform.
class LegacyTextFieldEngine final : public legacy::TextFieldEngine {
public:
    // A field bound to variables when given the legacy player and the timeline its variable names are
    // resolved from (the field's parent clip); without them binding is not kept.
    explicit LegacyTextFieldEngine(EditTextField& text, legacy::CorePlayer* engine = nullptr,
        legacy::ScriptThread* timeline = nullptr);
    ~LegacyTextFieldEngine() override;

    EditTextField& editText() const { return m_text; }
    // The field keeps its style sheet but no longer holds the legacy object: the legacy player is
    // about to go, and the field may outlive it.
    void releaseStyleSheet();

    int contentVersion() const override;
    uint32_t flags() const override;
    void setFlags(uint32_t flags) override;
    int32_t textLength() const override;
    std::u16string text() const override;
    std::string htmlText() override;
    void setText(const std::string& text, bool html) override;
    void replaceSelection(const std::u16string& units) override;
    void selection(int32_t* anchor, int32_t* caret) const override;
    void setSelection(int32_t anchor, int32_t caret) override;
    int32_t scrollLine() override;
    void setScrollLine(int32_t line) override;
    int32_t maxScrollLine() override;
    int32_t visibleLineCount() override;
    int32_t hscroll() override;
    void setHScroll(int32_t value) override;
    int32_t maxHScroll() override;
    int32_t textWidth() override;
    int32_t textHeight() override;
    bool deviceMatrix(foundation::MATRIX* toDevice, foundation::MATRIX* inverse) override;
    uint32_t borderColor() const override;
    void setBorderColor(uint32_t color) override;
    uint32_t backgroundColor() const override;
    void setBackgroundColor(uint32_t color) override;
    uint32_t textColor() const override;
    void setTextColor(uint32_t color) override;
    int autoSize() const override;
    void setAutoSize(int mode) override;
    std::string variableName() const override;
    bool bindsVariables() const override { return m_engine && m_timeline; }
    void setVariableName(const std::string& name) override;
    void updateFromVariable() override;
    void updateVariableFromText() override;
    int32_t maxChars() const override;
    void setMaxChars(int32_t count) override;
    bool restrictText(std::string* text) const override;
    void setRestrict(const std::string* text) override;
    bool condenseWhite() const override;
    void setCondenseWhite(bool on) override;
    legacy::ScriptObject* styleSheet() const override;
    void setStyleSheet(legacy::ScriptObject* sheet) override;
    void reapplyStyleSheet() override;
    void gatherFormat(legacy::TextFormatRecord& record, int32_t begin, int32_t end) override;
    void readDefaultFormat(legacy::TextFormatRecord& record) override;
    void applyFormat(const legacy::TextFormatRecord& record, int32_t begin, int32_t end) override;
    void applyDefaultFormat(const legacy::TextFormatRecord& record) override;
    void defaultFormatMetrics(int32_t* ascent, int32_t* descent) override;
    int gridFitType() const override;
    void setGridFitType(int type) override;
    int antiAliasType() const override;
    void setAntiAliasType(int type) override;
    float thickness() const override;
    void setThickness(float value) override;
    float sharpness() const override;
    void setSharpness(float value) override;
    void setBounds(const foundation::SRECT& bounds) override;
    void markChanged() override;

    // A legacy text format record in the text engine's form and back; the engine's strings become
    // strings of the record's player.
    static void toFieldRecord(const legacy::TextFormatRecord& from, textfields::TextFormatRecord& to);
    static void toLegacyRecord(const textfields::TextFormatRecord& from, legacy::TextFormatRecord& to);

private:
    // The field's own twips of a length in engine units.
    int32_t unitsToTwips(int32_t units);
    void relayout();

    // The bound variable's name as a script value, and its value read (false when it has none).
    legacy::ScriptAtom variableNameAtom();
    bool readVariable(std::string* text);
    // The field's text in UTF-8, lines ended by carriage returns.
    std::string plainText() const;
    // The text as it goes to the variable: the HTML text of an HTML field, else the plain text.
    std::string variableText();
    void writeVariable(const std::string& text);

    EditTextField& m_text;
    // The style sheet this engine gave the field, while the field still uses it.
    LegacyStyleSheet* m_styleSheet { nullptr };
    legacy::CorePlayer* m_engine { nullptr };
    legacy::ScriptThread* m_timeline { nullptr };
    // The bound variable (empty: none): at first the name the field's record gives, then the script's.
    std::string m_variable;
    // Set by every binding: the next update takes the variable's value, or gives the variable the
    // field's text when it has none.
    bool m_firstSyncPending { false };
    // The variable's text as the field last took or wrote it: a different value is a change to take.
    std::string m_lastSynced;
    // The field's text (in the form written to the variable) right after the last update: an editable
    // field whose text differs at the next update was typed into, and writes its text back.
    std::string m_textAtSync;
    // An update reads and writes script variables, whose getters and setters may reach the field.
    bool m_syncBusy { false };
};

} // namespace movie
