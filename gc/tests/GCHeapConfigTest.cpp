/*
 * Checks how heap settings are read from command line options and environment variables, and that
 * a wrong value is reported and leaves the defaults in place. Options go through parseOption,
 * which tells apart an unknown option and a known one with a bad value. Variables are read when a
 * GCHeapConfig is constructed, so those tests set the variable, construct, and unset it again
 * before building the defaults they compare with. The last test carries such a config on into a
 * working heap.
 */
#include "gc/GCHeapConfig.h"

#include "HeapTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <gtest/gtest.h>

namespace grumel {
namespace {

TEST(GCHeapConfig, OptionsAndTheirRejections)
{
    // The two results are independent: isOption says that the name was recognised, and wrong says
    // that its value was missing or bad. An unknown name such as -memstatsx is therefore not
    // wrong, merely left for others to handle.
    struct Case {
        const char* argument;
        const char* next;
        bool isOption;
        bool wrong;
    };
    // A value may follow an equals sign, a space in the same argument, or come as the next
    // argument. Bounds are tried from both sides: a ceiling of 1 passes and 0.9 does not, and the
    // work fraction may be 1 but neither 0 nor 1.5. The longest load list has 15 well-formed
    // numbers and is refused for its length.
    static const Case cases[] = {
        { "-memstats", nullptr, true, false },
        { "-memstats-verbose", nullptr, true, false },
        { "-memstatsx", nullptr, false, false },
        { "-eagersweep", nullptr, true, false },
        { "-eagersweepy", nullptr, false, false },
        { "-memlimit", nullptr, true, true },
        { "-memlimit", "4096", true, false },
        { "-memlimit=4096", nullptr, true, false },
        { "-memlimit 4096", nullptr, true, false },
        { "-memlimit=", nullptr, true, true },
        { "-memlimit=abc", nullptr, true, true },
        { "-memlimit=0", nullptr, true, true },
        { "-memlimit=-5", nullptr, true, true },
        { "-load=3,10,2", nullptr, true, false },
        { "-load", "3,10,2", true, false },
        { "-load", nullptr, true, true },
        { "-load=1,10", nullptr, true, true },
        { "-load=0.5", nullptr, true, true },
        { "-load=3,-1,2", nullptr, true, true },
        { "-load=3,10,x", nullptr, true, true },
        { "-load=2,1,2,1,2,1,2,1,2,1,2,1,2,1,2", nullptr, true, true },
        { "-loadCeiling=1.5", nullptr, true, false },
        { "-loadCeiling=1", nullptr, true, false },
        { "-loadCeiling=0.9", nullptr, true, true },
        { "-loadCeiling=1.5x", nullptr, true, true },
        { "-loadCeiling", nullptr, true, true },
        { "-gcwork=1", nullptr, true, false },
        { "-gcwork=0.25", nullptr, true, false },
        { "-gcwork=0", nullptr, true, true },
        { "-gcwork=1.5", nullptr, true, true },
        { "-gcwork=", nullptr, true, true },
        { "-verbose", nullptr, false, false },
    };
    for (const Case& c : cases) {
        GCHeapConfig config;
        // Starts false for each case, so that an earlier rejection cannot carry over.
        bool wrong = false;
        EXPECT_EQ(config.parseOption(c.argument, wrong, c.next), c.isOption) << c.argument;
        EXPECT_EQ(wrong, c.wrong) << c.argument;
    }
}

TEST(GCHeapConfig, OptionEffects)
{
    GCHeapConfig config;
    bool wrong = false;
    config.parseOption("-memstats-verbose", wrong);
    EXPECT_TRUE(config.gcstats);
    EXPECT_TRUE(config.verbose);
    config.parseOption("-memlimit=4096", wrong);
    EXPECT_EQ(config.heapLimit, 4096u);
    config.parseOption("-eagersweep", wrong);
    EXPECT_TRUE(config.eagerSweeping);
    // The value is passed as the next argument here. Both 1.5 and 1.0 are exact in binary, so
    // comparing for equality is sound.
    config.parseOption("-loadCeiling", wrong, "1.5");
    EXPECT_EQ(config.loadCeiling, 1.5);
    config.parseOption("-gcwork=1", wrong);
    EXPECT_EQ(config.gcWorkFraction, 1.0);
    EXPECT_FALSE(wrong);
}

// The list alternates factor and threshold and ends with a factor: 3 applies up to 10, and 2 from
// there on. The last factor has no threshold of its own and gets DBL_MAX, so it has no upper end.
// Slots the list does not reach keep their defaults.
TEST(GCHeapConfig, LoadListSetsFactorsAndThresholds)
{
    GCHeapConfig config;
    bool wrong = false;
    ASSERT_TRUE(config.parseOption("-load=3,10,2", wrong));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(config.loadFactors[0], 3.0);
    EXPECT_EQ(config.loadThresholds[0], 10.0);
    EXPECT_EQ(config.loadFactors[1], 2.0);
    EXPECT_EQ(config.loadThresholds[1], DBL_MAX);
    GCHeapConfig defaults;
    for (int i = 2; i < GCHeapConfig::kLoadFactorCount; ++i) {
        EXPECT_EQ(config.loadFactors[i], defaults.loadFactors[i]) << i;
        EXPECT_EQ(config.loadThresholds[i], defaults.loadThresholds[i]) << i;
    }
}

TEST(GCHeapConfig, WrongValuesChangeNothing)
{
    GCHeapConfig config;
    bool wrong = false;
    // The first list starts with a good pair and fails at its last factor. The whole list must be
    // checked before anything is stored, or the 3 and 10 would remain in the config.
    for (const char* argument : { "-load=3,10,0.5", "-load=1,10", "-loadCeiling=0.9", "-gcwork=0", "-memlimit=x" })
        config.parseOption(argument, wrong);
    EXPECT_TRUE(wrong);
    GCHeapConfig defaults;
    for (int i = 0; i < GCHeapConfig::kLoadFactorCount; ++i) {
        EXPECT_EQ(config.loadFactors[i], defaults.loadFactors[i]) << i;
        EXPECT_EQ(config.loadThresholds[i], defaults.loadThresholds[i]) << i;
    }
    EXPECT_EQ(config.loadCeiling, defaults.loadCeiling);
    EXPECT_EQ(config.gcWorkFraction, defaults.gcWorkFraction);
    EXPECT_EQ(config.heapLimit, defaults.heapLimit);
}

TEST(GCHeapConfig, LimitVariables)
{
    struct Case {
        const char* value;
        uint64_t limit; // 0 for the default
        bool logged;
    };
    static const Case cases[] = {
        { "5000", 5000, false },
        { "abc", 0, true },
        { "", 0, true },
        { "0", 0, true },
        { "-100", 0, true },
        { "12pages", 0, true },
        { "99999999999999999999999", 0, true },
    };
    testing::captureLog();
    for (const Case& c : cases) {
        for (const char* name : { "GRUMEL_HEAP_LIMIT", "GRUMEL_HEAP_SOFT_LIMIT" }) {
            ::setenv(name, c.value, 1);
            // Empties the log before each construction, so that a message can be tied to this
            // value and this variable.
            testing::capturedLog().clear();
            GCHeapConfig config;
            ::unsetenv(name);
            GCHeapConfig defaults;
            // Both names share the 12 characters GRUMEL_HEAP_, so the next one is L for the hard
            // limit and S for the soft limit.
            bool isHard = name[12] == 'L';
            uint64_t expected = c.limit ? c.limit : (isHard ? defaults.heapLimit : defaults.heapSoftLimit);
            EXPECT_EQ(isHard ? config.heapLimit : config.heapSoftLimit, expected) << name << "=" << c.value;
            std::string log = testing::capturedLog();
            EXPECT_EQ(!log.empty(), c.logged) << name << "=" << c.value;
            if (c.logged) {
                // A bad value must give exactly one line, not one from each step that notices it.
                EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
            }
        }
    }
    // Takes the log hook out again, so that it does not stay installed for the tests that follow.
    vmpiSetLogHook(nullptr);
}

// The interval has 32 bits, so 4294967295 is the largest value accepted. One more would wrap to 0
// and switch stress off silently; it must be rejected with a message instead.
TEST(GCHeapConfig, StressVariable)
{
    struct Case {
        const char* value;
        uint32_t interval; // 0: off
        bool logged;
    };
    static const Case cases[] = {
        { "1", 1, false },
        { "250", 250, false },
        { "4294967295", 4294967295u, false },
        { "4294967296", 0, true },
        { "0", 0, true },
        { "-3", 0, true },
        { "often", 0, true },
    };
    testing::captureLog();
    for (const Case& c : cases) {
        ::setenv("GLIMT_GC_STRESS", c.value, 1);
        testing::capturedLog().clear();
        GCHeapConfig config;
        ::unsetenv("GLIMT_GC_STRESS");
        EXPECT_EQ(config.gcStressInterval, c.interval) << c.value;
        EXPECT_EQ(!testing::capturedLog().empty(), c.logged) << c.value;
    }
    vmpiSetLogHook(nullptr);
    EXPECT_EQ(GCHeapConfig().gcStressInterval, 0u);
}

using testing::HeapTest;

TEST_F(HeapTest, WrongLimitVariableDoesNotStopTheHeap)
{
    ::setenv("GRUMEL_HEAP_LIMIT", "lots", 1);
    ::setenv("GRUMEL_HEAP_SOFT_LIMIT", "-1", 1);
    // The config has to be built while both variables are set, since that is when they are read.
    GCHeapConfig config = smallConfig(256);
    ::unsetenv("GRUMEL_HEAP_LIMIT");
    ::unsetenv("GRUMEL_HEAP_SOFT_LIMIT");
    GCHeap* heap = createHeap(config);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->config().heapLimit, UINT64_MAX);
    EXPECT_EQ(heap->config().heapSoftLimit, 0u);
    // Needs far more than the initial 256 pages, so a limit wrongly taken from the bad text would
    // get in the way here.
    heap->free(heap->alloc(1000));
}

} // namespace
} // namespace grumel
