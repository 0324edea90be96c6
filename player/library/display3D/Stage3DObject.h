#pragma once

// The native half of Stage3D: the stage's 3D layer, its place on the stage and its context
// requests. A request is recorded at once and served by the player's idle step, which makes
// the context (or reports error 3702) on a later step than the request.

#include "gc/GC.h"
#include "player/view/ViewVideo.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>

namespace glimt::gpu3d {
class Context3DBase;
}

namespace player {

class Context3DObject;
class PlayerAvmCore;
class View;

class Stage3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class Stage3DObject : public pondrak::PlainObject {
public:
    Stage3DObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    pondrak::AvmCore* scriptCore() const { return core(); }
    void setIndex(int32_t index) { m_index = index; }
    int32_t index() const { return m_index; }
    bool isRequestPending() const { return m_requestPending; }
    Context3DObject* context() const { return m_context3D; }

    // The idle step of the view's Stage3D 0; runs outside any script entry. It serves a pending
    // request, then delivers the outcomes of the context's asynchronous texture uploads.
    void serviceStep(View& view);
    // The view's GL display is made again (its context was lost or went): the context drawn
    // through it is disposed with recreate, so that a listener hears "context3DCreate" again
    // for a new one and uploads its resources anew.
    void renderContextRebuilt();
    // From the context: it was disposed (recreate: a new request when someone listens).
    void contextDisposed(bool recreate);
    // From the context after its back buffer was configured: the placement follows the new
    // size, and a constrained context must stay on the stage.
    void backBufferConfigured();
    // From the context after a present: the view shows the frame beneath the stage.
    void presentFrame(glimt::gpu3d::Context3DBase& engine);
    // The stage rectangle the back buffer covers, in stage pixels; empty (right at left,
    // bottom at top) while nothing shows.
    const StageViewport& placement() const { return m_placement; }

    // Natives.
    double get_x();
    void set_x(double value);
    double get_y();
    void set_y(double value);
    bool get_visible();
    void set_visible(bool value);
    Context3DObject* get_context3D();
    void requestContext3D(pondrak::String* renderMode, pondrak::String* profile);
    void requestContext3DMatchingProfiles(pondrak::Atom profiles);

private:
    PlayerAvmCore& playerCore() const;
    bool hasCreateListener();
    void checkPosition(double value);
    // The pending request: a context, or the error event 3702.
    void serviceRequest(View& view);
    // The view the Stage3D shows in, or null.
    View* shownView();
    void updatePlacement();
    // Error 3723 for a constrained context that reaches beyond the view.
    void checkBounds();
    // Makes the engine of the recorded request; null when the platform cannot (busy: not
    // now, try at a later step).
    std::unique_ptr<glimt::gpu3d::Context3DBase> createEngine(View& view, bool& busy);
    void dispatchCreated();
    void dispatchFailure();

    bool m_requestPending { false };
    int32_t m_renderMode { 0 };
    int32_t m_profile { 1 };
    uint32_t m_profileMask { 0 };
    int32_t m_contentVersion { 0 };
    int32_t m_retryCount { 0 };
    grumel::GCMember<Context3DObject> m_context3D;
    int32_t m_index { 0 };
    double m_x { 0 };
    double m_y { 0 };
    bool m_visible { true };
    StageViewport m_placement;
};

// The profile the highest bit of the mask names (the mask already limited to what the
// device reports), or -1 for an empty mask.
int32_t highestProfileOfMask(uint32_t mask);

} // namespace player
