/*
 * Turns a text script of timed input into window events and hands them back frame by frame.
 * Loading reads the whole file, then parses it line by line: the frame number first, then the
 * event word, whose arguments are read from the same stream by the helpers. Results gather in a
 * map keyed by frame, which the launcher's frame loop queries with its own frame count. Parsing
 * adds to that map without clearing it, and stops at the first bad line.
 */
#include "host_ios/app/launcher/InputReplay.h"
#include "platform/RegularFile.h"

#include <sstream>
#include <utility>

namespace hostios {

using platform::window::InputEvent;
using platform::window::NamedKey;

namespace {

const struct {
    const char* name;
    NamedKey key;
} kKeyNames[] = { { "left", NamedKey::Left }, { "right", NamedKey::Right }, { "up", NamedKey::Up },
    { "down", NamedKey::Down }, { "home", NamedKey::Home }, { "end", NamedKey::End }, { "pageup", NamedKey::PageUp },
    { "pagedown", NamedKey::PageDown }, { "enter", NamedKey::Enter }, { "escape", NamedKey::Escape },
    { "tab", NamedKey::Tab }, { "space", NamedKey::Space }, { "backspace", NamedKey::Backspace },
    { "delete", NamedKey::Delete }, { "f1", NamedKey::F1 }, { "f2", NamedKey::F2 }, { "f3", NamedKey::F3 },
    { "f4", NamedKey::F4 }, { "f5", NamedKey::F5 }, { "f6", NamedKey::F6 }, { "f7", NamedKey::F7 },
    { "f8", NamedKey::F8 }, { "f9", NamedKey::F9 }, { "f10", NamedKey::F10 }, { "f11", NamedKey::F11 },
    { "f12", NamedKey::F12 } };

// Key names are tried first and match exactly, so "Left" is refused: it is neither in the table
// nor a single character.
bool parseKey(const std::string& word, InputEvent& event)
{
    for (const auto& named : kKeyNames) {
        if (word == named.name) {
            event.namedKey = named.key;
            // Space is the one named key that also carries a character code; the others leave it
            // at 0.
            event.keyCode = named.key == NamedKey::Space ? ' ' : 0;
            return true;
        }
    }
    // Only visible ASCII passes. A blank could never arrive as a word here, hence the name "space"
    // in the table.
    if (word.size() != 1 || word[0] < 33 || word[0] > 126)
        return false;
    // The window reports letters by their lower-case character, whatever the shift key.
    char c = word[0];
    // "A" becomes 'a' (65 - 65 + 97 = 97) and does not set shift; the line has to say "shift" for
    // that.
    event.keyCode = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    return true;
}

// One event from the words after the frame number.
bool parseEvent(std::istringstream& in, const std::string& kind, InputEvent& event)
{
    using Kind = InputEvent::Kind;
    if (kind == "down" || kind == "up" || kind == "move") {
        event.kind = kind == "down" ? Kind::PointerDown : kind == "up" ? Kind::PointerUp : Kind::PointerMove;
        event.button = 1;
        if (!(in >> event.x >> event.y))
            return false;
        if (kind == "up" && !(in >> event.clicks))
            event.clicks = 1;
        return event.clicks >= 1 && event.clicks <= 255;
    }
    if (kind == "touchdown" || kind == "touchmove" || kind == "touchup") {
        event.kind = kind == "touchdown" ? Kind::TouchDown : kind == "touchup" ? Kind::TouchUp : Kind::TouchMove;
        return static_cast<bool>(in >> event.finger >> event.x >> event.y);
    }
    if (kind == "keydown" || kind == "keyup") {
        event.kind = kind == "keydown" ? Kind::KeyDown : Kind::KeyUp;
        std::string key, modifier;
        if (!(in >> key) || !parseKey(key, event))
            return false;
        if (in >> modifier) {
            if (modifier != "shift")
                return false;
            event.shift = true;
        }
        return true;
    }
    if (kind == "text") {
        event.kind = Kind::Text;
        // Blanks before the text are dropped, those inside or after it are kept. A bare "text"
        // leaves the string empty and is refused.
        std::getline(in >> std::ws, event.text);
        return !event.text.empty();
    }
    if (kind == "resize") {
        event.kind = Kind::Resized;
        return static_cast<bool>(in >> event.x >> event.y) && event.x > 0 && event.y > 0;
    }
    if (kind == "quit") {
        event.kind = Kind::Quit;
        return true;
    }
    static const std::pair<const char*, Kind> kWindowStates[] = { { "minimize", Kind::Minimized },
        { "restore", Kind::Restored }, { "hide", Kind::Hidden }, { "show", Kind::Shown }, { "focusout", Kind::FocusLost },
        { "focusin", Kind::FocusGained } };
    for (const auto& [word, state] : kWindowStates) {
        if (kind == word) {
            event.kind = state;
            return true;
        }
    }
    return false;
}

} // namespace

bool InputReplay::load(const std::string& path, std::string& error)
{
    // A folder, a FIFO or a device named as the input is refused before anything is read.
    std::string text, why;
    if (!platform::readRegularFile(path, text, why)) {
        error = "cannot read the input file " + path + " (" + why + ")";
        return false;
    }
    if (!parse(text, error)) {
        // The parser's message begins with the line number, so the result reads "path:3: not an
        // input event: ...".
        error = path + ":" + error;
        return false;
    }
    return true;
}

bool InputReplay::parse(const std::string& text, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string first;
        // Skipped lines still advance the count, so reported numbers match the file. An indented
        // '#' counts too, since extraction skips leading blanks.
        if (!(in >> first) || first[0] == '#')
            continue;
        int frame = -1;
        std::string kind, rest;
        InputEvent event;
        // Digits alone rule out "-1" and "+5", and at most eight of them (99999999) keep std::stoi
        // from throwing on overflow.
        bool valid = first.find_first_not_of("0123456789") == std::string::npos && first.size() < 9;
        if (valid)
            frame = std::stoi(first);
        valid = valid && (in >> kind) && parseEvent(in, kind, event);
        // A leftover word makes the line invalid, as in "move 3 4 5"; text is exempt because it
        // has already taken the rest of its line.
        if (valid && event.kind != InputEvent::Kind::Text)
            valid = !(in >> rest);
        if (!valid) {
            error = std::to_string(number) + ": not an input event: " + line;
            return false;
        }
        // Lines may come in any frame order; within one frame the events keep file order. Those
        // stored before a bad line stay.
        m_frames[frame].push_back(std::move(event));
    }
    return true;
}

const std::vector<InputEvent>& InputReplay::eventsAt(int frame) const
{
    // Most callers' frames may have no entry: a shared empty list gives them a valid reference
    // without inserting into the map, which would make empty() false.
    static const std::vector<InputEvent> none;
    auto it = m_frames.find(frame);
    return it == m_frames.end() ? none : it->second;
}

} // namespace hostios
