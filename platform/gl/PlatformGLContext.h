#pragma once

// A GL ES render context that the GPU renderers draw through. On Linux it is an EGL context on
// Mesa's surfaceless platform: no window, no display server, drawing only into framebuffer
// objects (llvmpipe when there is no GPU).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace glimt::platform {

// Who set a GL context's state last. Users that share one context (the stage presenter and the
// display list's drawing) each keep a record of the state they set, to skip calls that would
// change nothing; such a record is only true while nobody else touched the context, so each
// user claims the state before its GL calls and forgets its record when the claim finds
// another user there.
class SharedGLState {
public:
    // The kinds of users of one context.
    enum UserKind : uint32_t { NoUser = 0, StagePresenter = 1, DisplayListDrawing = 2 };

    // Records (kind, owner) as the state's user; true when someone else (or nobody) was
    // recorded, so that what the caller knew of the state is void.
    bool claim(UserKind kind, const void* owner)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        bool lost = m_kind != kind || m_owner != owner || kind == NoUser;
        m_kind = kind;
        m_owner = owner;
        return lost;
    }
    // Nobody's state any more (the context was lost, or its objects were remade).
    void forget() { claim(NoUser, nullptr); }

private:
    std::mutex m_lock;
    UserKind m_kind { NoUser };
    const void* m_owner { nullptr };
};

class PlatformGLContext {
public:
    virtual ~PlatformGLContext() = default;
    virtual bool makeCurrent() = 0;
    virtual void releaseCurrent() = 0;
    virtual bool isValid() const = 0;
    // The API version of the context: 2 or 3.
    virtual int glesMajorVersion() const = 0;
    virtual bool hasExtension(const char* name) const = 0;
    // Whether the context was lost (its device reset or went away): it draws nothing more and
    // cannot be made current again; its users make a new one and upload their resources anew.
    virtual bool isContextLost() const = 0;
    // The device behind the context is gone (a reset the platform learnt of elsewhere; tests
    // stand for one with it): the context is lost from now on.
    virtual void markLost() = 0;
    virtual std::string vendor() const = 0;
    virtual std::string renderer() const = 0;
    // The version texts of the API and of its shading language, as the driver gives them.
    virtual std::string version() const = 0;
    virtual std::string shadingLanguageVersion() const = 0;
    // This platform has no device names to report.
    bool deviceName(std::string&) const { return false; }
    // The platform's own handle of the context (an EGLContext), for contexts that share with it.
    virtual void* nativeHandle() const = 0;
    SharedGLState& sharedGLState() { return m_sharedState; }

private:
    SharedGLState m_sharedState;
};

// Another API made a context of its own current on this thread (the window's SDL context): the
// next makeCurrent of a context here asks EGL again instead of trusting what it made current.
void forgetCurrentGLContext();

// A headless context of GL ES 3 (2 when 3 is refused), or null with the reason in `reason`.
// Given a headless context to share with, the new one sees its textures and renderbuffers
// (and the other way round): a display composites a 3D back buffer without reading it back.
std::unique_ptr<PlatformGLContext> createHeadlessGLContext(
    std::string& reason, int preferredMajorVersion = 3, const PlatformGLContext* shareWith = nullptr);

} // namespace glimt::platform
