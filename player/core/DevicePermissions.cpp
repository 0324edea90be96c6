/*
 * Keeps the process's pointer to the host's permission services and collects answers until their
 * owner takes them. A request passes the host a callback that appends to the shared list, and take
 * empties that list.
 */
#include "player/core/DevicePermissions.h"

#include <atomic>

namespace player {

namespace {

std::atomic<DevicePermissions*> s_installed { nullptr };

} // namespace

void DevicePermissions::install(DevicePermissions* permissions)
{
    s_installed = permissions;
}

DevicePermissions* DevicePermissions::installed()
{
    return s_installed.load();
}

void DeferredPermissionAnswers::request(int kind, size_t key)
{
    std::weak_ptr<Answers> answers = m_answers;
    auto answer = [answers, key](const std::string& status) {
        // Any status but "granted" is stored as "denied", so "onlyWhenInUse" becomes "denied" too.
        if (std::shared_ptr<Answers> alive = answers.lock())
            alive->push_back({ key, status == "granted" ? "granted" : "denied" });
    };
    if (DevicePermissions* permissions = DevicePermissions::installed())
        permissions->request(kind, answer);
    else
        answer("denied");
}

std::string DeferredPermissionAnswers::status(int kind)
{
    DevicePermissions* permissions = DevicePermissions::installed();
    // A host without permission services cannot grant anything.
    return permissions ? permissions->status(kind) : std::string("unknown");
}

std::vector<std::pair<size_t, std::string>> DeferredPermissionAnswers::take()
{
    // Empties the list in place: callbacks still pending point weakly to this same object and go
    // on filling it.
    return std::exchange(*m_answers, {});
}

} // namespace player
