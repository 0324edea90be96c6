#pragma once

#include "net/peer/engine/InstanceHost.h"
#include "net/peer/support/RefCounted.h"

namespace peer {

// The group layer of an instance as the instance sees it: the listener of flows between group
// members, and the groups to leave when the instance closes. The group layer stands above the
// engine and installs itself in the instance on first use.
class GroupLayer : public RefCounted, public InstanceListener {
public:
    virtual void leaveAll() = 0;
};

} // namespace peer
