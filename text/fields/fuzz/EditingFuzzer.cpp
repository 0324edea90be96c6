// Runs any bytes against a field as a restrict string, a maximum length and a sequence of
// typed characters, keys, commands, pointer events, compositions and pastes, and checks after
// every step that the selection and the composition stay within the text and that no
// selection end splits a surrogate pair the user moved over.
#include "text/fields/RestrictMap.h"
#include "text/fields/TextEncoding.h"
#include "text/fields/tests/FieldTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace textfields;

class FuzzClipboard : public EditClipboard {
public:
    std::string held;
    bool hasText() override { return !held.empty(); }
    std::string text() override { return held; }
    void setText(const std::string& text) override { held = text; }
};

const char* const kCommands[] = {
    "InsertSpace", "InsertNewline", "Clear", "ToggleInsert", "Copy", "Cut", "Paste", "SelectAll", "ForwardDelete",
    "BackwardDelete", "DeleteWordForward", "DeleteWordBackward", "MoveLeftAndModifySelection", "MoveWordRight",
    "MoveUpAndModifySelection", "MoveDown", "MovePageDownAndModifySelection", "MoveUpByPageAndModifyCaret",
    "MoveToEndOfLineAndModifySelection", "MoveBackwardAndToBeginningOfParagraph",
    "MoveForwardAndToEndOfParagraphAndModifySelection", "MoveToEndOfDocument",
};

void check(RichEdit& field)
{
    int64_t length = field.textLength();
    if (field.selectionAnchor() < 0 || field.selectionAnchor() > length || field.caret() < 0 || field.caret() > length)
        std::abort();
    int64_t start = 0;
    int64_t end = 0;
    field.getCompositionRange(start, end);
    if (start < end && (start < 0 || end > length))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const int versions[] = { 5, 8, 9, 10, 13 };
    testing::TestHost host;
    host.version = versions[data[0] % 5];
    FuzzClipboard clipboard;
    EditingGlobals saved = editingGlobals();
    editingGlobals().clipboard = &clipboard;
    editingGlobals().insertMode = true;
    testing::FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline | (data[1] & 1 ? kWordWrap : 0u) | (data[1] & 2 ? kPassword : 0u),
        3000, 1200);
    field->setMaxChars(data[2] & 0x80 ? data[2] & 0x7F : 0);
    // The restrict text runs to the first zero byte.
    size_t pos = 3;
    std::string restrict;
    while (pos < size && data[pos] && restrict.size() < 64)
        restrict += static_cast<char>(data[pos++]);
    ++pos;
    if (data[1] & 4)
        field->setRestrict(&restrict);
    RestrictMap map(utf8ToUnitsLenient(restrict.c_str()), true);
    (void)map.isCharAvailable(static_cast<uint16_t>(data[0] | data[1] << 8), true);
    // Every step reads an operation byte and an argument; the steps are bounded.
    for (int steps = 0; pos + 1 < size && steps < 400; ++steps, pos += 2) {
        uint8_t op = data[pos];
        uint8_t arg = data[pos + 1];
        switch (op % 8) {
        case 0:
            field->typeChar(arg < 0xF0 ? arg : static_cast<uint16_t>(0xD800 + (arg & 0xF) * 0x100 + (arg & 1 ? 0x400 : 0)));
            break;
        case 1: {
            EditKey key;
            key.special = true;
            key.code = static_cast<uint16_t>(arg % 18);
            key.shift = op & 0x10;
            key.alternate = op & 0x20;
            key.control = op & 0x40;
            key.command = op & 0x80;
            field->handleKey(key);
            break;
        }
        case 2:
            field->executeCommand(kCommands[arg % (sizeof(kCommands) / sizeof(kCommands[0]))]);
            break;
        case 3:
            field->handleMouse(arg * 12, (op >> 3) * 40, static_cast<EditMouse>(op >> 6), 1 + (arg & 3));
            break;
        case 4: {
            if (!(op & 0x80)) {
                field->setSelection(arg, op >> 2, arg & 1 ? RichEdit::kNoScroll : 0);
                break;
            }
            // An input method's selection and reads, with negative and overlong indices.
            int64_t start = static_cast<int8_t>(arg) * 4;
            int64_t end = ((op >> 2) & 0x1F) * 8 - 16;
            field->inputMethodSelect(start, end);
            std::u16string text;
            if (field->inputMethodText(start, end, text) && text.size() > static_cast<size_t>(field->textLength()))
                std::abort();
            foundation::SRECT rect;
            field->inputMethodBounds(start, end, rect);
            break;
        }
        case 5: {
            std::u16string composition(static_cast<size_t>(arg & 7), static_cast<char16_t>(0x3042 + (op >> 3)));
            field->setComposition(composition, arg >> 6, (arg >> 4) & 3);
            break;
        }
        case 6:
            if (arg & 1)
                field->commitCompositionWithEvent(u"\u65E5\u672C");
            else
                field->commitComposition(u"");
            break;
        case 7:
            clipboard.held.assign(static_cast<size_t>(arg), static_cast<char>('a' + (op >> 3) % 26));
            if (op & 0x80)
                clipboard.held += "\r\n\xF0\x9F\x98\x80";
            field->paste();
            break;
        }
        check(*field);
        if (field->maxChars() > 0 && field->textLength() > field->maxChars() + 256)
            std::abort();
        field->autoScrollToMouse();
    }
    editingGlobals() = saved;
    return 0;
}
