#include "host_ios/runtime/Deleteable.h"

#include <vector>

namespace runtime {

namespace {

// Made on first use and freed by destroyAll.
std::vector<Deleteable*>* s_registered = nullptr;

} // namespace

Deleteable::Deleteable()
{
    if (!s_registered)
        s_registered = new std::vector<Deleteable*>;
    s_registered->push_back(this);
}

Deleteable::~Deleteable() = default;

size_t Deleteable::registeredCount()
{
    return s_registered ? s_registered->size() : 0;
}

void Deleteable::destroyAll()
{
    std::vector<Deleteable*>* registered = s_registered;
    s_registered = nullptr;
    if (!registered)
        return;
    // An object deleted here that registers another starts a new list, deleted on the next pass.
    while (!registered->empty()) {
        Deleteable* object = registered->back();
        registered->pop_back();
        delete object;
    }
    delete registered;
    if (s_registered)
        destroyAll();
}

} // namespace runtime
