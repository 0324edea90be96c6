#pragma once

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"

#include <functional>
#include <memory>

namespace player {

// One request of a media object whose single result runs on the main thread with the
// object, which the operation keeps alive until then, and ends the operation. Target has
// playerCore().
template <typename Target>
class MediaOperation final : public foundation::NetworkASync {
public:
    explicit MediaOperation(Target& target)
        : foundation::NetworkASync(target.playerCore()->corePlayer().asyncHandle())
        , m_target(std::make_unique<grumel::GCRootedMember<Target>>(grumel::collectorOf(&target)))
        , m_registry(target.playerCore()->corePlayer().globals().asyncManager())
    {
        *m_target = &target;
    }

    // From any thread, while the operation may already be gone (the player shut down).
    static void postResult(foundation::ASyncManager* registry, int64_t id, std::function<void(Target&)> result)
    {
        if (!registry)
            return;
        registry->postToLiveOperation(id, new TaskMessage([registry, id, result = std::move(result)] {
            auto* operation = static_cast<MediaOperation*>(registry->findById(id));
            if (!operation || operation->isCancelled())
                return;
            // The object stays on this frame, where the collector sees it, once the
            // operation lets go of it.
            Target* target = operation->m_target->get();
            operation->cancel();
            if (target)
                result(*target);
        }));
    }
    void postResult(std::function<void(Target&)> result) { postResult(m_registry, id(), std::move(result)); }
    foundation::ASyncManager* registry() const { return m_registry; }

    void onCancel() override { m_target.reset(); }

private:
    std::unique_ptr<grumel::GCRootedMember<Target>> m_target;
    foundation::ASyncManager* m_registry;
};

} // namespace player
