/*
 * Runs a File object's asynchronous operations on one worker per player and reports each result
 * back as events. FileWorker::enqueue finds or makes the player's worker and hands it a
 * FileOperation, whose run() does the file work on the worker thread. complete() then lets go of
 * the File before it dispatches an error, a directory listing or a plain complete event. The map
 * of workers ties the parts together: cancelling a worker removes its entry, so that the next
 * enqueue makes a new one.
 */
#include "player/library/filesystem/FileWorker.h"

#include "foundation/net/NetworkASync.h"
#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/Array/ArrayNatives.h"
#include <unordered_map>

namespace player {

// The File is rooted and told of its pending operation before the worker can see the request.
FileOperation::FileOperation(FileObject& owner, storage::FileOperationRequest request)
    : m_core(owner.playerCore())
    , m_owner(std::make_unique<grumel::GCRootedMember<FileObject>>(grumel::collectorOf(&owner)))
    , m_request(std::move(request))
{
    *m_owner = &owner;
    owner.setPendingOperation(this);
}

FileOperation::~FileOperation() = default;

void FileOperation::run(storage::AsyncOperationContext& context)
{
    // Detached before its turn: the file work is skipped and the result stays empty.
    if (m_detached.load())
        return;
    m_result = storage::runFileOperation(context.fileManager(), m_request);
}

void FileOperation::detach()
{
    // The exchange lets one call through, so the pending mark and the root are cleared only once.
    if (m_detached.exchange(true))
        return;
    if (FileObject* owner = m_owner->get())
        owner->setPendingOperation(nullptr);
    m_owner.reset();
}

void FileOperation::complete()
{
    if (m_detached.load())
        return;
    // The File stays on this frame, where the collector sees it, once the operation lets go
    // of it: its listeners may start the next operation.
    FileObject* owner = m_owner->get();
    // After the dispatch this would wipe the pending mark of an operation that a listener has just
    // started.
    detach();
    if (m_result.error) {
        dispatchFileErrorEvent(*m_core, owner, m_result.error);
        return;
    }
    if (m_request.kind == storage::FileOperationKind::List) {
        dispatchNewLoadEvent(*m_core, owner, api::display::ApiClass::FileListEvent, "directoryListing",
            [&](pondrak::Atom* arguments) {
                arguments[0] = owner->filesOf(m_result.names)->toAtom();
                return 1;
            });
        return;
    }
    PlayerAvmCore& core = *m_core;
    core.runNative([&] { core.events().dispatchSimpleEvent(owner, core.internStringLatin1("complete"), false, false); });
}

namespace {

class FileWorkerOperation;

std::unordered_map<CorePlayer*, FileWorkerOperation*>& workers()
{
    static auto* made = new std::unordered_map<CorePlayer*, FileWorkerOperation*>();
    return *made;
}

// The worker as an operation of the player: its completions are the operation's messages,
// and cancelling it (the player going, or the worker idle) stops the worker. The registry
// deletes it, which waits for the thread.
class FileWorkerOperation final : public foundation::NetworkASync, public storage::AsyncPoster {
public:
    explicit FileWorkerOperation(CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
        , m_player(player)
        , m_worker(*this, [this] { cancel(); })
    {
    }

    storage::AsyncOperationWorker& worker() { return m_worker; }

    void post(std::function<void()> task) override { postMessage(new TaskMessage(std::move(task))); }

    void onCancel() override
    {
        // Erases the entry only if it is still this worker's, so a newer worker of the player
        // stays registered.
        auto found = workers().find(&m_player);
        if (found != workers().end() && found->second == this)
            workers().erase(found);
        m_worker.stop();
    }

private:
    CorePlayer& m_player;
    storage::AsyncOperationWorker m_worker;
};

} // namespace

void FileWorker::enqueue(FileObject& owner, storage::FileOperationRequest request)
{
    CorePlayer& player = owner.playerCore()->corePlayer();
    // A reference into the map: a player without a worker gets a null entry, which is filled
    // below.
    FileWorkerOperation*& worker = workers()[&player];
    if (!worker) {
        worker = new FileWorkerOperation(player);
        worker->worker().start();
    }
    worker->worker().enqueue(std::make_unique<FileOperation>(owner, std::move(request)));
}

} // namespace player
