// NativeWindowInitOptions' option table, the application's first window over a recording
// platform window (bounds, the edge setters, title, visibility, display states, closing and
// their events), the empty later windows, and the icon classes.

#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "player/library/app/NativeWindowHost.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using app::IconPicture;
using app::WindowBounds;
using app::WindowDisplayState;
using pondrak::Atom;

// What the platform window was told, and what it answers.
struct RecordedWindow {
    // Counts the platform windows the host has made, so a test can tell that a refused or later
    // window reached no platform window.
    int made { 0 };
    app::WindowOptions options;
    // The order is xmin, xmax, ymin, ymax, so scripts see this start value as x 10, y 20, width
    // 100 and height 200.
    WindowBounds bounds { 10, 110, 20, 220 };
    std::string title { "first" };
    bool visible { true };
    WindowDisplayState state { WindowDisplayState::Normal };
    bool closeAsked { false };
    bool closed { false };
    std::vector<IconPicture> icon;
    // Like a window manager, the window takes minimise, maximise and restore in its own time:
    // the state asked waits here until the test makes it.
    bool statesLater { false };
    // Written in place of state while statesLater is set; a test copies it into state to play the
    // window manager finishing the change.
    WindowDisplayState asked { WindowDisplayState::Normal };
    // Each flag of the move listeners the window was told.
    std::vector<bool> moveListening;
};

// Holds no state of its own: getters read the shared record and setters write it. A test therefore
// changes the record to act as the window system, and reads it to see what the player asked for.
class RecordingWindow final : public app::PlatformNativeWindow {
public:
    RecordingWindow(const app::WindowOptions& options, RecordedWindow& record)
        : PlatformNativeWindow(options)
        , m_record(record)
    {
    }
    WindowBounds getBounds() const override { return m_record.bounds; }
    void setBounds(const WindowBounds& bounds) override { m_record.bounds = bounds; }
    std::string title() const override { return m_record.title; }
    void setTitle(const std::string& title) override { m_record.title = title; }
    bool isVisible() const override { return m_record.visible; }
    void setVisible(bool visible) override { m_record.visible = visible; }
    WindowDisplayState displayState() const override { return m_record.state; }
    void minimize() override { changeState(WindowDisplayState::Minimized); }
    void maximize() override { changeState(WindowDisplayState::Maximized); }
    void restore() override { changeState(WindowDisplayState::Normal); }
    void activate() override { m_record.visible = true; }
    // Activity follows visibility here, so a test takes the focus away by clearing visible and
    // gives it back by setting it.
    bool isActive() const override { return m_record.visible; }
    // Notes the request and leaves closed alone, as asking for a close and being closed are
    // separate steps; a test sets closed itself when it wants the window gone.
    void close() override { m_record.closeAsked = true; }
    bool isClosed() const override { return m_record.closed; }
    bool setIcon(const std::vector<IconPicture>& pictures) override
    {
        // Replaces the whole earlier list. The result tells whether there was a picture to show,
        // so an empty list answers false.
        m_record.icon = pictures;
        return !pictures.empty();
    }
    void iconSize(int32_t& width, int32_t& height) const override
    {
        // The first picture stands for the icon's size; without the empty check, front() on an
        // icon not yet set would be undefined.
        width = m_record.icon.empty() ? 0 : m_record.icon.front().width;
        height = m_record.icon.empty() ? 0 : m_record.icon.front().height;
    }
    void setMoveListening(bool listening) override
    {
        // The flag is noted before the base class gets it, and repeats are kept, so the vector
        // holds the full sequence of calls and not just the latest value.
        m_record.moveListening.push_back(listening);
        PlatformNativeWindow::setMoveListening(listening);
    }

private:
    // The conditional picks the field to assign to: asked when the change is to come later, state
    // when it takes effect at once. With statesLater set, displayState() keeps answering the old
    // state.
    void changeState(WindowDisplayState state) { (m_record.statesLater ? m_record.asked : m_record.state) = state; }

    // Refers to the record inside the host, which has to outlive the window. What a test reads
    // there stays readable whatever happens to the window object.
    RecordedWindow& m_record;
};

// Hands out recording windows that all write to the same record. That is enough here, since the
// tests expect no more than one platform window to be made.
class RecordingWindowHost final : public app::NativeWindowHost {
public:
    std::unique_ptr<app::PlatformNativeWindow> createPlatformWindow(const app::WindowOptions& options) override
    {
        ++record.made;
        record.options = options;
        return std::make_unique<RecordingWindow>(options, record);
    }
    app::WindowOptions initialWindowOptions() const override
    {
        // These differ from the script defaults so that a test can tell the host's options were
        // used: 3 reads back as "none" and 2 as "utility". Clearing maximizable is also what makes
        // a script's maximize() do nothing in the display state test.
        app::WindowOptions options;
        options.systemChrome = 3;
        options.type = 2;
        options.maximizable = false;
        return options;
    }

    RecordedWindow record;
};

// Registers a recording host around each test. Script work goes inside errorOf, which yields the
// number of the error thrown or 0, while the host's record is plain C++ data that can be read and
// changed outside it.
class NativeWindows : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        app::setNativeWindowHost(&host);
    }
    // The registered pointer leads to a member of this fixture, so it is taken back before the
    // base class tears down and before the host is destroyed.
    void TearDown() override
    {
        app::setNativeWindowHost(nullptr);
        ScriptCallTest::TearDown();
    }
    Atom stage() { return core->stage()->toAtom(); }
    // Reads the property afresh at each call. The first read is what makes the application's first
    // window, so a test that needs that window not to exist yet must not call this beforehand.
    Atom window() { return get(stage(), "nativeWindow"); }
    // The following run within a script entry, with the test scripts loaded.
    void listen(Atom dispatcher, const char* type, const char* function)
    {
        core->events().addListener(api::display::objectOfAtom(dispatcher), core->internStringLatin1(type),
            scripts.function(core, function), false, 0, false);
    }
    void clearLog() { scripts.clearEventLog(core); }
    // The logged events as words: "type", with "before>after" for the window's own events.
    std::string log()
    {
        // The cast is unchecked, so eventLog must hold an Array when this runs.
        // InitOptionsReadAndWriteTheirNames puts an options object in the same variable and so
        // must not call log().
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        std::string out;
        for (uint32_t i = 0; i < entries->get_length(); ++i) {
            Atom event = entries->getUintProperty(i);
            std::string type = string(get(event, "type"));
            out += (out.empty() ? "" : " ") + type;
            // "move" is matched exactly, while the displayState test below matches by prefix, so
            // that both "displayStateChanging" and "displayStateChange" get their states. Other
            // types stay a bare word. A move reads for example "move:10,20,100,200>50,20,100,200".
            if (type == "move" || type == "resize") {
                Atom before = get(event, "beforeBounds"), after = get(event, "afterBounds");
                out += ":" + rect(before) + ">" + rect(after);
            } else if (type.starts_with("displayState")) {
                out += ":" + string(get(event, "beforeDisplayState")) + ">" + string(get(event, "afterDisplayState"));
            }
        }
        return out;
    }
    std::string rect(Atom r)
    {
        // The cast to int drops any fraction, so this text alone can't show whether a bound was
        // whole.
        auto n = [&](const char* name) { return std::to_string(int(number(get(r, name)))); };
        return n("x") + "," + n("y") + "," + n("width") + "," + n("height");
    }
    Atom bitmap(int width, int height, uint32_t color)
    {
        // The true argument makes the bitmap transparent, so the alpha in color is kept; the icon
        // test relies on that to read 0x80FF0000 back.
        return make(ApiClass::BitmapData,
            { core->intToAtom(width), core->intToAtom(height), pondrak::trueAtom, core->uintToAtom(color) });
    }
    Atom array(std::initializer_list<Atom> items)
    {
        // The single slot is the receiver, which the argument count of 0 leaves out. Items are
        // then pushed one by one, so that a lone number would become an element, where Array's
        // constructor takes it for a length.
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom made = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, argv);
        for (Atom item : items)
            call(made, "push", { item });
        return made;
    }

    RecordingWindowHost host;
    // A test has to call load() before it uses listen(), clearLog() or log(), which look up
    // functions and variables of these scripts.
    PlayerTestScripts scripts;
};

TEST_F(NativeWindows, InitOptionsReadAndWriteTheirNames)
{
    EXPECT_EQ(errorOf([&] {
        Atom options = make(ApiClass::NativeWindowInitOptions, {});
        EXPECT_EQ(string(get(options, "systemChrome")), "standard");
        EXPECT_EQ(string(get(options, "type")), "normal");
        EXPECT_EQ(string(get(options, "renderMode")), "auto");
        EXPECT_FALSE(boolean(get(options, "transparent")));
        EXPECT_TRUE(boolean(get(options, "minimizable")));
        EXPECT_TRUE(boolean(get(options, "maximizable")));
        EXPECT_TRUE(boolean(get(options, "resizable")));
        EXPECT_EQ(get(options, "owner"), pondrak::nullObjectAtom);
    }),
        0);

    // Each write, then what the option reads; a refused write keeps the option as it was.
    struct Case {
        const char* option;
        const char* written; // null: the null value
        int32_t error;
        const char* readBack;
    };
    // Every case starts from new options, so after a refused write the value read back is the
    // default. Names must match exactly: "Normal" with a capital and "gpu " with a trailing space
    // are refused. An accepted name may read back as another, as "modal" does.
    const Case cases[] = {
        { "type", "modal", 0, "lightweight" },
        { "type", "utility", 0, "utility" },
        { "type", "lightweight", 0, "lightweight" },
        { "type", "Normal", 2004, "normal" },
        { "type", nullptr, 2004, "normal" },
        { "systemChrome", "utility", 0, "utility" },
        { "systemChrome", "none", 0, "none" },
        { "systemChrome", "alternate", 0, "alternate" },
        { "systemChrome", nullptr, 2004, "standard" },
        { "systemChrome", "", 2004, "standard" },
        { "renderMode", "direct", 0, "direct" },
        { "renderMode", "cpu", 0, "cpu" },
        { "renderMode", "GPU", 2004, "auto" },
        { "renderMode", "gpu ", 2004, "auto" },
    };
    // Objects made in an entry live only within it: a package variable keeps the options.
    scripts.load(core);
    for (const Case& c : cases) {
        // A null pointer can't be made into a std::string, so the case's name spells it out.
        std::string name = std::string(c.option) + " " + (c.written ? c.written : "null");
        EXPECT_EQ(errorOf([&] {
            Atom options = make(ApiClass::NativeWindowInitOptions, {});
            // Stored before the write, because a refused write throws and ends the entry; assigned
            // afterwards, the options would be lost in just the cases that check they kept their
            // value.
            scripts.assign(core, "eventLog", options);
            set(options, c.option, text(c.written));
        }),
            c.error)
            << name;
        // Copied into a C++ string inside the second entry, so the comparison below does not
        // depend on a script object that entry made.
        std::string read;
        ASSERT_EQ(errorOf([&] { read = string(get(scripts.value(core, "eventLog"), c.option)); }), 0);
        EXPECT_EQ(read, c.readBack) << name;
    }
}

TEST_F(NativeWindows, TheStagesWindowIsTheFirstAndDrivesThePlatformWindow)
{
    EXPECT_EQ(errorOf([&] {
        Atom first = window();
        ASSERT_NE(first, pondrak::nullObjectAtom);
        // Reading the property again must give the same object, not a new wrapper; the count of
        // made windows below checks the same on the platform side.
        EXPECT_EQ(window(), first);
        EXPECT_EQ(get(first, "stage"), stage());
        EXPECT_TRUE(boolean(get(core->events().apiClass(ApiClass::NativeWindow)->toAtom(), "isSupported")));
        // Made with the host's options.
        EXPECT_EQ(string(get(first, "systemChrome")), "none");
        EXPECT_EQ(string(get(first, "type")), "utility");
        EXPECT_FALSE(boolean(get(first, "maximizable")));
        EXPECT_EQ(string(get(first, "title")), "first");
        set(first, "title", text("Laboratory"));
        EXPECT_EQ(string(get(first, "title")), "Laboratory");
        // Comes from the record's 10, 110, 20, 220: the width is 110 - 10 and the height 220 - 20.
        EXPECT_EQ(rect(get(first, "bounds")), "10,20,100,200");
        EXPECT_FALSE(boolean(get(first, "closed")));
    }),
        0);
    EXPECT_EQ(host.record.made, 1);
    EXPECT_EQ(host.record.options.systemChrome, 3);
    EXPECT_EQ(host.record.title, "Laboratory");
}

TEST_F(NativeWindows, EdgeSettersKeepTheOtherEdgeAndReportMoveAndResize)
{
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom first = window();
        // The window is fetched and the log emptied before the listeners are added, so the log
        // starts with the first write below.
        clearLog();
        listen(first, "move", "onLoggedEvent");
        listen(first, "resize", "onLoggedEvent");
        set(first, "x", core->doubleToAtom(50));
        set(first, "width", core->doubleToAtom(20));
        set(first, "y", core->doubleToAtom(2.5)); // to the even neighbour
        set(first, "height", core->doubleToAtom(40));
        set(first, "width", core->doubleToAtom(20)); // no change, no event
        // Both events of one change carry the bounds before and after it.
        set(first, "bounds", make(ApiClass::Rectangle,
            { core->doubleToAtom(-5), core->doubleToAtom(6), core->doubleToAtom(30), core->doubleToAtom(40) }));
        // Writing x moves both vertical edges and keeps the width: 10 to 110 becomes 50 to 150.
        // Writing width then moves the right edge alone, to 70. A y of 2.5 lands on 2. The last
        // write changes position and width together, so one assignment gives a move and a resize
        // with the same pair of bounds.
        EXPECT_EQ(log(), "move:10,20,100,200>50,20,100,200 resize:50,20,100,200>50,20,20,200 "
                         "move:50,20,20,200>50,2,20,200 resize:50,2,20,200>50,2,20,40 "
                         "move:50,2,20,40>-5,6,30,40 resize:50,2,20,40>-5,6,30,40");
    }),
        0);
    // In edge order: xmax is -5 + 30 = 25 and ymax is 6 + 40 = 46.
    EXPECT_EQ(host.record.bounds, (WindowBounds { -5, 25, 6, 46 }));
    EXPECT_EQ(errorOf([&] { set(window(), "bounds", pondrak::nullObjectAtom); }), 2007);
}

// The platform window hears, at each change of its "move" and "moving" listeners, whether one
// of either is left; listeners of other types tell it nothing.
TEST_F(NativeWindows, TheWindowHearsWhetherMovesAreListenedFor)
{
    scripts.load(core);
    struct Step {
        bool adds;
        const char* type;
        std::vector<bool> heard; // everything heard so far
    };
    // The steps build on each other. Removing "move" still reports true because "moving" is left,
    // and false comes when that goes too. The "resize" steps leave the list as it was.
    const Step steps[] = {
        { true, "resize", {} },
        { true, "move", { true } },
        { true, "moving", { true, true } },
        { false, "move", { true, true, true } },
        { false, "resize", { true, true, true } },
        { false, "moving", { true, true, true, false } },
    };
    EXPECT_EQ(errorOf([&] {
        pondrak::ScriptObject* first = api::display::objectOfAtom(window());
        // Fetched once and used for adding and removing alike, since a removal finds its listener
        // by the same function object.
        pondrak::ScriptObject* listener = scripts.function(core, "onLoggedEvent");
        for (const Step& step : steps) {
            pondrak::String* type = core->internStringLatin1(step.type);
            if (step.adds)
                core->events().addListener(first, type, listener, false, 0, false);
            else
                core->events().removeListener(first, type, listener, false);
            // Compares the whole history, so a notice too many fails just as a missing or wrong
            // one does.
            EXPECT_EQ(host.record.moveListening, step.heard) << (step.adds ? "add " : "remove ") << step.type;
        }
    }),
        0);
}

TEST_F(NativeWindows, DisplayStatesAskFirstAndReportTheChange)
{
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom first = window();
        clearLog();
        listen(first, "displayStateChange", "onLoggedEvent");
        listen(first, "displayStateChanging", "onLoggedEvent");
        call(first, "minimize");
        EXPECT_EQ(string(get(first, "displayState")), "minimized");
        // The state is already minimized, so not even "displayStateChanging" is sent; the log
        // below would otherwise hold a third pair.
        call(first, "minimize"); // already there: nothing
        call(first, "restore");
        // Not maximizable: nothing happens.
        call(first, "maximize");
        EXPECT_EQ(log(), "displayStateChanging:normal>minimized displayStateChange:normal>minimized "
                         "displayStateChanging:minimized>normal displayStateChange:minimized>normal");
        clearLog();
        // Joins the logging listener added above, so one "displayStateChanging" is logged twice.
        // Because this one prevents the default, the platform window is not asked, the state stays
        // normal and no "displayStateChange" follows.
        listen(first, "displayStateChanging", "onLoggedEventPrevent");
        call(first, "minimize");
        EXPECT_EQ(log(), "displayStateChanging:normal>minimized displayStateChanging:normal>minimized");
        EXPECT_EQ(string(get(first, "displayState")), "normal");
    }),
        0);
}

// The user and the window manager change the window behind the scripts' back: the host's
// turn reports each difference once, and a script's own change is not reported again.
TEST_F(NativeWindows, TheWindowSystemsChangesReachTheWindowOnce)
{
    scripts.load(core);
    // Reads and empties the log in one go, so each check sees what happened since the last one.
    // The text is copied out as a C++ string, which outlives the script entry.
    auto logged = [&] {
        std::string out;
        EXPECT_EQ(errorOf([&] {
            out = log();
            clearLog();
        }),
            0);
        return out;
    };
    EXPECT_EQ(errorOf([&] {
        // Fetching the window here, before the record is changed, gives later differences their
        // starting point of 10,20,100,200.
        Atom first = window();
        clearLog();
        for (const char* type :
            { "move", "resize", "displayStateChanging", "displayStateChange", "activate", "deactivate" })
            listen(first, type, "onLoggedEvent");
    }),
        0);
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* events;
    };
    // The order matters: each case begins with the bounds and state the one before it left. Moving
    // without sizing gives no resize, and maximising from the corner 0,0 gives no move. The first
    // and last cases change nothing and so must log nothing.
    const Case cases[] = {
        { "nothing changed", [] {}, "" },
        { "moved",
            [&] {
                host.record.bounds = { 50, 150, 20, 220 };
            },
            "move:10,20,100,200>50,20,100,200" },
        { "moved and sized",
            [&] {
                host.record.bounds = { 0, 300, 0, 100 };
            },
            "move:50,20,100,200>0,0,300,100 resize:50,20,100,200>0,0,300,100" },
        { "maximised",
            [&] {
                host.record.bounds = { 0, 1024, 0, 768 };
                host.record.state = WindowDisplayState::Maximized;
            },
            "resize:0,0,300,100>0,0,1024,768 displayStateChanging:normal>maximized "
            "displayStateChange:normal>maximized" },
        { "focus lost", [&] { host.record.visible = false; }, "deactivate" },
        { "focus back", [&] { host.record.visible = true; }, "activate" },
        { "restored, at once", [&] { host.record.state = WindowDisplayState::Normal; },
            "displayStateChanging:maximized>normal displayStateChange:maximized>normal" },
        { "reported already", [] {}, "" },
    };
    for (const Case& c : cases) {
        c.change();
        app::dispatchWindowChanges(*core);
        EXPECT_EQ(logged(), c.events) << c.what;
    }

    // A script's own change is reported when it is made, not again at the host's turn.
    EXPECT_EQ(errorOf([&] { set(window(), "x", core->doubleToAtom(7)); }), 0);
    // The log has not been emptied since the write, so a second report at this turn would show up
    // as a repeated move. The bounds before it are still 0,0,1024,768, as the "restored" case
    // changed the state alone.
    app::dispatchWindowChanges(*core);
    EXPECT_EQ(logged(), "move:0,0,1024,768>7,0,1024,768");

    // A minimise the window manager makes later: "displayStateChanging" when the script asks,
    // "displayStateChange" alone when the window system has done it.
    host.record.statesLater = true;
    EXPECT_EQ(errorOf([&] { call(window(), "minimize"); }), 0);
    // At this turn the record's state is still normal, with the request waiting in asked, so there
    // is no change to report yet.
    app::dispatchWindowChanges(*core);
    EXPECT_EQ(logged(), "displayStateChanging:normal>minimized");
    // The window manager gets round to it. "displayStateChanging" was sent when the script asked,
    // so the next turn must not send it again.
    host.record.state = host.record.asked;
    app::dispatchWindowChanges(*core);
    EXPECT_EQ(logged(), "displayStateChange:normal>minimized");

    // A closed window hears nothing more.
    host.record.closed = true;
    // The bounds are changed as well, so the silence that follows comes from the window being
    // closed and not from a lack of differences.
    host.record.bounds = { 1, 2, 3, 4 };
    app::dispatchWindowChanges(*core);
    EXPECT_EQ(logged(), "");
}

// Where the host has windows the application's lists hold the stage's window: opened while not
// closed, active while the window system says so; activating without a window takes the last
// visible one.
TEST_F(NativeWindows, TheApplicationsWindowsAreTheStagesWindow)
{
    EXPECT_EQ(errorOf([&] {
        Atom application = get(core->events().apiClass(ApiClass::NativeApplication)->toAtom(), "nativeApplication");
        Atom opened = get(application, "openedWindows");
        ASSERT_EQ(number(get(opened, "length")), 1);
        EXPECT_EQ(get(opened, "0"), window());
        EXPECT_EQ(get(application, "activeWindow"), window());

        host.record.visible = false; // the recording window is active while shown
        EXPECT_EQ(get(application, "activeWindow"), pondrak::nullObjectAtom);
        // With no argument the application looks for a visible window itself, and the record says
        // there is none; naming the window, as the next call does, activates it even while hidden.
        call(application, "activate"); // no visible window: nothing to activate
        EXPECT_FALSE(host.record.visible);
        call(application, "activate", { window() });
        EXPECT_TRUE(host.record.visible);
        EXPECT_EQ(get(application, "activeWindow"), window());

        // visible is still true from the activation above, so the recording window goes on calling
        // itself active. The null activeWindow below therefore depends on closed being looked at
        // too.
        host.record.closed = true;
        EXPECT_EQ(number(get(get(application, "openedWindows"), "length")), 0);
        EXPECT_EQ(get(application, "activeWindow"), pondrak::nullObjectAtom);
    }),
        0);
}

TEST_F(NativeWindows, ClosingAsksTheHostAndTheEventsComeFromIt)
{
    scripts.load(core);
    EXPECT_EQ(errorOf([&] {
        Atom first = window();
        clearLog();
        listen(first, "closing", "onLoggedEventPrevent");
        listen(first, "close", "onLoggedEvent");
        set(first, "visible", pondrak::falseAtom);
        EXPECT_FALSE(boolean(get(first, "visible")));
        // Passes the request on and sends no event itself; "closing" and "close" come from the
        // host's dispatch calls below.
        call(first, "close");
    }),
        0);
    EXPECT_TRUE(host.record.closeAsked);
    // The user's close is cancelable and a listener kept the window; a script's is not.
    EXPECT_FALSE(app::dispatchWindowClosing(*core, true));
    // The flag says whether listeners may cancel, and the result whether the close may go ahead.
    // The same preventing listener is still there, but has no effect on a close that can't be
    // cancelled.
    EXPECT_TRUE(app::dispatchWindowClosing(*core, false));
    host.record.closed = true;
    app::dispatchWindowClose(*core);
    EXPECT_EQ(errorOf([&] {
        // One "closing" for each of the two dispatches and one "close"; a third "closing" would
        // mean that the script's own close() had sent one.
        EXPECT_EQ(log(), "closing closing close");
        Atom first = window();
        EXPECT_TRUE(boolean(get(first, "closed")));
        EXPECT_FALSE(boolean(get(first, "visible")));
        // A closed window is not driven any more.
        host.record.closeAsked = false;
        call(first, "close");
        set(first, "x", core->doubleToAtom(400));
    }),
        0);
    EXPECT_FALSE(host.record.closeAsked);
    // Still the starting edge, so the write of 400 raised no error and did not reach the platform
    // window.
    EXPECT_EQ(host.record.bounds.xmin, 10);
}

TEST_F(NativeWindows, LaterWindowsStayEmpty)
{
    EXPECT_EQ(errorOf([&] {
        Atom first = window();
        Atom options = make(ApiClass::NativeWindowInitOptions, {});
        // Valid options make no difference once the first window exists: this one is closed from
        // the start, has no stage, and the host is not asked for a second platform window.
        Atom second = make(ApiClass::NativeWindow, { options });
        EXPECT_NE(second, first);
        EXPECT_TRUE(boolean(get(second, "closed")));
        EXPECT_EQ(get(second, "stage"), pondrak::nullObjectAtom);
        EXPECT_EQ(string(get(second, "title")), "");
        EXPECT_EQ(rect(get(second, "bounds")), "0,0,0,0");
        call(second, "close");
        // Null options once the first window exists: the window stays empty all the same.
        make(ApiClass::NativeWindow, { pondrak::nullObjectAtom });
        EXPECT_EQ(number(get(call(first, "listOwnedWindows"), "length")), 0);
    }),
        0);
    EXPECT_EQ(host.record.made, 1);
}

TEST_F(NativeWindows, TheFirstWindowNeedsItsOptions)
{
    // window() is not called first, as that would make the first window and null options would
    // then be accepted, as in LaterWindowsStayEmpty.
    EXPECT_EQ(errorOf([&] { make(ApiClass::NativeWindow, { pondrak::nullObjectAtom }); }), 2007);
    EXPECT_EQ(host.record.made, 0);
}

TEST_F(NativeWindows, WithoutAWindowHostTheStageHasNoWindow)
{
    // Takes back what SetUp registered, before anything has asked for the stage's window.
    app::setNativeWindowHost(nullptr);
    EXPECT_EQ(errorOf([&] {
        EXPECT_EQ(window(), pondrak::nullObjectAtom);
        EXPECT_FALSE(boolean(get(core->events().apiClass(ApiClass::NativeWindow)->toAtom(), "isSupported")));
    }),
        0);
}

TEST_F(NativeWindows, TheWindowIconHandsItsBitmapsToTheWindowSystem)
{
    EXPECT_EQ(errorOf([&] {
        Atom icon = get(window(), "icon");
        EXPECT_EQ(get(window(), "icon"), icon);
        EXPECT_EQ(get(icon, "bitmaps"), pondrak::nullObjectAtom);
        EXPECT_EQ(number(get(icon, "width")), 0);
        Atom small = bitmap(2, 1, 0x80FF0000);
        // The list may mix BitmapData with Bitmap objects; for a Bitmap the pixels come from the
        // data it shows.
        Atom wrapped = make(ApiClass::Bitmap, { bitmap(3, 2, 0xFF00FF00) });
        Atom list = array({ small, wrapped });
        set(icon, "bitmaps", list);
        EXPECT_EQ(get(icon, "bitmaps"), list);
        // The icon measures as its first bitmap, 2 by 1, not as the larger one after it.
        EXPECT_EQ(number(get(icon, "width")), 2);
        EXPECT_EQ(number(get(icon, "height")), 1);
    }),
        0);
    // Stops the test here on a wrong count, since the checks below index into the vector. One
    // 32-bit value is kept per pixel: 2 x 1 gives two and 3 x 2 gives six.
    ASSERT_EQ(host.record.icon.size(), 2u);
    EXPECT_EQ(host.record.icon[0].argb, (std::vector<uint32_t> { 0x80FF0000, 0x80FF0000 }));
    EXPECT_EQ(host.record.icon[1].width, 3);
    EXPECT_EQ(host.record.icon[1].argb.size(), 6u);

    // Refused lists leave the icon as it was.
    struct Case {
        const char* what;
        int32_t error;
    };
    // The "text" list begins with a good bitmap, so the count staying at 2 also shows that a list
    // with one bad item is refused whole and not handed over up to that item.
    const Case cases[] = { { "null", 2007 }, { "text", 2005 }, { "disposed", 2005 } };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            Atom icon = get(window(), "icon");
            std::string what = c.what;
            if (what == "null") {
                set(icon, "bitmaps", pondrak::nullObjectAtom);
            } else if (what == "text") {
                set(icon, "bitmaps", array({ bitmap(1, 1, 0), text("picture") }));
            } else {
                Atom gone = bitmap(1, 1, 0);
                // The object remains a BitmapData but has no pixels left, and gets the same error
                // as an item of the wrong type.
                call(gone, "dispose");
                set(icon, "bitmaps", array({ gone }));
            }
        }),
            c.error)
            << c.what;
        EXPECT_EQ(host.record.icon.size(), 2u) << c.what;
    }
}

TEST_F(NativeWindows, IconClassesAndTheDevicesAnswers)
{
    EXPECT_EQ(errorOf([&] {
        Atom icon = make(ApiClass::Icon, {});
        EXPECT_EQ(get(icon, "bitmaps"), pondrak::nullObjectAtom);
        // A plain Icon takes items that are not bitmaps, unlike the icon of the stage's window,
        // which refuses them.
        Atom list = array({ pondrak::trueAtom });
        set(icon, "bitmaps", list);
        EXPECT_EQ(get(icon, "bitmaps"), list);
        // The icon keeps the array itself and not a copy, so an item pushed afterwards shows up
        // through its property.
        call(list, "push", { pondrak::falseAtom });
        EXPECT_EQ(number(get(get(icon, "bitmaps"), "length")), 2);
        set(icon, "bitmaps", pondrak::nullObjectAtom);
        EXPECT_EQ(get(icon, "bitmaps"), pondrak::nullObjectAtom);
        EXPECT_EQ(number(get(core->events().apiClass(ApiClass::SystemTrayIcon)->toAtom(), "MAX_TIP_LENGTH")), 63);
        // A window icon a script makes has no window: it keeps its list and measures 0.
        Atom loose = make(ApiClass::NativeWindowIcon, {});
        set(loose, "bitmaps", list);
        // The list holds two booleans by now and is still accepted, as there is no platform window
        // to hand pictures to.
        EXPECT_EQ(get(loose, "bitmaps"), list);
        EXPECT_EQ(number(get(loose, "height")), 0);
    }),
        0);
    // The dock and the tray are the system's, and this desktop has neither.
    EXPECT_EQ(errorOf([&] { make(ApiClass::DockIcon, {}); }), 2012);
    EXPECT_EQ(errorOf([&] { make(ApiClass::SystemTrayIcon, {}); }), 2012);
}

} // namespace
} // namespace player::testing
