#include "platform/window/FramePresenter.h"
#include "platform/gl/PlatformGLContext.h"
#include "platform/window/DesktopFullScreen.h"
#include "platform/window/ScreenLayout.h"

#include <SDL2/SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::window {

DisplayMode chooseDisplayMode(bool askedHeadless, bool askedWindow, bool displayPresent)
{
    if (askedHeadless)
        return DisplayMode::Headless;
    if (askedWindow && displayPresent)
        return DisplayMode::Window;
    return displayPresent ? DisplayMode::Window : DisplayMode::Headless;
}

bool isDisplayPresent()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

namespace {

void putBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void putChunk(std::string& out, const char* type, const std::string& data)
{
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string packed(const Frame& frame)
{
    std::string pixels;
    size_t row = static_cast<size_t>(frame.width) * 4;
    pixels.reserve(row * frame.height);
    for (int y = 0; y < frame.height; ++y)
        pixels.append(reinterpret_cast<const char*>(frame.pixels + y * frame.stride), row);
    return pixels;
}

} // namespace

std::string encodePNG(const Frame& frame)
{
    std::string raw;
    size_t row = static_cast<size_t>(frame.width) * 4;
    raw.reserve((row + 1) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        raw += '\0'; // no filter
        raw.append(reinterpret_cast<const char*>(frame.pixels + y * frame.stride), row);
    }
    uLongf compressedLength = compressBound(static_cast<uLong>(raw.size()));
    std::string compressed(compressedLength, '\0');
    compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedLength,
        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6);
    compressed.resize(compressedLength);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(frame.width));
    putBigEndian(header, static_cast<uint32_t>(frame.height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", compressed);
    putChunk(png, "IEND", {});
    return png;
}

bool HeadlessPresenter::present(const Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels || frame.stride < static_cast<size_t>(frame.width) * 4)
        return false;
    m_lastFrame = packed(frame);
    int number = m_frames++;
    if (m_folder.empty())
        return true;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.png", number);
    std::FILE* file = std::fopen((m_folder + name).c_str(), "wb");
    if (!file)
        return false;
    std::string png = encodePNG(frame);
    bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

namespace {

// The window's GL ES 2 renderer: SDL makes a GL ES context for the window and draws the
// frame's texture through it. Null when the display offers no GL ES.
SDL_Renderer* createGLESRenderer(SDL_Window* window)
{
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "opengles2") == 0)
            return SDL_CreateRenderer(window, i, SDL_RENDERER_ACCELERATED);
    }
    return nullptr;
}

} // namespace

WindowPresenter::~WindowPresenter()
{
    activateGLES();
    if (m_cursor)
        SDL_FreeCursor(m_cursor);
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_initialized)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowPresenter::open(const std::string& title, int width, int height, const WindowOptions& options, std::string& error)
{
    if (width <= 0 || height <= 0) {
        error = "a window needs a positive size";
        return false;
    }
    m_offscreen = options.offscreen;
    // The driver is chosen when the video subsystem starts: a subsystem already running keeps
    // its own, and an offscreen request then opens wherever that one draws.
    if (m_offscreen && !SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // In memory the window's surface is plain memory: without this, SDL backs it with a GL
    // renderer of its own, which the offscreen driver makes through EGL for nothing.
    if (m_offscreen)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Frames are shown pixel for pixel at their size; scaling keeps hard edges.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    m_initialized = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    uint32_t flags = options.resizable ? SDL_WINDOW_RESIZABLE : 0;
    if (!options.visible)
        flags |= SDL_WINDOW_HIDDEN;
    if (options.borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    int x = options.x.value_or(SDL_WINDOWPOS_CENTERED);
    int y = options.y.value_or(SDL_WINDOWPOS_CENTERED);
    const bool throughGLES = options.glesContext && !m_offscreen;
    if (throughGLES) {
        flags |= SDL_WINDOW_OPENGL;
        // Through EGL, as the player's own GL contexts are: the GL dispatch lets a thread switch
        // between EGL contexts of different displays, but not between a GLX context and an EGL
        // one.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    }
    if (m_initialized)
        m_window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (m_window && throughGLES) {
        m_renderer = createGLESRenderer(m_window);
        glimt::platform::forgetCurrentGLContext();
    }
    m_throughGLES = m_renderer != nullptr;
    // The renderer leaves its context current.
    m_glContext = m_throughGLES ? SDL_GL_GetCurrentContext() : nullptr;
    // In memory the software renderer draws exactly the frame's pixels, with no GPU behind it.
    if (m_window && !m_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, m_offscreen ? SDL_RENDERER_SOFTWARE : 0);
    if (m_renderer && !makeTexture(width, height))
        error = SDL_GetError();
    else if (!m_renderer)
        error = SDL_GetError();
    return m_texture != nullptr;
}

void WindowPresenter::activateGLES() const
{
    if (!m_glContext)
        return;
    // SDL skips a change to the context its record holds as current: the record is cleared
    // first, so that the context is made current in EGL.
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_MakeCurrent(m_window, m_glContext);
    // The player's headless contexts are made current again before their next GL calls.
    glimt::platform::forgetCurrentGLContext();
}

bool WindowPresenter::makeTexture(int width, int height)
{
    activateGLES();
    if (m_texture)
        SDL_DestroyTexture(m_texture);
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    m_contentWidth = m_texture ? width : 0;
    m_contentHeight = m_texture ? height : 0;
    return m_texture != nullptr;
}

void WindowPresenter::outputSize(int& width, int& height) const
{
    if (SDL_GetRendererOutputSize(m_renderer, &width, &height) != 0)
        width = height = 0;
}

double WindowPresenter::pixelsPerPoint() const
{
    int pixelsWide = 0, pixelsHigh = 0, pointsWide = 0, pointsHigh = 0;
    outputSize(pixelsWide, pixelsHigh);
    pointSize(pointsWide, pointsHigh);
    return pointsWide > 0 && pixelsWide > 0 ? double(pixelsWide) / pointsWide : 1;
}

void WindowPresenter::pointSize(int& width, int& height) const
{
    width = height = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &width, &height);
}

bool WindowPresenter::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return true;
    if (m_offscreen) {
        // The offscreen driver has no screen to cover: the window takes its display's size.
        if (fullScreen) {
            SDL_Rect bounds;
            int display = SDL_GetWindowDisplayIndex(m_window);
            if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
                return false;
            pointSize(m_windowedWidth, m_windowedHeight);
            SDL_SetWindowSize(m_window, bounds.w, bounds.h);
        } else {
            setSize(m_windowedWidth, m_windowedHeight);
        }
        m_fullScreen = fullScreen;
        return true;
    }
    // The window manager's own full screen, which SDL does not know of: leaving it is asked of
    // the window manager, and SDL, which would restore a size it took for the windowed one,
    // stays out of it.
    bool knownToSDL = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!knownToSDL && desktopShowsFullScreen(m_window).value_or(false)) {
        if (!fullScreen && !askDesktopFullScreen(m_window, false))
            return false;
        m_fullScreen = fullScreen;
        return true;
    }
    if (SDL_SetWindowFullscreen(m_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return false;
    m_fullScreen = fullScreen;
    return true;
}

std::optional<bool> WindowPresenter::takeDesktopFullScreenChange()
{
    if (m_offscreen)
        return std::nullopt;
    std::optional<bool> shown = desktopShowsFullScreen(m_window);
    if (!shown || shown == m_desktopFullScreen)
        return std::nullopt;
    bool first = !m_desktopFullScreen;
    m_desktopFullScreen = shown;
    if (first || *shown == m_fullScreen)
        return std::nullopt;
    return shown;
}

namespace {

SDL_SystemCursor systemCursorOf(CursorKind kind)
{
    switch (kind) {
    case CursorKind::Button:
        return SDL_SYSTEM_CURSOR_HAND;
    case CursorKind::Hand: // the stage pans under it
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorKind::IBeam:
        return SDL_SYSTEM_CURSOR_IBEAM;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

bool isDrawable(const CursorImage* image)
{
    return image && image->width > 0 && image->height > 0
        && image->pixels.size() >= size_t(image->width) * size_t(image->height);
}

// X keeps cursors premultiplied, and SDL2's X11 driver hands it the straight pixels as they are:
// a translucent pixel would show brighter than its colour. The other drivers take straight
// pixels, as SDL documents.
std::vector<uint32_t> cursorPixelsForDriver(const CursorImage& image)
{
    std::vector<uint32_t> pixels(image.pixels.begin(), image.pixels.begin() + size_t(image.width) * size_t(image.height));
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return pixels;
    for (uint32_t& pixel : pixels) {
        uint32_t alpha = pixel >> 24;
        auto scaled = [&](int shift) { return ((((pixel >> shift) & 0xFF) * alpha + 127) / 255) << shift; };
        pixel = (alpha << 24) | scaled(16) | scaled(8) | scaled(0);
    }
    return pixels;
}

SDL_Cursor* imageCursorOf(const CursorImage& image)
{
    // SDL reads the pixels while it makes the cursor; the surface only borrows them.
    std::vector<uint32_t> pixels = cursorPixelsForDriver(image);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    int hotX = std::clamp(image.hotX, 0, image.width - 1);
    int hotY = std::clamp(image.hotY, 0, image.height - 1);
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    return cursor;
}

} // namespace

bool WindowPresenter::setCursor(CursorKind kind, const CursorImage* image)
{
    // An image without its pixels shows the arrow.
    if (kind == CursorKind::Image && !isDrawable(image))
        kind = CursorKind::Arrow;
    m_cursorKind = kind;
    if (kind == CursorKind::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return true;
    }
    SDL_Cursor* cursor = kind == CursorKind::Image ? imageCursorOf(*image) : SDL_CreateSystemCursor(systemCursorOf(kind));
    SDL_ShowCursor(SDL_ENABLE);
    if (!cursor)
        return false;
    SDL_SetCursor(cursor);
    if (m_cursor)
        SDL_FreeCursor(m_cursor);
    m_cursor = cursor;
    return true;
}

void WindowPresenter::setSize(int width, int height)
{
    if (width > 0 && height > 0)
        SDL_SetWindowSize(m_window, width, height);
}

void WindowPresenter::setTitle(const std::string& title)
{
    SDL_SetWindowTitle(m_window, title.c_str());
}

std::string WindowPresenter::title() const
{
    const char* title = m_window ? SDL_GetWindowTitle(m_window) : nullptr;
    return title ? title : "";
}

DisplayRect WindowPresenter::bounds() const
{
    DisplayRect bounds;
    if (!m_window)
        return bounds;
    SDL_GetWindowPosition(m_window, &bounds.x, &bounds.y);
    SDL_GetWindowSize(m_window, &bounds.width, &bounds.height);
    return bounds;
}

void WindowPresenter::setBounds(const DisplayRect& bounds)
{
    if (!m_window)
        return;
    SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    setSize(bounds.width > 0 ? bounds.width : width, bounds.height > 0 ? bounds.height : height);
}

void WindowPresenter::setVisible(bool visible)
{
    if (!m_window)
        return;
    if (visible)
        SDL_ShowWindow(m_window);
    else
        SDL_HideWindow(m_window);
}

bool WindowPresenter::isVisible() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0;
}

void WindowPresenter::minimize()
{
    if (m_window)
        SDL_MinimizeWindow(m_window);
}

void WindowPresenter::maximize()
{
    if (m_window)
        SDL_MaximizeWindow(m_window);
}

void WindowPresenter::restore()
{
    if (m_window)
        SDL_RestoreWindow(m_window);
}

WindowState WindowPresenter::state() const
{
    uint32_t flags = m_window ? SDL_GetWindowFlags(m_window) : 0;
    if (flags & SDL_WINDOW_MINIMIZED)
        return WindowState::Minimized;
    if (flags & SDL_WINDOW_MAXIMIZED)
        return WindowState::Maximized;
    return WindowState::Normal;
}

void WindowPresenter::raise()
{
    if (m_window)
        SDL_RaiseWindow(m_window);
}

bool WindowPresenter::hasInputFocus() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool WindowPresenter::setIcon(const uint8_t* rgba, int width, int height)
{
    if (!m_window || !rgba || width <= 0 || height <= 0)
        return false;
    // SDL copies the pixels into the window system's property while it sets the icon; the
    // surface only borrows them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface)
        return false;
    SDL_SetWindowIcon(m_window, surface);
    SDL_FreeSurface(surface);
    return true;
}

void WindowPresenter::contentRect(int& x, int& y, int& width, int& height) const
{
    int outputWidth = 0, outputHeight = 0;
    outputSize(outputWidth, outputHeight);
    // The content fits the window as a full-screen source fits the screen.
    ScreenLayout layout = computeLayout(outputWidth, outputHeight, true, outputWidth, outputHeight,
        { 0, m_contentWidth, 0, m_contentHeight });
    x = layout.destination.xmin;
    y = layout.destination.ymin;
    width = layout.destination.width();
    height = layout.destination.height();
}

namespace {

// A rectangle of the content scaled into the window's content rectangle (window pixels).
DisplayRect scaledIntoContent(const LayoutRect& content, int x, int y, int width, int contentWidth)
{
    double scale = contentWidth > 0 ? double(width) / contentWidth : 1.0;
    auto scaled = [scale](int32_t value) { return int(std::lround(value * scale)); };
    return { x + scaled(content.xmin), y + scaled(content.ymin), scaled(content.width()), scaled(content.height()) };
}

} // namespace

DisplayRect WindowPresenter::desktopRectOf(const LayoutRect& content) const
{
    int x, y, width, height;
    contentRect(x, y, width, height);
    DisplayRect shown = scaledIntoContent(content, x, y, width, m_contentWidth);
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(m_window, &windowX, &windowY);
    shown.x += windowX;
    shown.y += windowY;
    return shown;
}

DisplayRect WindowPresenter::windowRectOf(const LayoutRect& content) const
{
    int x, y, width, height;
    contentRect(x, y, width, height);
    DisplayRect shown = scaledIntoContent(content, x, y, width, m_contentWidth);
    double perPoint = pixelsPerPoint();
    auto points = [perPoint](int value) { return int(std::lround(value / perPoint)); };
    return { points(shown.x), points(shown.y), points(shown.width), points(shown.height) };
}

bool WindowPresenter::present(const Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels || frame.stride < static_cast<size_t>(frame.width) * 4)
        return false;
    if ((frame.width != m_contentWidth || frame.height != m_contentHeight) && !makeTexture(frame.width, frame.height))
        return false;
    activateGLES();
    SDL_UpdateTexture(m_texture, nullptr, frame.pixels, static_cast<int>(frame.stride));
    int x, y, width, height;
    contentRect(x, y, width, height);
    SDL_Rect destination { x, y, width, height };
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &destination);
    SDL_RenderPresent(m_renderer);
    return true;
}

uint32_t WindowPresenter::windowID() const
{
    return m_window ? SDL_GetWindowID(m_window) : 0;
}

bool WindowPresenter::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            return false;
    }
    return true;
}

bool WindowPresenter::readPixels(std::string& rgba, int& width, int& height, std::string& error) const
{
    outputSize(width, height);
    rgba.assign(static_cast<size_t>(width) * height * 4, '\0');
    activateGLES();
    if (width <= 0 || height <= 0 || SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

std::unique_ptr<WindowPresenter> createWindowPresenter(
    const std::string& title, int width, int height, const WindowOptions& options, std::string& error)
{
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter());
    if (!presenter->open(title, width, height, options, error))
        return nullptr;
    return presenter;
}

DisplayFacts WindowPresenter::displayFacts() const
{
    DisplayFacts facts;
    outputSize(facts.width, facts.height);
    int display = m_window ? SDL_GetWindowDisplayIndex(m_window) : -1;
    float density = 0;
    if (display >= 0 && SDL_GetDisplayDPI(display, &density, nullptr, nullptr) == 0 && density > 0)
        facts.dpi = density;
    facts.touchDevices = std::max(0, SDL_GetNumTouchDevices());
    // SDL measures the desktop in points: the window's pixels per point turn them to pixels.
    int pointsWide = 0, pointsHigh = 0;
    if (m_window)
        SDL_GetWindowSize(m_window, &pointsWide, &pointsHigh);
    double scale = pointsWide > 0 && facts.width > 0 ? double(facts.width) / pointsWide : 1;
    auto inPixels = [scale](const SDL_Rect& r) {
        return DisplayRect { int(r.x * scale), int(r.y * scale), int(r.w * scale), int(r.h * scale) };
    };
    SDL_Rect bounds;
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
        facts.display = inPixels(bounds);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0)
        facts.usable = inPixels(bounds);
    return facts;
}

} // namespace platform::window
