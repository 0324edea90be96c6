#include "platform/window/FramePresenter.h"
#include "platform/window/InputEvents.h"
#include "platform/window/TextInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace platform::window {
namespace {

// Compositions posted as the system would come back whole from the poll, long ones too (past
// the short editing event's 32 bytes), with the cursor and selected length as posted (a
// length that is no number is none).
TEST(TextInput, PostedCompositionsComeBackFromThePoll)
{
    InputPump pump(200, 100);
    ASSERT_TRUE(pump.isAvailable());
    pump.poll();
    struct Case {
        std::string text;
        int cursor;
        double length;
        int readCursor;
        int readLength;
    };
    const Case cases[] = {
        { "にほ", 2, 0, 2, 0 },
        { "日本語の長い変換の候補がここにありますよ", 3, 4, 3, 4 },
        { "", 0, 0, 0, 0 },
        { "x", -5, std::nan(""), 0, 0 },
    };
    for (const Case& c : cases) {
        InputEvent event;
        event.kind = InputEvent::Kind::Composition;
        event.text = c.text;
        event.element = c.cursor;
        event.value = c.length;
        EXPECT_TRUE(pump.post(event)) << c.text;
    }
    std::vector<InputEvent> read = pump.poll();
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].kind, InputEvent::Kind::Composition);
        EXPECT_EQ(read[i].text, cases[i].text);
        EXPECT_EQ(read[i].element, cases[i].readCursor) << cases[i].text;
        EXPECT_EQ(read[i].value, cases[i].readLength) << cases[i].text;
    }
}

// SDL's text input behind an offscreen window: started and stopped as asked; the candidate
// rectangle and abandoning a composition are taken without an input method.
TEST(TextInput, SDLTextInputStartsAndStops)
{
    WindowOptions options;
    options.offscreen = true;
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt text input", 64, 48, options, error);
    ASSERT_TRUE(window) << error;
    std::unique_ptr<TextInput> input = createSDLTextInput();
    input->start();
    EXPECT_TRUE(input->isActive());
    input->setCandidateRect({ 10, 20, 2, 14 });
    input->clearComposition();
    input->stop();
    EXPECT_FALSE(input->isActive());
    input->start();
    EXPECT_TRUE(input->isActive());
}

} // namespace
} // namespace platform::window
