#include "player/library/filesystem/FileMessages.h"

#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"

namespace player {

class FileMessages::Target final : public foundation::NetworkASync {
public:
    Target(CorePlayer& player, Target** owner)
        : foundation::NetworkASync(player.asyncHandle())
        , m_owner(owner)
    {
    }
    void onCancel() override
    {
        if (m_owner)
            *m_owner = nullptr;
        m_owner = nullptr;
    }
    // An operation whose owner's thread works counts as busy: the player's shutdown then
    // waits for it, which the waiter does in short steps, and the registry keeps the operation
    // until the work has ended.
    void setWaiter(std::function<bool(int)> waiter)
    {
        m_waiter = std::move(waiter);
        setActive(!m_waiter);
    }
    void waitIdle(int remainingMs, int) override
    {
        if (!m_waiter || m_waiter(remainingMs))
            setWaiter({});
    }

private:
    Target** m_owner;
    std::function<bool(int)> m_waiter;
};

FileMessages::~FileMessages()
{
    if (m_target) {
        m_target->setWaiter({});
        m_target->cancel();
    }
}

void FileMessages::setShutdownWaiter(std::function<bool(int)> waiter)
{
    if (m_target)
        m_target->setWaiter(std::move(waiter));
}

void FileMessages::open(CorePlayer& player)
{
    if (m_target)
        return;
    m_target = new Target(player, &m_target);
    m_registry = player.globals().asyncManager();
    m_targetId = m_target->id();
}

void FileMessages::post(std::function<void()> task)
{
    if (m_registry)
        m_registry->postToLiveOperation(m_targetId, new TaskMessage(std::move(task)));
}

void FileMessages::postHere(CorePlayer& player, std::function<void()> task)
{
    open(player);
    m_target->postMessage(new TaskMessage(std::move(task)));
}

} // namespace player
