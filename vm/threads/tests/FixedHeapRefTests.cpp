/*
 * Checks, by counting destructor runs, that a reference-counted object dies exactly when its last
 * handle goes, whether that handle leaves scope or is given another object.
 */
#include "vm/threads/FixedHeapRef.h"

#include <gtest/gtest.h>

namespace pondrak {
namespace {

class Counted : public FixedHeapRCObject {
public:
    explicit Counted(int* destroyed)
        : m_destroyed(destroyed)
    {
    }

protected:
    ~Counted() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(FixedHeapRef, LastHandleDestroysTheObject)
{
    int destroyed = 0;
    {
        FixedHeapRef<Counted> first(new Counted(&destroyed));
        EXPECT_EQ(first->refCount(), 1);
        {
            FixedHeapRef<Counted> second = first;
            EXPECT_EQ(first->refCount(), 2);
        }
        EXPECT_EQ(destroyed, 0);
        FixedHeapRef<Counted> other(new Counted(&destroyed));
        other = first;
        // The reassignment released the only handle to the second object, so that one dies here,
        // while the first object now has two handles.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(first->refCount(), 2);
        // Storing the object a reference already holds keeps it.
        other = first.get();
        EXPECT_EQ(first->refCount(), 2);
    }
    // Both remaining handles to the first object went with the scope and destroyed it once, which
    // brings the total from 1 to 2.
    EXPECT_EQ(destroyed, 2);
    FixedHeapRef<Counted> empty;
    EXPECT_FALSE(empty);
}

} // namespace
} // namespace pondrak
