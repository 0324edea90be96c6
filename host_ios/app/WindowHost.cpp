/*
 * Joins one window to the stage: it presents frames, translates window points into movie pixels
 * and carries input to the sink. A pumpInput call first runs the timers that are due, then hands
 * the polled events on by kind: controller events to the game input, window events to the app
 * controller or the orientation code, the rest to the router. The orientation is shared state,
 * changed both by the content's request and by a resized window. The reporting classes print what
 * they receive as text lines.
 */
#include "host_ios/app/WindowHost.h"

#include "host_ios/app/CTAppController.h"
#include "platform/window/FramePresenter.h"

#include <chrono>
#include <fstream>

namespace hostios {

using platform::window::InputEvent;

void ReportingInputSink::mouse(MouseKind kind, ViewPoint point)
{
    // Indexed by MouseKind, so the order must follow the enum's values 0, 1 and 2.
    static const char* const names[] = { "mouseDown", "mouseUp", "mouseMove" };
    std::fprintf(m_out, "input: %s %.1f %.1f\n", names[kind], point.x, point.y);
}

void ReportingInputSink::doubleClick(ViewPoint point)
{
    std::fprintf(m_out, "input: doubleClick %.1f %.1f\n", point.x, point.y);
}

void ReportingInputSink::touch(const TouchEventData& touch)
{
    // Any stage other than 3 and 4 is printed as a move.
    const char* phase = touch.stage == 3 ? "touchBegin" : touch.stage == 4 ? "touchEnd" : "touchMove";
    std::fprintf(m_out, "input: %s %d %.1f %.1f%s\n", phase, touch.id, touch.x, touch.y, touch.primaryPoint ? " primary" : "");
}

void ReportingInputSink::gesture(const GestureEvent& gesture)
{
    std::fprintf(m_out, "input: %s phase %d at %d %d\n", gesture.type.c_str(), gesture.phase, gesture.x, gesture.y);
}

void ReportingInputSink::key(bool down, int code, bool shift, bool control, bool alt)
{
    std::fprintf(m_out, "input: %s %d%s%s%s\n", down ? "keyDown" : "keyUp", code, shift ? " shift" : "",
        control ? " control" : "", alt ? " alt" : "");
}

void ReportingInputSink::text(const std::string& text)
{
    std::fprintf(m_out, "input: textInput \"%s\"\n", text.c_str());
}

void ReportingInputSink::composition(const std::string& text, int cursor, int length)
{
    std::fprintf(m_out, "input: composition \"%s\" %d+%d\n", text.c_str(), cursor, length);
}

void ReportingGameInputListener::deviceAdded(CTGameInputDevice& device)
{
    device.setEnabled(true);
    std::fprintf(m_out, "input: game controller %s added, %u controls\n", device.id().c_str(), device.numControls());
}

void ReportingGameInputListener::deviceRemoved(CTGameInputDevice& device)
{
    std::fprintf(m_out, "input: game controller %s removed\n", device.id().c_str());
}

void ReportingGameInputListener::controlChanged(CTGameInputControl& control)
{
    std::fprintf(m_out, "input: %s %s %.3f\n", control.device().id().c_str(), control.id().c_str(), control.value());
}

// The delay counts from the time given to the last runDue, not from a clock read here: after
// runDue(10.0), a delay of 0.75 is due at 10.75 and runs in the first pass at or after that time.
int LoopTimers::schedule(double seconds, std::function<void()> task)
{
    int id = m_next++;
    m_timers[id] = { m_now + seconds, std::move(task) };
    return id;
}

void LoopTimers::runDue(double now)
{
    // Set before any task runs, so that timers scheduled by the tasks count from this pass.
    m_now = now;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.due > now) {
            ++it;
            continue;
        }
        // The task may schedule or cancel timers: take it out first.
        std::function<void()> task = std::move(it->second.task);
        it = m_timers.erase(it);
        task();
        // The task may have erased the entry the iterator stood on, so the search starts again
        // from the lowest id. Timers therefore run in the order of their ids and not of their due
        // times, and one that a task schedules with no delay runs in this same pass.
        it = m_timers.lower_bound(0);
        while (it != m_timers.end() && it->second.due > now)
            ++it;
    }
}

namespace {

uint64_t millisecondsSince1970()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

// The presenter must be initialised before the members that ask it for sizes. The conversion
// callbacks capture this, so the host must stay at one address, and the touch input keeps a
// reference to the sink, which must outlive the host.
WindowHost::WindowHost(std::unique_ptr<platform::window::WindowPresenter> presenter, StageInputSink& sink)
    : m_presenter(std::move(presenter))
    , m_sink(sink)
    , m_pump(m_presenter->contentWidth(), m_presenter->contentHeight())
    , m_touches(sink, m_timers, [this](ViewPoint p) { return toMovie(p); }, millisecondsSince1970,
          m_presenter->contentHeight())
    , m_router(sink, m_touches, [this](ViewPoint p) { return toMovie(p); })
{
    // Touches are measured in window points, as the pointer is.
    int width, height;
    m_presenter->pointSize(width, height);
    m_pump.setSize(width, height);
    // Square content starts as portrait, because its width is not greater than its height.
    m_orientation = m_presenter->contentWidth() > m_presenter->contentHeight() ? kOrientationLandscapeRight
                                                                             : kOrientationPortrait;
}

std::unique_ptr<WindowHost> WindowHost::open(
    const std::string& title, int width, int height, bool offscreen, StageInputSink& sink, std::string& error)
{
    platform::window::WindowOptions options;
    options.offscreen = offscreen;
    return open(title, width, height, options, sink, error);
}

std::unique_ptr<WindowHost> WindowHost::open(const std::string& title, int width, int height,
    const platform::window::WindowOptions& options, StageInputSink& sink, std::string& error)
{
    std::unique_ptr<platform::window::WindowPresenter> presenter
        = platform::window::createWindowPresenter(title, width, height, options, error);
    // The error text is whatever the presenter's creation left in it.
    if (!presenter)
        return nullptr;
    return std::unique_ptr<WindowHost>(new WindowHost(std::move(presenter), sink));
}

bool WindowHost::present(const uint8_t* rgba, int width, int height)
{
    // Rows are taken as tightly packed, four bytes a pixel: a width of 320 gives 1280 bytes a row.
    return m_presenter->present({ width, height, rgba, static_cast<size_t>(width) * 4 });
}

// Goes from points to output pixels, then to the drawn rectangle, then to content pixels. With 2
// pixels a point, x 200 is pixel 400; in a rectangle from 100 to 700 that is 300 of 600, which is
// 150 in content 300 wide. Points outside the rectangle are not clamped and may come out negative
// or beyond the content.
ViewPoint WindowHost::moviePointOf(ViewPoint point, double pixelsPerPoint, const platform::window::LayoutRect& drawn,
    int contentWidth, int contentHeight)
{
    // Keeps the divisions below from meeting a zero size; the point comes back unconverted.
    if (drawn.width() <= 0 || drawn.height() <= 0 || pixelsPerPoint <= 0)
        return point;
    double x = point.x * pixelsPerPoint - drawn.xmin;
    double y = point.y * pixelsPerPoint - drawn.ymin;
    return { x * contentWidth / drawn.width(), y * contentHeight / drawn.height() };
}

ViewPoint WindowHost::toMovie(ViewPoint point) const
{
    int x, y, width, height;
    m_presenter->contentRect(x, y, width, height);
    // The rectangle takes both x edges first, then both y edges.
    return moviePointOf(point, m_presenter->pixelsPerPoint(), { x, x + width, y, y + height },
        m_presenter->contentWidth(), m_presenter->contentHeight());
}

void WindowHost::setFullScreen(bool fullScreen)
{
    // When the presenter refuses, the pump keeps its old size. Otherwise the size in points may
    // have changed, and the pump must be given the new one.
    if (!m_presenter->setFullScreen(fullScreen))
        return;
    int width, height;
    m_presenter->pointSize(width, height);
    m_pump.setSize(width, height);
}

double WindowHost::screenWidth() const
{
    platform::window::DisplayFacts facts = m_presenter->displayFacts();
    // A display that reports no width falls back to the window's own output width.
    return facts.display.width > 0 ? facts.display.width : boundsWidth();
}

double WindowHost::screenHeight() const
{
    platform::window::DisplayFacts facts = m_presenter->displayFacts();
    return facts.display.height > 0 ? facts.display.height : boundsHeight();
}

double WindowHost::boundsWidth() const
{
    int width, height;
    m_presenter->outputSize(width, height);
    return width;
}

double WindowHost::boundsHeight() const
{
    int width, height;
    m_presenter->outputSize(width, height);
    return height;
}

// The content turns the stage: the window turns with it, between tall and wide by swapping
// its sides, and the stage hears the turn announced before and done after.
void WindowHost::setOrientation(int64_t orientation)
{
    if (orientation == kOrientationUnknown || orientation == m_orientation)
        return;
    std::string before = stageOrientationForInterface(m_orientation);
    std::string after = stageOrientationForInterface(orientation);
    // Announced while the window and the stored orientation are still the old ones.
    m_sink.orientationWillBeSet(before, after);
    // A turn between the two landscape orientations leaves the window alone but is still
    // announced. Between tall and wide, an output of 640 by 960 becomes 960 by 640.
    if (isLandscapeOrientation(orientation) != isLandscapeOrientation(m_orientation)) {
        int width, height;
        m_presenter->outputSize(width, height);
        m_presenter->setSize(height, width);
    }
    // Once this is stored, a resize event for the swapped window finds its shape matching in
    // turnWithWindow and announces no second turn.
    m_orientation = orientation;
    m_sink.orientationChanged(before, after);
}

void WindowHost::lifeCycle(const InputEvent& event, CTAppController& controller)
{
    switch (event.kind) {
    case InputEvent::Kind::FocusLost:
        controller.willResignActive();
        break;
    case InputEvent::Kind::FocusGained:
        controller.didBecomeActive();
        break;
    case InputEvent::Kind::Minimized:
        controller.didEnterBackground({}, false);
        break;
    case InputEvent::Kind::Restored:
        // The same call as for gained focus, so a window that is restored and then focused makes
        // it twice.
        controller.didBecomeActive();
        break;
    case InputEvent::Kind::Hidden:
        controller.viewVisibilityChanged(false);
        break;
    case InputEvent::Kind::Shown:
        controller.viewVisibilityChanged(true);
        break;
    case InputEvent::Kind::Resized:
        // For a resize, the event's x and y carry the new width and height.
        turnWithWindow(platform::window::windowPixel(event.x), platform::window::windowPixel(event.y));
        break;
    default:
        break;
    }
}

void WindowHost::turnWithWindow(int width, int height)
{
    // A desktop has no device to turn: a window the user resizes from tall to wide (or back)
    // is the device turning, and an auto-orienting stage turns with it unless a listener
    // cancels the turn.
    if (!m_autoOrients || width == height || (width > height) == isLandscapeOrientation(m_orientation))
        return;
    int64_t after = width > height ? kOrientationLandscapeRight : kOrientationPortrait;
    std::string before = stageOrientationForInterface(m_orientation);
    std::string afterName = stageOrientationForInterface(after);
    // A cancelled turn leaves the stored orientation unchanged, so the next resize event that is
    // still wide asks the listeners again.
    if (m_sink.orientationChanging(before, afterName))
        return;
    m_orientation = after;
    m_sink.orientationChanged(before, afterName);
}

void routeControllerEvent(CTGameInput& gameInput, const InputEvent& event)
{
    using platform::window::ControllerAxis;
    using platform::window::ControllerButton;
    // Handled before the lookup below, since a newly added controller has no device to find yet.
    if (event.kind == InputEvent::Kind::ControllerAdded) {
        std::u16string name(event.text.begin(), event.text.end());
        gameInput.connect(event.controller, name, !event.text.empty(), event.extended ? 2 : 1);
        return;
    }
    if (event.kind == InputEvent::Kind::ControllerRemoved) {
        gameInput.disconnect(event.controller);
        return;
    }
    // Buttons and axes of a controller that has no device are dropped.
    CTGameInputDevice* device = gameInput.deviceFor(event.controller);
    if (!device)
        return;
    if (event.kind == InputEvent::Kind::ControllerButton) {
        auto button = static_cast<ControllerButton>(event.element);
        // Start is no control with a value: its press reports a pause and its release does
        // nothing.
        if (button == ControllerButton::Start) {
            if (event.value > 0)
                device->paused();
            return;
        }
        // Pairs each button with its control number, which the axes below continue from 11 to 16.
        // X comes before B, so the numbers do not follow A, B, X, Y. A button missing from the
        // table changes nothing.
        static const std::pair<ControllerButton, uint32_t> controls[] = {
            { ControllerButton::DpadUp, 1 }, { ControllerButton::DpadDown, 2 }, { ControllerButton::DpadLeft, 3 },
            { ControllerButton::DpadRight, 4 }, { ControllerButton::A, 5 }, { ControllerButton::X, 6 },
            { ControllerButton::B, 7 }, { ControllerButton::Y, 8 }, { ControllerButton::LeftShoulder, 9 },
            { ControllerButton::RightShoulder, 10 },
        };
        for (const auto& [which, index] : controls) {
            if (which == button)
                device->valueChanged(index, event.value);
        }
        return;
    }
    if (event.kind != InputEvent::Kind::ControllerAxis)
        return;
    // The platform's sticks read down as positive; the device takes up as positive and turns
    // the Y axes itself.
    switch (static_cast<ControllerAxis>(event.element)) {
    case ControllerAxis::LeftX:
        device->valueChanged(11, event.value);
        break;
    case ControllerAxis::LeftY:
        // A stick pulled fully down arrives as 1 and is handed on as -1.
        device->valueChanged(12, -event.value);
        break;
    case ControllerAxis::RightX:
        device->valueChanged(13, event.value);
        break;
    case ControllerAxis::RightY:
        device->valueChanged(14, -event.value);
        break;
    case ControllerAxis::LeftTrigger:
        device->valueChanged(15, event.value);
        break;
    case ControllerAxis::RightTrigger:
        device->valueChanged(16, event.value);
        break;
    }
}

bool WindowHost::pumpInput(CTAppController& controller, double now)
{
    // Runs before the events, so that a timer already due fires ahead of new input, and timers
    // scheduled by these events count from this pass.
    m_timers.runDue(now);
    for (const InputEvent& event : m_pump.poll()) {
        // The tests rely on the order of the enum and must go from the highest group down: with
        // the next test first, controller events would reach lifeCycle and be ignored there.
        if (event.kind >= InputEvent::Kind::ControllerAdded) {
            if (m_gameInput)
                routeControllerEvent(*m_gameInput, event);
            continue;
        }
        if (event.kind >= InputEvent::Kind::Resized) {
            lifeCycle(event, controller);
            continue;
        }
        // Told before the event is routed; window and controller events have already left the loop
        // and do not count as user input here.
        if (m_userInput && event.kind != InputEvent::Kind::Quit)
            m_userInput();
        // The events polled after this one are not handled in this call.
        if (!m_router.route(event))
            return false;
    }
    return true;
}

bool WindowHost::screenshot(const std::string& path, std::string& error) const
{
    std::string rgba;
    int width = 0, height = 0;
    if (!m_presenter->readPixels(rgba, width, height, error))
        return false;
    std::ofstream file(path, std::ios::binary);
    std::string png = platform::window::encodePNG({ width, height, reinterpret_cast<const uint8_t*>(rgba.data()),
        static_cast<size_t>(width) * 4 });
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    // One test covers a failed open too, because a stream that could not open is already in a
    // failed state.
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace hostios
