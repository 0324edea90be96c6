// The window manager's own full screen on an X display: SDL2 neither reads nor changes it when
// the user asks the window manager (a key, a menu of the frame), so the window's
// _NET_WM_STATE is read and asked for here. Xlib's names (None, Bool, Status) stay in this file,
// which is compiled on its own.

#include "platform/window/DesktopFullScreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

namespace platform::window {

namespace {

struct X11Window {
    Display* display { nullptr };
    Window window { 0 };
};

bool x11WindowOf(SDL_Window* sdlWindow, X11Window& out)
{
    if (!sdlWindow)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    out.display = info.info.x11.display;
    out.window = info.info.x11.window;
    return out.display && out.window;
}

} // namespace

std::optional<bool> desktopShowsFullScreen(SDL_Window* sdlWindow)
{
    X11Window x;
    if (!x11WindowOf(sdlWindow, x))
        return std::nullopt;
    Atom state = XInternAtom(x.display, "_NET_WM_STATE", False);
    Atom fullScreen = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The state is a short list of atoms; more than 64 of them is no window manager's.
    if (XGetWindowProperty(x.display, x.window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            != Success
        || !data)
        return false;
    bool shown = false;
    if (type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            shown = shown || atoms[i] == fullScreen;
    }
    XFree(data);
    return shown;
}

bool askDesktopFullScreen(SDL_Window* sdlWindow, bool fullScreen)
{
    X11Window x;
    if (!x11WindowOf(sdlWindow, x))
        return false;
    // The window manager takes the change from a message to the root window (the desktop's
    // window manager protocol): remove (0) or add (1) the state, from a normal application (1).
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = x.window;
    event.xclient.message_type = XInternAtom(x.display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = fullScreen ? 1 : 0;
    event.xclient.data.l[1] = long(XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[3] = 1;
    Status sent = XSendEvent(x.display, DefaultRootWindow(x.display), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(x.display);
    return sent != 0;
}

} // namespace platform::window
