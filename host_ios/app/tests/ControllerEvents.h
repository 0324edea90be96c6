#pragma once

#include "platform/window/InputEvents.h"

// A game controller's event as the window reports it.
inline platform::window::InputEvent controllerEvent(
    platform::window::InputEvent::Kind kind, int64_t controller, int element = 0, double value = 0)
{
    platform::window::InputEvent event;
    event.kind = kind;
    event.controller = controller;
    event.element = element;
    event.value = value;
    return event;
}
