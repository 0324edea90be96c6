#pragma once

#include "platform/window/InputEvents.h"

#include <map>
#include <string>
#include <vector>

// Input played into the window's queue at given frames, as though a user gave it: a file of
// lines "<frame> <event> <arguments>", the events in window points:
//
//   down X Y | up X Y [CLICKS] | move X Y          the pointer (left button)
//   touchdown F X Y | touchmove F X Y | touchup F X Y   finger F
//   keydown KEY [shift] | keyup KEY [shift]        a character, or left, right, up, down, home,
//                                                  end, pageup, pagedown, enter, escape, tab,
//                                                  space, backspace, delete, f1 ... f12
//   text TEXT                                      typed text (the rest of the line)
//   resize W H                                     the window resized
//   minimize | restore | hide | show               the window minimised, restored, hidden
//   focusout | focusin                             (unmapped) or shown; its keyboard focus
//   quit                                           the window's close
//
// Blank lines and lines starting with '#' are skipped.
namespace hostios {

class InputReplay {
public:
    // False with a message naming the line when the file cannot be read or a line is malformed.
    bool load(const std::string& path, std::string& error);
    bool parse(const std::string& text, std::string& error);
    // The events due at the start of a frame (from 0), in file order.
    const std::vector<platform::window::InputEvent>& eventsAt(int frame) const;
    bool empty() const { return m_frames.empty(); }

private:
    std::map<int, std::vector<platform::window::InputEvent>> m_frames;
};

} // namespace hostios
