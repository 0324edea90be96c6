/*
 * Hands each window event to the sink or to the touch input, according to its kind. Pointer
 * positions are mapped to movie coordinates here, while touches keep their window position because
 * StageTouchInput measures distances in it and does its own mapping.
 */
#include "host_ios/app/StageInputRouter.h"

namespace hostios {

using platform::window::InputEvent;

bool StageInputRouter::route(const InputEvent& event)
{
    ViewPoint point { event.x, event.y };
    ViewPoint movie = m_toMovie ? m_toMovie(point) : point;
    TouchSample touch { event.finger, point, event.timestamp, 1 };
    switch (event.kind) {
    case InputEvent::Kind::PointerDown:
        if (event.button == 1)
            m_sink.pointer(StageInputSink::MouseDown, movie);
        break;
    case InputEvent::Kind::PointerMove:
        m_sink.pointer(StageInputSink::MouseMove, movie);
        break;
    case InputEvent::Kind::PointerUp:
        if (event.button != 1)
            break;
        m_sink.pointer(StageInputSink::MouseUp, movie);
        // Comes after the MouseUp and only for a count of exactly two, so a third click does not
        // repeat it.
        if (event.clicks == 2)
            m_sink.doubleClick(movie);
        break;
    case InputEvent::Kind::TouchDown:
        m_touches.touchesBegan({ touch });
        break;
    case InputEvent::Kind::TouchMove:
        m_touches.touchesMoved({ touch });
        break;
    case InputEvent::Kind::TouchUp:
        m_touches.touchesEnded({ touch });
        break;
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
        m_sink.namedKey(event.kind == InputEvent::Kind::KeyDown, event.keyCode, event.namedKey, event.keyLocation, event.shift,
            event.control, event.alt);
        break;
    case InputEvent::Kind::Text:
        m_sink.text(event.text);
        break;
    case InputEvent::Kind::Composition:
        // Limits the value before the cast, which would be undefined outside the range of int: -2
        // gives 0, 5 stays 5. The negated comparison sends NaN to 0 as well.
        m_sink.composition(event.text, event.element, !(event.value > 0) ? 0 : event.value >= INT32_MAX ? INT32_MAX : int(event.value));
        break;
    case InputEvent::Kind::Quit:
        return false;
    default: // window events are the window host's
        break;
    }
    return true;
}

} // namespace hostios
