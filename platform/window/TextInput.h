#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The system's text input behind a window: input methods (ibus, fcitx and the like, through
// SDL) compose text in place and commit it; their compositions and commits arrive as the
// input pump's Composition and Text events. Nothing above sees SDL.
namespace platform::window {

// Where the input method shows its candidates: the caret's rectangle in window pixels.
struct TextInputRect {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool operator==(const TextInputRect&) const = default;
};

class TextInput {
public:
    virtual ~TextInput() = default;
    // Text input on (typed text and compositions arrive) or off (keys only).
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Whether the machine runs an input method that composes text (typed text arrives either way).
    virtual bool hasInputMethod() const = 0;
    virtual void setCandidateRect(const TextInputRect&) = 0;
    // Abandons the composition in progress (the input method drops its preedit).
    virtual void clearComposition() = 0;
};

// SDL's text input; it needs the video subsystem a window starts (without it each call does
// nothing and it is never active).
std::unique_ptr<TextInput> createSDLTextInput();

// A text input whose caret rectangles come in another measure (the stage's pixels, say) and
// are mapped into the window's before they reach the system's text input.
class MappedTextInput final : public TextInput {
public:
    using Mapping = std::function<TextInputRect(const TextInputRect&)>;
    MappedTextInput(TextInput& input, Mapping mapping)
        : m_input(input)
        , m_mapping(std::move(mapping))
    {
    }

    void start() override { m_input.start(); }
    void stop() override { m_input.stop(); }
    bool isActive() const override { return m_input.isActive(); }
    bool hasInputMethod() const override { return m_input.hasInputMethod(); }
    void setCandidateRect(const TextInputRect& rect) override { m_input.setCandidateRect(m_mapping(rect)); }
    void clearComposition() override { m_input.clearComposition(); }

private:
    TextInput& m_input;
    Mapping m_mapping;
};

// A text input that records what it is asked, for tests: one line a call.
class RecordingTextInput final : public TextInput {
public:
    std::vector<std::string> calls;
    bool active { false };
    bool inputMethod { true };
    TextInputRect candidates;

    void start() override
    {
        active = true;
        calls.push_back("start");
    }
    void stop() override
    {
        active = false;
        calls.push_back("stop");
    }
    bool isActive() const override { return active; }
    bool hasInputMethod() const override { return inputMethod; }
    void setCandidateRect(const TextInputRect& rect) override
    {
        candidates = rect;
        calls.push_back("candidates " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " "
            + std::to_string(rect.width) + "x" + std::to_string(rect.height));
    }
    void clearComposition() override { calls.push_back("clear"); }
};

} // namespace platform::window
