#include "player/input/ListenerLists.h"

#include <gtest/gtest.h>

using namespace player::input;

namespace {

struct Dispatcher {
    int id;
};

} // namespace

TEST(InputListenerLists, RenderListenersCountFromVersion10)
{
    auto d = std::make_shared<Dispatcher>(Dispatcher { 1 });
    for (int version : { 9, 10 }) {
        RenderListenerList<Dispatcher> list;
        list.add(d, 3, version);
        list.add(d, 3, version);
        list.remove(d, 3, version);
        // Added twice, removed once: still registered from version 10, gone below.
        EXPECT_EQ(list.find(d, 3) >= 0, version >= 10) << version;
        EXPECT_LT(list.find(d, 4), 0); // another security context is another entry
    }
    RenderListenerList<Dispatcher> list;
    auto gone = std::make_shared<Dispatcher>(Dispatcher { 2 });
    list.add(d, 0, 10);
    list.add(gone, 0, 10);
    gone.reset();
    std::vector<RenderListenerList<Dispatcher>::Entry> copy;
    list.copyRenderListeners(copy);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].dispatcher.lock(), d);
    EXPECT_EQ(list.size(), 1u);
}

TEST(InputListenerLists, WeakBroadcastListsCopyTheLiveOnes)
{
    WeakDispatcherList<Dispatcher> list;
    auto a = std::make_shared<Dispatcher>(Dispatcher { 1 });
    auto b = std::make_shared<Dispatcher>(Dispatcher { 2 });
    auto c = std::make_shared<Dispatcher>(Dispatcher { 3 });
    list.add(a);
    list.add(b);
    list.add(c);
    list.add(a);
    list.remove(c);
    b.reset();
    std::vector<std::shared_ptr<Dispatcher>> copy;
    list.copyLiveListeners(copy);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], a);
    EXPECT_EQ(list.size(), 1u);
}
