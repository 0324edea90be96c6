// NetMonitor: the streams that exist, the newest connection's first and each connection's newest
// stream first, and "netStreamCreate" for each stream made while a monitor is there.

#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetMonitorObject.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// Builds connections, streams and monitors by calling their script classes from C++, then checks a
// monitor's stream list and the events it sends. Listeners write a trace line for each event they
// hear, and the tests count those lines in the platform's trace. The trace is shared by all
// listeners, so a count covers every monitor that has one and must be cleared before a new phase
// is measured.
class ScriptNetMonitors : public ScriptNetworkTest {
protected:
    ScriptNetMonitors()
        : ScriptNetworkTest("app:/monitors.zkt")
    {
    }
    // argv[0] is the receiver slot, so argc counts only what follows it. With the default argc of
    // 0, `first` is not passed on.
    Atom construct(ApiClass id, Atom first = pondrak::nullObjectAtom, int32_t argc = 0)
    {
        Atom argv[] = { pondrak::nullObjectAtom, first };
        return core->events().apiClass(id)->construct(argc, argv);
    }
    // A stream can only be constructed on a connected connection; connecting to null does this
    // during the call, with no server.
    NetConnectionObject* connected()
    {
        auto* made = static_cast<NetConnectionObject*>(api::display::objectOfAtom(construct(ApiClass::NetConnection)));
        made->connect(nullptr);
        return made;
    }
    Atom streamOn(NetConnectionObject* connection) { return construct(ApiClass::NetStream, connection->toAtom(), 1); }
    size_t announced() const
    {
        // rfind with position 0 matches only at the start of a line, and each match adds 1.
        size_t count = 0;
        for (const std::string& line : platform.traceLines)
            count += line.rfind("[NetMonitorEvent type=\"netStreamCreate\"", 0) == 0;
        return count;
    }
};

TEST_F(ScriptNetMonitors, StreamsAreListedByConnectionAndAnnouncedToMonitors)
{
    std::vector<Atom> listed;
    size_t before = 0;
    size_t after = 0;
    size_t lateMonitorHeard = 0;
    ASSERT_EQ(errorOf([&] {
        auto* monitor = static_cast<NetMonitorObject*>(api::display::objectOfAtom(construct(ApiClass::NetMonitor)));
        core->events().addListener(
            monitor, text("netStreamCreate"), scripts.function(core, "onDescribedEvent"), false, 0, false);
        before = monitor->listStreams()->get_length();
        NetConnectionObject* first = connected();
        NetConnectionObject* second = connected();
        Atom a1 = streamOn(first);
        Atom b1 = streamOn(second);
        Atom a2 = streamOn(first);
        pondrak::ObjectVectorObject* list = monitor->listStreams();
        for (uint32_t i = 0; i < list->get_length(); i++)
            listed.push_back(list->getUintProperty(i));
        // The second connection is newer, so its b1 leads; the first connection follows with a2
        // before a1. Plain creation order would give a1, b1, a2.
        std::vector<Atom> expected = { b1, a2, a1 };
        EXPECT_EQ(listed, expected);
        after = announced();
        // A monitor made later lists the same streams and hears only of later ones.
        auto* late = static_cast<NetMonitorObject*>(api::display::objectOfAtom(construct(ApiClass::NetMonitor)));
        EXPECT_EQ(late->listStreams()->get_length(), 3u);
        // Drops the three lines counted above; otherwise the next count would be 5 instead of 2.
        platform.traceLines.clear();
        core->events().addListener(late, text("netStreamCreate"), scripts.function(core, "onDescribedEvent"), false, 0, false);
        streamOn(second);
        lateMonitorHeard = announced();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(listed.size(), 3u);
    EXPECT_EQ(after, 3u);
    EXPECT_EQ(lateMonitorHeard, 2u) << "both monitors hear of the fourth stream";
}

} // namespace
} // namespace player::testing
