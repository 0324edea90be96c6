/*
 * Creates GL ES contexts that have no surface and keeps track, per thread, of which one is
 * current. createHeadlessGLContext gets the process's one display, then tries API versions
 * downwards until EGL grants a context, which the returned object owns. Callers must call
 * makeCurrent before drawing or asking for texts and extensions. The thread's record of the
 * current context spares repeated EGL calls, so whatever changes the current context here also
 * updates that record.
 */
#include "platform/gl/PlatformGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace glimt::platform {

namespace {

// The context this thread last made current through this file. EGL's dispatch layer answers
// eglGetCurrentContext only after checking for a fork, a system call that every draw and
// texture upload would pay (each makes its context current first); the record answers instead.
// Whoever makes another API's context current on the thread drops it (forgetCurrentGLContext).
thread_local EGLContext t_madeCurrent = EGL_NO_CONTEXT;

// One display for the process: initialising and terminating it per context would tear down the
// contexts of other users.
EGLDisplay headlessDisplay(std::string& reason)
{
    // The first call decides for the whole process: a failure is kept and given to later callers,
    // with no second attempt. Threads that arrive during the setup wait in call_once, so they read
    // the finished values.
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    std::call_once(once, [] {
        auto getPlatformDisplay
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "EGL has no platform displays (eglGetPlatformDisplayEXT)";
            return;
        }
        EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) {
            failure = "EGL's surfaceless platform is not available";
            return;
        }
        // Stored only after initialisation succeeded, so a display other than EGL_NO_DISPLAY is
        // ready for use.
        display = candidate;
    });
    reason = failure;
    return display;
}

class HeadlessGLContext final : public PlatformGLContext {
public:
    HeadlessGLContext(EGLDisplay display, EGLContext context, int major)
        : m_display(display)
        , m_context(context)
        , m_major(major)
    {
    }
    ~HeadlessGLContext() override
    {
        // EGL puts off destroying a context that is current, so it is released first. Clearing the
        // record matters as well: a later context could get the same handle value and be taken for
        // current.
        releaseIfCurrent();
        eglDestroyContext(m_display, m_context);
    }

    bool makeCurrent() override
    {
        if (m_lost.load(std::memory_order_acquire))
            return false;
        // The lost flag is tested before this shortcut, since another thread may have marked the
        // context lost while this thread's record still names it.
        if (t_madeCurrent == m_context)
            return true;
        if (eglGetCurrentContext() == m_context
            || eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            t_madeCurrent = m_context;
            return true;
        }
        // The record is cleared on failure so that the next attempt asks EGL. No EGL call may come
        // between the failed one and eglGetError, which reports on the latest call only.
        t_madeCurrent = EGL_NO_CONTEXT;
        // EGL's own word that the context went with its device (after a power event).
        if (eglGetError() == EGL_CONTEXT_LOST)
            markLost();
        return false;
    }
    void releaseCurrent() override
    {
        // Releases without asking whether this context is the current one, unlike
        // releaseIfCurrent.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_madeCurrent = EGL_NO_CONTEXT;
    }
    bool isValid() const override { return m_context != EGL_NO_CONTEXT; }
    int glesMajorVersion() const override { return m_major; }
    bool hasExtension(const char* name) const override
    {
        // Reads the extensions of whichever context is current on the thread; without one the text
        // is null and the answer is false.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        if (!extensions || !name || !*name)
            return false;
        size_t length = std::strlen(name);
        // Accepts whole names only. Looking for "GL_A" in "GL_A_B GL_A", the first hit is followed
        // by "_" and rejected, and the search goes on to the last word, which ends the text.
        for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
            bool starts = at == extensions || at[-1] == ' ';
            bool ends = at[length] == ' ' || at[length] == '\0';
            if (starts && ends)
                return true;
        }
        return false;
    }
    bool isContextLost() const override { return m_lost.load(std::memory_order_acquire); }
    void markLost() override
    {
        // The flag is set before the release, so makeCurrent refuses from here on. The release
        // reaches the calling thread only, as current contexts belong to threads.
        m_lost.store(true, std::memory_order_release);
        // Nothing more is drawn through it: it stops being current here.
        releaseIfCurrent();
    }
    void* nativeHandle() const override { return m_context; }
    std::string vendor() const override { return text(GL_VENDOR); }
    std::string renderer() const override { return text(GL_RENDERER); }
    std::string version() const override { return text(GL_VERSION); }
    std::string shadingLanguageVersion() const override { return text(GL_SHADING_LANGUAGE_VERSION); }

private:
    void releaseIfCurrent()
    {
        // EGL and the record are checked separately because they can disagree, for instance after
        // another API has changed the current context.
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (t_madeCurrent == m_context)
            t_madeCurrent = EGL_NO_CONTEXT;
    }

    static std::string text(GLenum name)
    {
        // Null when no context is current, which becomes an empty string.
        const char* value = reinterpret_cast<const char*>(glGetString(name));
        return value ? value : "";
    }

    // Borrowed from headlessDisplay and never terminated here; the context below is owned and
    // destroyed with this object.
    EGLDisplay m_display;
    EGLContext m_context;
    int m_major;
    std::atomic<bool> m_lost { false };
};

} // namespace

std::unique_ptr<PlatformGLContext> createHeadlessGLContext(
    std::string& reason, int preferredMajorVersion, const PlatformGLContext* shareWith)
{
    EGLContext shared = shareWith ? static_cast<EGLContext>(shareWith->nativeHandle()) : EGL_NO_CONTEXT;
    EGLDisplay display = headlessDisplay(reason);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // The bound API is a per-thread setting that decides what kind of context eglCreateContext
    // makes, so it is set on each call.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        reason = "EGL cannot bind the GL ES API";
        return nullptr;
    }
    // A preference of 3 tries 3 and then 2; a preference below 2 tries nothing and ends with the
    // reason below.
    for (int major = preferredMajorVersion; major >= 2; --major) {
        // The surface type is given as 0 because EGL otherwise asks for configs that can draw to
        // windows, which a surfaceless platform need not have.
        EGLint configAttributes[] = { EGL_RENDERABLE_TYPE, major == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT,
            EGL_SURFACE_TYPE, 0, EGL_NONE };
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
            continue;
        EGLint contextAttributes[] = { EGL_CONTEXT_MAJOR_VERSION, major, EGL_NONE };
        EGLContext context = eglCreateContext(display, config, shared, contextAttributes);
        if (context != EGL_NO_CONTEXT)
            return std::make_unique<HeadlessGLContext>(display, context, major);
    }
    reason = "EGL made no GL ES context";
    return nullptr;
}

void forgetCurrentGLContext()
{
    // Changes the calling thread's record only and releases nothing, so it has to run on the
    // thread where the other context was made current.
    t_madeCurrent = EGL_NO_CONTEXT;
}

} // namespace glimt::platform
