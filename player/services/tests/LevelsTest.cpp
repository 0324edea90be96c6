/*
 * Checks the bookkeeping of numbered levels and the text of target paths with small in-memory
 * fakes. A host that logs each call as text shows which calls LevelList makes and in what order,
 * and a node class linked only to its parent gives the path functions trees to walk. The steps of
 * the first test build on each other: each works on the levels left by the one before, and each
 * expectation on the log covers the calls since it was last taken.
 */
#include "player/services/Levels.h"

#include <gtest/gtest.h>

using namespace player::services;

namespace {

// Every callback appends a token ending in a comma, so one string comparison checks the kind,
// level, order and number of the calls. An extra call fails it as surely as a missing one.
class RecordingLevelHost : public LevelHost {
public:
    void clearAll(bool closeSecurity) override { log += closeSecurity ? "clearAll(close)," : "clearAll,"; }
    void sendHostCommand(const char* command) override { log += std::string(command) + ","; }
    void makeMovie(int32_t level) override { log += "make" + std::to_string(level) + ","; }
    void resetMovie(int32_t level) override { log += "reset" + std::to_string(level) + ","; }
    void destroyMovie(int32_t level) override { log += "destroy" + std::to_string(level) + ","; }
    std::string take()
    {
        std::string text = log;
        log.clear();
        return text;
    }
    std::string log;
};

// A node owns its parent and nothing points downwards, so holding a leaf keeps its ancestors alive
// without a cycle. The name is a borrowed pointer that must outlive the node, which string
// literals do; null makes an unnamed node.
class Clip : public PathNode {
public:
    Clip(const char* name, std::shared_ptr<Clip> parent, int32_t depth = 0, bool listRoot = false)
        : m_name(name)
        , m_parent(std::move(parent))
        , m_depth(depth)
        , m_listRoot(listRoot)
    {
    }
    std::shared_ptr<PathNode> parent() const override { return m_parent; }
    const char* name() const override { return m_name; }
    int32_t depth() const override { return m_depth; }
    bool isDisplayListRoot() const override { return m_listRoot; }

private:
    const char* m_name;
    std::shared_ptr<Clip> m_parent;
    int32_t m_depth;
    bool m_listRoot;
};

} // namespace

TEST(ServicesLevels, OpeningRemovingAndQuitting)
{
    RecordingLevelHost host;
    LevelList levels(host);
    // The same number is refused or accepted by the last argument alone. The refusal reaches no
    // host call: the log below holds a single make for this level.
    EXPECT_FALSE(levels.openLevel(2130706429, false, false));
    EXPECT_TRUE(levels.openLevel(2130706429, false, true));
    EXPECT_TRUE(levels.openLevel(2, false, false));
    // Level 0 is listed although nothing opened it. The list is ascending, while the log keeps the
    // order of opening.
    EXPECT_EQ(levels.levels(), (std::vector<int32_t> { 0, 2, 2130706429 }));
    EXPECT_EQ(host.take(), "make2130706429,make2,");
    levels.openLevel(2, false, false); // an existing level is reset for reuse
    levels.openLevel(2, true, false); // unless kept
    EXPECT_EQ(host.take(), "reset2,");
    levels.setRootHasContent(true);
    levels.setClearing(true);
    levels.openLevel(0, false, false); // already clearing: no second clear
    levels.setClearing(false);
    levels.openLevel(0, false, false);
    EXPECT_EQ(host.take(), "clearAll,");
    levels.removeLevel(7); // absent: nothing
    levels.removeLevel(2);
    EXPECT_EQ(host.take(), "destroy2,");
    EXPECT_EQ(levels.levels(), (std::vector<int32_t> { 0, 2130706429 }));

    // The log is read only after all four calls, so it shows one quit command followed by one
    // closing clear, even though two calls answer true.
    EXPECT_FALSE(levels.isQuitting(false, false, false));
    EXPECT_FALSE(levels.isQuitting(true, false, true)); // during the interval-timer pass
    EXPECT_TRUE(levels.isQuitting(false, false, true));
    EXPECT_TRUE(levels.isQuitting(false, false, true));
    EXPECT_EQ(host.take(), "VQCommand:quit,clearAll(close),"); // once
}

TEST(ServicesLevels, TargetPaths)
{
    // Both level roots hang from one display list root, which adds nothing to a path itself. The
    // depth of a level root gives the number: 0 prints as _root or _level0, 2 as _level2.
    auto listRoot = std::make_shared<Clip>("", nullptr, 0, true);
    auto root = std::make_shared<Clip>("", listRoot, 0);
    auto a = std::make_shared<Clip>("a", root);
    auto b = std::make_shared<Clip>("b", a);
    auto unnamed = std::make_shared<Clip>(nullptr, a);
    auto level2 = std::make_shared<Clip>("", listRoot, 2);
    auto a2 = std::make_shared<Clip>("a", level2);
    auto b2 = std::make_shared<Clip>("b", a2);
    struct Case {
        std::shared_ptr<Clip> node;
        char separator;
        const char* path;
    };
    // The separator also picks the name of level 0: a dot gives _root, a slash _level0. Level 2
    // has the same prefix with both. A null name prints as a question mark.
    const Case cases[] = {
        { b, '.', "_root.a.b" },
        { b, '/', "_level0/a/b" },
        { b2, '.', "_level2.a.b" },
        { b2, '/', "_level2/a/b" },
        { unnamed, '.', "_root.a.?" },
        { root, '.', "_root" },
        { root, '/', "_level0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(getTargetPath(c.node, c.separator, false, nullptr), c.path) << c.path;
    // Up to the current root only.
    EXPECT_EQ(getTargetPath(b, '/', false, root.get()), "/a/b");
    // From a bare number, level 0 with a slash is just the separator, unlike the _level0 that
    // getTargetPath gives for the root node.
    EXPECT_EQ(levelTargetPath(0, '/'), "/");
    EXPECT_EQ(levelTargetPath(3, '.'), "_level3");
    EXPECT_EQ(levelTargetPath(15999, '.'), "_global");

    // The caller owns the counter and each call advances it, so names stay distinct only while the
    // same variable is passed.
    int32_t counter = 0;
    EXPECT_EQ(nextInstanceName(counter), "instance1");
    EXPECT_EQ(nextInstanceName(counter), "instance2");
}
