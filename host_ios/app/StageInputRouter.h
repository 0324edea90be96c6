#pragma once

#include "host_ios/app/StageTouchInput.h"
#include "platform/window/InputEvents.h"

// The window's input to the stage: a desktop pointer is the mouse itself (no touch
// emulation), touches go through the touch input's recognisers, keys and text straight on.
namespace hostios {

class StageInputRouter {
public:
    StageInputRouter(StageInputSink& sink, StageTouchInput& touches, std::function<ViewPoint(ViewPoint)> toMovie)
        : m_sink(sink)
        , m_touches(touches)
        , m_toMovie(std::move(toMovie))
    {
    }

    // False when the window asked to quit.
    bool route(const platform::window::InputEvent&);

private:
    StageInputSink& m_sink;
    StageTouchInput& m_touches;
    std::function<ViewPoint(ViewPoint)> m_toMovie;
};

} // namespace hostios
