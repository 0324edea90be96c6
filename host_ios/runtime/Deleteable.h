#pragma once

#include <cstddef>

namespace runtime {

// An object that must live until the runtime is torn down: constructing one registers it in a
// process-wide list, and the runtime's destructor deletes every registered object.
class Deleteable {
public:
    Deleteable();
    virtual ~Deleteable() = 0;
    Deleteable(const Deleteable&) = delete;
    Deleteable& operator=(const Deleteable&) = delete;

    static size_t registeredCount();
    // Deletes every registered object, newest first, and frees the list.
    static void destroyAll();
};

} // namespace runtime
