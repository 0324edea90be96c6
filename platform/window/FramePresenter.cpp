#include "platform/window/FramePresenter.h"

#include <SDL2/SDL.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

class WindowPresenter final : public FramePresenter {
public:
    ~WindowPresenter() override
    {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer)
            SDL_DestroyRenderer(m_renderer);
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_initialized)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(const std::string& title, int width, int height, std::string& error)
    {
        m_initialized = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (m_initialized)
            m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
        if (m_window)
            m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (m_renderer)
            m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m_texture)
            error = SDL_GetError();
        m_width = width;
        m_height = height;
        return m_texture != nullptr;
    }

    bool present(const Frame& frame) override
    {
        if (frame.width != m_width || frame.height != m_height || !frame.pixels)
            return false;
        SDL_UpdateTexture(m_texture, nullptr, frame.pixels, static_cast<int>(frame.stride));
        SDL_RenderClear(m_renderer);
        SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr);
        SDL_RenderPresent(m_renderer);
        return true;
    }

    bool pumpEvents() override
    {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                return false;
        }
        return true;
    }

private:
    bool m_initialized { false };
    SDL_Window* m_window { nullptr };
    SDL_Renderer* m_renderer { nullptr };
    SDL_Texture* m_texture { nullptr };
    int m_width { 0 };
    int m_height { 0 };
};

} // namespace

std::unique_ptr<FramePresenter> createWindowPresenter(const std::string& title, int width, int height, std::string& error)
{
    auto presenter = std::make_unique<WindowPresenter>();
    if (!presenter->open(title, width, height, error))
        return nullptr;
    return presenter;
}

} // namespace platform::window
