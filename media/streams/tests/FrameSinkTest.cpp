// The frame sink's choice of render context, surfaces and GPU renderer, over a provider, a
// renderer and a texture of the test that record what they are asked.
#include "media/streams/FrameSink.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace frame_sink_test {
namespace {

using media::FrameSink;
using media::HardwareSurface;
using media::VideoRenderContext;

// Distinct native contexts, told apart by their address.
int textureContext, providerContext, rendererContext;

// What every fake heard, in order, and the surfaces alive.
struct Log {
    std::vector<std::string> lines;
    int surfacesAlive { 0 };
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

struct Surface final : HardwareSurface {
    Surface(Log& log, std::string name, bool preparable)
        : log(log)
        , name(std::move(name))
        , preparable(preparable)
    {
        ++log.surfacesAlive;
    }
    ~Surface() override { --log.surfacesAlive; }
    bool prepare(uint32_t width, uint32_t height) override
    {
        log.lines.push_back(name + " prepare " + std::to_string(width) + "x" + std::to_string(height));
        return preparable;
    }
    void notify(int32_t value) override { log.lines.push_back(name + " notify " + std::to_string(value)); }
    Log& log;
    std::string name;
    bool preparable;
};

// The surfaces a fake offers: by kind, whether they can be prepared.
using Offers = std::map<uint32_t, bool>;

std::unique_ptr<HardwareSurface> offer(Log& log, const std::string& owner, const Offers& offers, uint32_t kind)
{
    auto found = offers.find(kind);
    if (found == offers.end())
        return nullptr;
    return std::make_unique<Surface>(log, owner + " " + std::to_string(kind), found->second);
}

struct Renderer final : media::GpuVideoRenderer {
    explicit Renderer(Log& log)
        : log(log)
    {
    }
    VideoRenderContext renderContext() const override { return { media::kGpuRendererKind, &rendererContext }; }
    std::unique_ptr<HardwareSurface> surfaceOfKind(uint32_t kind) override { return offer(log, "renderer", offers, kind); }
    bool prepare(uint32_t width, uint32_t height) override
    {
        log.lines.push_back("renderer prepare " + std::to_string(width) + "x" + std::to_string(height));
        return true;
    }
    void notify(int32_t value) override { log.lines.push_back("renderer notify " + std::to_string(value)); }
    void flush() override { log.lines.push_back("renderer flush"); }
    Log& log;
    Offers offers;
};

struct Provider final : media::HardwareSurfaceProvider {
    explicit Provider(Log& log)
        : log(log)
        , renderer(log)
    {
    }
    uint32_t surfaceKind() const override { return kind; }
    std::shared_ptr<media::GpuFrameSource> videoFrameSource() override { return frameSource; }
    std::unique_ptr<HardwareSurface> surfaceOfKind(uint32_t kind) override { return offer(log, "provider", offers, kind); }
    VideoRenderContext renderContext() const override
    {
        return hasContext ? VideoRenderContext { 3, &providerContext } : VideoRenderContext {};
    }
    media::GpuVideoRenderer* gpuRenderer() override
    {
        log.lines.push_back("renderer asked");
        return hasRenderer ? &renderer : nullptr;
    }
    std::unique_ptr<HardwareSurface> createBitmapSurface(int32_t width, int32_t height, uint32_t, uint32_t flags) override
    {
        log.lines.push_back("bitmap " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(flags));
        return makesBitmaps ? std::make_unique<Surface>(log, "bitmap", true) : nullptr;
    }
    Log& log;
    Renderer renderer;
    Offers offers;
    bool hasContext { false };
    bool hasRenderer { true };
    bool makesBitmaps { true };
    uint32_t kind { media::kNoSurfaceKind };
    std::shared_ptr<media::GpuFrameSource> frameSource;
};

struct Texture final : media::VideoTextureSink {
    explicit Texture(Log& log)
        : log(log)
    {
    }
    void renderStateChanged(media::VideoRenderState, uint32_t) override { }
    void frameReady() override { }
    void detachSurface() override
    {
        log.lines.push_back("texture detach");
        surface.reset();
    }
    void setReadable(bool) override { }
    VideoRenderContext renderContext() const override
    {
        return hasContext ? VideoRenderContext { 5, &textureContext } : VideoRenderContext {};
    }
    HardwareSurface* currentSurface(uint32_t width, uint32_t height) override
    {
        if (!surface && takesSurfaces && width && height)
            surface = std::make_unique<Surface>(log, "texture", true);
        return surface.get();
    }
    std::shared_ptr<media::GpuFrameSource> gpuFrameSource() override { return frameSource; }
    Log& log;
    std::unique_ptr<Surface> surface;
    bool hasContext { false };
    bool takesSurfaces { true };
    std::shared_ptr<media::GpuFrameSource> frameSource;
};

struct FrameSource final : media::GpuFrameSource {
    bool takePicture(const glimt::video::VideoCodecHandle&) override { return true; }
};

// The render context: the texture's own in texture mode, else the provider's, else (drawn through
// the stage video plane) the GPU renderer's; none when none of them has one.
TEST(FrameSink, TheRenderContextIsTheTexturesThenTheProvidersThenTheRenderers)
{
    struct Case {
        const char* what;
        bool texture;
        bool textureContext;
        bool providerContext;
        bool stage;
        bool renderer;
        const void* expected;
        uint32_t kind;
    };
    const Case cases[] = {
        { "a texture with a context", true, true, true, false, true, &textureContext, 5 },
        { "a texture without one", true, false, true, false, true, &providerContext, 3 },
        { "a texture, no provider context", true, false, false, false, true, nullptr, 0 },
        { "the provider's", false, true, true, true, true, &providerContext, 3 },
        { "the renderer's on stage video", false, false, false, true, true, &rendererContext, 7 },
        { "no renderer off stage video", false, false, false, false, true, nullptr, 0 },
        { "no renderer at all", false, false, false, true, false, nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        auto provider = std::make_shared<Provider>(log);
        provider->hasContext = c.providerContext;
        provider->hasRenderer = c.renderer;
        auto texture = std::make_shared<Texture>(log);
        texture->hasContext = c.textureContext;
        FrameSink sink;
        sink.setCapabilityObject(provider);
        sink.setDisplay(c.texture ? texture : nullptr, c.stage);
        VideoRenderContext context = sink.renderContext();
        EXPECT_EQ(context.native, c.expected);
        EXPECT_EQ(context.kind, c.kind);
        EXPECT_EQ(context.exists(), c.expected != nullptr);
    }
    // A provider that went away offers nothing.
    Log log;
    FrameSink sink;
    sink.setCapabilityObject(std::make_shared<Provider>(log));
    sink.setDisplay(nullptr, true);
    EXPECT_FALSE(sink.renderContext().exists());
}

// Surfaces come from the provider (drawn through the stage video plane, its renderer's kind
// first), else from the GPU renderer, prepared at the picture's size; one that cannot be
// prepared is released and none is given.
TEST(FrameSink, SurfacesComeFromTheProviderElseTheRendererPrepared)
{
    struct Case {
        const char* what;
        Offers provider;
        Offers renderer;
        bool stage;
        uint32_t kind;
        const char* expected;
    };
    const Case cases[] = {
        { "the provider's kind", { { 2, true } }, { { 2, true } }, false, 2, "provider 2" },
        { "its kind 7 first on stage video", { { 2, true }, { 7, true } }, {}, true, 2, "provider 7" },
        { "the kind asked without a kind 7", { { 2, true } }, {}, true, 2, "provider 2" },
        { "kind 7 only on stage video", { { 7, true } }, {}, false, 2, nullptr },
        { "the renderer's on stage video", {}, { { 2, true } }, true, 2, "renderer 2" },
        { "no renderer off stage video", {}, { { 2, true } }, false, 2, nullptr },
        { "one that cannot be prepared", { { 2, false } }, {}, false, 2, nullptr },
        { "no kind offered", {}, {}, true, 4, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        auto provider = std::make_shared<Provider>(log);
        provider->offers = c.provider;
        provider->renderer.offers = c.renderer;
        FrameSink sink;
        sink.setCapabilityObject(provider);
        sink.setDisplay(nullptr, c.stage);
        std::unique_ptr<HardwareSurface> surface = sink.surfaceOfKind(c.kind, 64, 48);
        if (!c.expected) {
            EXPECT_EQ(surface, nullptr);
            EXPECT_EQ(log.surfacesAlive, 0);
            continue;
        }
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(static_cast<Surface&>(*surface).name, c.expected);
        EXPECT_EQ(log.lines.back(), std::string(c.expected) + " prepare 64x48");
    }
}

// The GPU renderer is asked of the provider once, while drawn through the stage video plane
// only; it takes the hardware pictures' preparation and the notices there, the texture's
// current surface (made at the first picture's size) takes them in texture mode. A change of
// the display capabilities has the renderer finish its work, the texture let go of its
// surface, and the renderer is asked for again when next needed.
TEST(FrameSink, TheRendererIsAskedOnceAndTakesTheStageVideosHardwarePictures)
{
    Log log;
    auto provider = std::make_shared<Provider>(log);
    auto texture = std::make_shared<Texture>(log);
    FrameSink sink;
    sink.setCapabilityObject(provider);

    sink.setDisplay(nullptr, false);
    EXPECT_EQ(sink.gpuRenderer(), nullptr);
    EXPECT_FALSE(sink.prepareHardwareFrame(64, 48));
    EXPECT_TRUE(sink.producedFrames());
    sink.notifyRenderer(1);
    EXPECT_TRUE(log.take().empty());

    sink.setDisplay(nullptr, true);
    EXPECT_EQ(sink.gpuRenderer(), &provider->renderer);
    EXPECT_TRUE(sink.prepareHardwareFrame(64, 48));
    sink.notifyRenderer(2);
    EXPECT_EQ(log.take(), (std::vector<std::string> { "renderer asked", "renderer prepare 64x48", "renderer notify 2" }));

    sink.setDisplay(texture, false);
    sink.notifyRenderer(3);
    EXPECT_EQ(texture->surface, nullptr);
    EXPECT_TRUE(sink.prepareHardwareFrame(32, 16));
    sink.notifyRenderer(4);
    EXPECT_EQ(log.take(), (std::vector<std::string> { "texture prepare 32x16", "texture notify 4" }));
    texture->takesSurfaces = false;
    texture->surface.reset();
    EXPECT_FALSE(sink.prepareHardwareFrame(32, 16));

    sink.setDisplay(nullptr, true);
    sink.gpuRenderer();
    sink.reset();
    EXPECT_FALSE(sink.producedFrames());
    EXPECT_EQ(sink.gpuRenderer(), &provider->renderer);
    EXPECT_EQ(log.take(), (std::vector<std::string> { "renderer flush", "renderer asked" }));

    // A new provider: the old one's renderer is not used again.
    auto other = std::make_shared<Provider>(log);
    sink.setCapabilityObject(other);
    EXPECT_EQ(sink.gpuRenderer(), &other->renderer);
    provider.reset();
    other.reset();
    // The renderer's provider is held while the renderer is.
    ASSERT_NE(sink.gpuRenderer(), nullptr);
    sink.notifyRenderer(5);
    EXPECT_EQ(log.lines.back(), "renderer notify 5");
}

// A bitmap surface is asked of the view when the platform's decoders draw into bitmap surfaces,
// otherwise only without the flag that asks for it there alone; once one is made the sink has
// produced frames.
TEST(FrameSink, BitmapSurfacesAreMadeWhereTheFlagsAndTheSurfaceKindAllow)
{
    struct Case {
        const char* what;
        uint32_t kind;
        uint32_t flags;
        bool makes;
        bool asked;
    };
    const Case cases[] = {
        { "without the flag", media::kNoSurfaceKind, 0, true, true },
        { "the flag, no bitmap kind", media::kNoSurfaceKind, media::kBitmapSurfaceIfNativeFlag, true, false },
        { "the flag and the bitmap kind", media::kBitmapSurfaceKind, media::kBitmapSurfaceIfNativeFlag, true, true },
        { "the kind of the renderer", media::kGpuRendererKind, media::kBitmapSurfaceIfNativeFlag | 0x8000, true, false },
        { "the view makes none", media::kBitmapSurfaceKind, 0, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        auto provider = std::make_shared<Provider>(log);
        provider->kind = c.kind;
        provider->makesBitmaps = c.makes;
        FrameSink sink;
        sink.setCapabilityObject(provider);
        std::unique_ptr<HardwareSurface> surface = sink.createBitmapSurface(64, 48, 1, c.flags);
        EXPECT_EQ(surface != nullptr, c.asked && c.makes);
        EXPECT_EQ(sink.producedFrames(), c.asked && c.makes);
        EXPECT_EQ(log.lines.size(), c.asked ? 1u : 0u);
        if (c.asked)
            EXPECT_EQ(log.lines.front(), "bitmap 64x48 " + std::to_string(c.flags));
    }
}

// The GPU frame source a decoder or the presentation gets: in texture mode, for the GPU kind,
// the texture's own when it offers one; otherwise, for the GPU kind and no particular codec, the
// view's video frame source; else none.
TEST(FrameSink, TheGpuFrameSourceIsTheTexturesElseTheViewsForAnyCodec)
{
    auto ofTexture = std::make_shared<FrameSource>();
    auto ofView = std::make_shared<FrameSource>();
    struct Case {
        const char* what;
        bool textureMode;
        bool textureOffers;
        bool viewOffers;
        uint32_t kind;
        uint32_t codec;
        const media::GpuFrameSource* expected;
    };
    constexpr uint32_t kGpu = media::kGpuRendererKind;
    constexpr uint32_t kAny = media::kAnyCodec;
    const Case cases[] = {
        { "the texture's", true, true, true, kGpu, kAny, ofTexture.get() },
        { "the texture's for a codec", true, true, true, kGpu, 7, ofTexture.get() },
        { "none of the texture for another kind", true, true, true, media::kBitmapSurfaceKind, kAny, nullptr },
        { "the view's when the texture offers none", true, false, true, kGpu, kAny, ofView.get() },
        { "none of the view for a codec", true, false, true, kGpu, 7, nullptr },
        { "the view's off texture mode", false, true, true, kGpu, kAny, ofView.get() },
        { "none of the view for a codec off texture mode", false, true, true, kGpu, 7, nullptr },
        { "none of the view for another kind", false, false, true, media::kNoSurfaceKind, kAny, nullptr },
        { "none offered", false, false, false, kGpu, kAny, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        auto provider = std::make_shared<Provider>(log);
        auto texture = std::make_shared<Texture>(log);
        if (c.viewOffers)
            provider->frameSource = ofView;
        if (c.textureOffers)
            texture->frameSource = ofTexture;
        FrameSink sink;
        sink.setCapabilityObject(provider);
        sink.setDisplay(c.textureMode ? texture : nullptr, false);
        EXPECT_EQ(sink.gpuFrameSource(c.kind, c.codec).get(), c.expected);
    }
}

// The capability object: the first view is taken without more; another one alive replaces it and
// has the pooled frames dropped (true: the decoders are to be rebuilt); the same one again, or one
// after a view that went, does not.
TEST(FrameSink, AnotherCapabilityObjectDropsThePooledFrames)
{
    Log log;
    auto first = std::make_shared<Provider>(log);
    auto second = std::make_shared<Provider>(log);
    FrameSink sink;
    auto pool = [&] {
        sink.framePool().releaseFrame(sink.framePool().takeFrameObject());
        return sink.framePool().pooled();
    };
    EXPECT_EQ(pool(), 1u);
    EXPECT_FALSE(sink.setCapabilityObject(first));
    EXPECT_EQ(sink.framePool().pooled(), 1u);
    EXPECT_FALSE(sink.setCapabilityObject(first));
    EXPECT_EQ(sink.framePool().pooled(), 1u);
    EXPECT_TRUE(sink.setCapabilityObject(second));
    EXPECT_EQ(sink.framePool().pooled(), 0u);
    EXPECT_EQ(sink.capabilityObject(), second);
    EXPECT_EQ(pool(), 1u);
    second.reset();
    EXPECT_FALSE(sink.setCapabilityObject(first));
    EXPECT_EQ(sink.framePool().pooled(), 1u);
    EXPECT_EQ(sink.capabilityObject(), first);
}

} // namespace
} // namespace frame_sink_test
