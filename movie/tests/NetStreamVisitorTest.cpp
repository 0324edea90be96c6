/*
 * Checks how forEachNetStream walks the streams of a player's connections and what each visitor
 * does to them. The player, its connections and their streams write to one shared journal, so a
 * single comparison covers both the calls made and their order. The tests expect the keep-alive
 * list to be published first, each connection's script objects retained next, then the visits, and
 * the list unpublished at the end, also when a visit stops the walk or throws. The list visitor is
 * checked separately, through a script list and a security context that record what they are
 * given.
 */
#include "movie/NetStreamVisitor.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace movie {

namespace {

using Journal = std::vector<std::string>;

class TestStream final : public NetStream {
public:
    TestStream(Journal& journal, std::string name)
        : m_journal(journal)
        , m_name(std::move(name))
    {
    }
    void resumeForPlayer() override { record("resume"); }
    // The level becomes part of the entry, so a pause at level 0 reads "pause0" and can't be
    // mistaken for another level.
    void pauseForPlayer(int level) override { record("pause" + std::to_string(level)); }
    void resetVideoOutput() override { record("resetVideo"); }
    void suspendPlayback() override { record("suspend"); }
    void restorePlayback() override { record("restore"); }
    void* getScriptObject() override { return &m_scriptObject; }

private:
    void record(const std::string& what) { m_journal.push_back(what + " " + m_name); }

    Journal& m_journal;
    std::string m_name;
    // The address of this field serves as the script object. Its 8-byte alignment keeps the low
    // three bits clear, so setting the lowest bit as a tag loses nothing of the address.
    alignas(8) uint64_t m_scriptObject { 0 };
};

class TestSecurityContext : public SecurityContext {
public:
    bool canAccess(SecurityContext* other, int flag) override
    {
        // The flag is noted before the lookup, so refused requests are recorded too.
        flags.push_back(flag);
        for (SecurityContext* context : accessible)
            if (context == other)
                return true;
        return false;
    }

    std::vector<SecurityContext*> accessible;
    std::vector<int> flags;
};

class TestConnection final : public NetConnection {
public:
    TestConnection(Journal& journal, std::string name, int streamCount)
        : m_journal(journal)
        , m_name(name)
    {
        // Streams are named after the connection and their index: "a" with two streams gives "a0"
        // and "a1".
        for (int i = 0; i < streamCount; ++i)
            streams.push_back(std::make_unique<TestStream>(journal, name + std::to_string(i)));
    }
    uint32_t netStreamCount() override { return static_cast<uint32_t>(streams.size()); }
    // There is no range check, so the index must be below netStreamCount.
    NetStream* netStreamAt(uint32_t index) override { return streams[index].get(); }
    SecurityContext* securityContext() override { return &context; }
    void retainScriptObjects() override { m_journal.push_back("retain " + m_name); }

    std::vector<std::unique_ptr<TestStream>> streams;
    TestSecurityContext context;

private:
    Journal& m_journal;
    std::string m_name;
};

class StreamOwnerPlayer : public NetStreamOwner {
public:
    uint32_t netConnectionCount() override { return static_cast<uint32_t>(connections.size()); }
    NetConnection* netConnectionAt(uint32_t index) override { return connections[index].get(); }
    void publishKeepAliveList() override
    {
        journal.push_back("publish");
        published = true;
    }
    void unpublishKeepAliveList() override
    {
        journal.push_back("unpublish");
        published = false;
    }

    void addConnection(const std::string& name, int streams)
    {
        connections.push_back(std::make_unique<TestConnection>(journal, name, streams));
    }

    // Declared before the connections, which hold references to it, so it is destroyed after them.
    Journal journal;
    std::vector<std::unique_ptr<TestConnection>> connections;
    bool published { false };
};

TEST(NetStreamVisitor, EveryStreamOfEveryConnectionInListOrder)
{
    struct Case {
        const char* name;
        std::unique_ptr<NetStreamVisitor> visitor;
        const char* operation;
    };
    // The pause visitor's argument picks the operation: false pauses at level 0, true resumes the
    // stream instead.
    Case cases[] = {
        { "pause", std::make_unique<NetStreamPauseVisitor>(false), "pause0" },
        { "pause to resume", std::make_unique<NetStreamPauseVisitor>(true), "resume" },
        { "video reset", std::make_unique<NetStreamVideoResetVisitor>(), "resetVideo" },
        { "resume", std::make_unique<NetStreamResumeVisitor>(), "resume" },
        { "suspend", std::make_unique<NetStreamSuspendVisitor>(), "suspend" },
        { "restore", std::make_unique<NetStreamRestoreVisitor>(), "restore" },
    };
    for (Case& c : cases) {
        StreamOwnerPlayer player;
        player.addConnection("a", 2);
        // A connection without streams in the middle must not end the walk: it is still retained,
        // and the stream of "c" is still visited.
        player.addConnection("b", 0);
        player.addConnection("c", 1);
        forEachNetStream(player, *c.visitor);
        std::string operation = c.operation;
        // All three retains come before the first visit, so the connections' script objects are
        // already held when a visitor starts to act on streams.
        Journal expected = { "publish", "retain a", "retain b", "retain c", operation + " a0", operation + " a1",
            operation + " c0", "unpublish" };
        EXPECT_EQ(player.journal, expected) << c.name;
        EXPECT_FALSE(player.published) << c.name;
    }
}

TEST(NetStreamVisitor, NoConnectionsVisitNothing)
{
    StreamOwnerPlayer player;
    NetStreamSuspendVisitor visitor;
    forEachNetStream(player, visitor);
    // The list is published and unpublished even with nothing to visit. The parentheses keep the
    // commas in the braces from being read as macro argument separators.
    EXPECT_EQ(player.journal, (Journal { "publish", "unpublish" }));
    EXPECT_FALSE(player.published);
}

// Stops the walk at a named stream, or fails there.
class StoppingVisitor : public NetStreamVisitor {
public:
    StoppingVisitor(int stopAt, bool fail)
        : m_stopAt(stopAt)
        , m_fail(fail)
    {
    }
    bool visit(NetStream* stream) override
    {
        // Suspends before counting, so the stream at which the walk stops or fails appears in the
        // journal as well.
        stream->suspendPlayback();
        if (++m_visited < m_stopAt)
            return false;
        if (m_fail)
            throw std::runtime_error("visit failed");
        return true;
    }

private:
    int m_stopAt;
    bool m_fail;
    int m_visited { 0 };
};

TEST(NetStreamVisitor, ATrueVisitEndsTheWholeWalk)
{
    for (bool fail : { false, true }) {
        StreamOwnerPlayer player;
        player.addConnection("a", 2);
        player.addConnection("b", 2);
        // With two streams on each connection, the third visit is "b0". The stop therefore falls
        // inside the second connection, and "b1" must stay untouched.
        StoppingVisitor visitor(3, fail);
        if (fail)
            EXPECT_THROW(forEachNetStream(player, visitor), std::runtime_error);
        else
            forEachNetStream(player, visitor);
        // The same journal is expected for both endings, so "unpublish" has to follow an exception
        // just as it follows a normal stop.
        Journal expected = { "publish", "retain a", "retain b", "suspend a0", "suspend a1", "suspend b0", "unpublish" };
        EXPECT_EQ(player.journal, expected) << fail;
        EXPECT_FALSE(player.published) << fail;
    }
}

class TestScriptList : public ScriptListTarget {
public:
    void setUintProperty(uint32_t index, uintptr_t atom) override
    {
        // Grows on demand and fills gaps with 0: setting index 2 on an empty list gives size 3
        // with two zero entries. A skipped index would thus show up as a wrong atom.
        if (index >= atoms.size())
            atoms.resize(index + 1);
        atoms[index] = atom;
    }
    std::vector<uintptr_t> atoms;
};

TEST(NetStreamListVisitor, ListsTheStreamsOfAccessibleConnections)
{
    StreamOwnerPlayer player;
    player.addConnection("a", 3);
    player.addConnection("b", 2);
    TestSecurityContext caller;
    // Access is granted to the first connection alone, so the two streams of "b" must be missing
    // from the list.
    caller.accessible.push_back(player.connections[0]->securityContext());
    TestScriptList list;
    NetStreamListVisitor visitor(&list, &caller);
    forEachNetStream(player, visitor);

    EXPECT_EQ(visitor.count(), 3u);
    ASSERT_EQ(list.atoms.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        uintptr_t object = reinterpret_cast<uintptr_t>(player.connections[0]->streams[i]->getScriptObject());
        // The expected atom is the object's address with the lowest bit set.
        EXPECT_EQ(list.atoms[i], object | 1) << i;
    }
    // Two entries for five streams: access is asked once for each of these connections, not for
    // each stream, and with flag 0.
    EXPECT_EQ(caller.flags, (std::vector<int> { 0, 0 }));
}

} // namespace

} // namespace movie
