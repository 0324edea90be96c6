// Compiled on its own: Xlib's macros (None, Status, Bool...) would clash with the names of the
// files batched beside it.
#include "platform/window/tests/ShownCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform::window::testing {

ShownCursor shownCursor()
{
    ShownCursor shown;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        shown.width = image->width;
        shown.height = image->height;
        shown.hotX = image->xhot;
        shown.hotY = image->yhot;
        for (int i = 0; i < image->width * image->height; ++i)
            shown.pixels.push_back(uint32_t(image->pixels[i]));
        XFree(image);
    }
    XCloseDisplay(display);
    return shown;
}

} // namespace platform::window::testing
