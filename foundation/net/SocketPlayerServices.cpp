#include "foundation/net/SocketPlayerServices.h"

#include <atomic>

namespace foundation {

namespace {

std::atomic<SocketPlayerServices*> s_installed { nullptr };

} // namespace

void SocketPlayerServices::install(SocketPlayerServices* services)
{
    s_installed = services;
}

SocketPlayerServices* SocketPlayerServices::installed()
{
    return s_installed;
}

} // namespace foundation
