#pragma once

// The command objects of SQL connections: one per operation, made on the player's thread, run
// at once (a connection opened with open) or on the connection's worker thread (openAsync), and
// reported back on the player's thread. A command's engine work touches no script object; the
// connection, statement and responder it reports to are rooted and counted by it until it
// reports or is detached, both on the player's thread.

#include "gc/GCRootedMember.h"
#include "foundation/net/NetworkASync.h"
#include "player/library/data/SQLReports.h"
#include "storage/files/AsyncOperationWorker.h"
#include "storage/sql/SQLEngine.h"
#include "vm/core/Atom.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grumel {
template <typename T> class GCRootedMember;
}

namespace player {

class CorePlayer;
class PlayerAvmCore;
class ResponderObject;
class SQLConnectionObject;
class SQLConnectionWorker;
class SQLStatementObject;

class SQLCommand : public storage::AsyncOperation {
public:
    SQLCommand(SQLConnectionObject& connection, pondrak::Atom responder, const char* name);
    ~SQLCommand() override;

    // The engine work, on the worker thread or inline.
    virtual void execute() = 0;
    // On the player's thread: reports the outcome. Gives the SQLError to throw (a connection
    // opened at once, called without a responder), else 0.
    virtual pondrak::Atom report();

    void setWorker(SQLConnectionWorker* worker) { m_worker = worker; }
    // A failure asks the engine for its detail record unless this is cleared.
    void setWantDetails(bool wanted) { m_wantDetails = wanted; }
    // The command may open or end the transaction: the connection counts it until it reports.
    void setChangesTransaction() { m_changesTransaction = true; }
    // The command fails with 3103 when it finds a transaction open as its turn comes (a text
    // command): the check made in queue order, behind whatever was queued before it.
    void setRefusedInTransaction() { m_refusedInTransaction = true; }
    // Commands of a connection whose cancel is pending end as aborted: those queued before the
    // cancel was asked for, which run before it finishes, and those asked for while it was
    // pending, whenever they run.
    bool isCancelled() const;

    // storage::AsyncOperation
    void run(storage::AsyncOperationContext& context) override;
    void complete() override;
    void detach() override;

protected:
    SQLConnectionObject* connection() const;
    ResponderObject* responder() const;
    bool isDetached() const { return m_detached.load(); }
    // Posts a task to the player's thread ahead of the command's completion (row batches and
    // row changes of a worker's command).
    void postAhead(std::function<void()> task);
    // Releases what the command holds of the script world; on the player's thread.
    virtual void releaseReferences();

    PlayerAvmCore* m_player;
    std::shared_ptr<storage::SQLConnectionState> m_state;
    SQLFailure m_failure;
    bool m_wantDetails { true };
    bool m_changesTransaction { false };
    bool m_refusedInTransaction { false };
    bool m_synchronous;
    bool m_askedWhileCancelling;
    SQLConnectionWorker* m_worker { nullptr };

private:
    std::unique_ptr<grumel::GCRootedMember<SQLConnectionObject>> m_connection;
    std::unique_ptr<grumel::GCRootedMember<ResponderObject>> m_responder;
    std::atomic<bool> m_detached { false };
};

// A statement of the connection's own run on the handle the connection had when the command
// was made: the work gets the handle and the failure to fill. Without a handle it fails with
// detail 1002.
class SQLTextCommand final : public SQLCommand {
public:
    using Work = std::function<void(sqlite3* db, SQLFailure& failure)>;
    SQLTextCommand(SQLConnectionObject& connection, pondrak::Atom responder, const char* name, Work work);
    void execute() override;

private:
    sqlite3* m_db;
    Work m_work;
};

class SQLOpenCommand final : public SQLCommand {
public:
    SQLOpenCommand(SQLConnectionObject& connection, pondrak::Atom responder, storage::SQLOpenRequest request);
    void execute() override;
    pondrak::Atom report() override;

private:
    storage::SQLOpenRequest m_request;
};

// Takes the connection's handle over when made: the connection is closed from then on.
class SQLCloseCommand final : public SQLCommand {
public:
    SQLCloseCommand(SQLConnectionObject& connection, pondrak::Atom responder);
    void execute() override;
    pondrak::Atom report() override;

private:
    sqlite3* m_db;
};

class SQLSchemaCommand final : public SQLCommand {
public:
    static constexpr size_t kBatchBytes = 5200;

    SQLSchemaCommand(SQLConnectionObject& connection, pondrak::Atom responder, const std::string* type,
        const std::string* name, std::string database, bool includeColumns);
    void execute() override;
    pondrak::Atom report() override;

private:
    sqlite3* m_db;
    bool m_hasType;
    std::string m_type;
    bool m_hasName;
    std::string m_name;
    std::string m_database;
    bool m_includeColumns;
    std::vector<storage::SQLSchemaRecord> m_records;
};

// One execution of a statement, or the continuation of one (no text): compiles, binds, steps
// up to the prefetch count. A connection opened at once turns rows into objects as they come;
// a worker copies them and sends them in batches of about batchBytes, each before the result.
class SQLExecuteCommand final : public SQLCommand {
public:
    static constexpr size_t kBatchBytes = 51200;
    // Engine instructions between two checks for a cancel while one step runs.
    static constexpr int kCancelCheckInstructions = 1000;

    SQLExecuteCommand(SQLStatementObject& statement, pondrak::Atom responder, bool hasText, std::string text,
        std::vector<storage::SQLParameter> parameters, bool discardPrepared, int32_t prefetch);
    void execute() override;
    pondrak::Atom report() override;

private:
    void releaseReferences() override;
    bool isExecutionCancelled() const;
    void step(storage::SQLStatementState& state);
    void sendBatch();

    std::unique_ptr<grumel::GCRootedMember<SQLStatementObject>> m_statement;
    std::shared_ptr<storage::SQLStatementState> m_statementState;
    sqlite3* m_db;
    bool m_hasText;
    std::string m_text;
    std::vector<storage::SQLParameter> m_parameters;
    bool m_discardPrepared;
    int32_t m_prefetch;
    bool m_updateHook;
    double m_rowsAffected { 0 };
    double m_lastInsertRowID { 0 };
    std::shared_ptr<storage::SQLColumnInfo> m_columns;
    std::vector<storage::SQLCopiedRow> m_batch;
    size_t m_batchSize { 0 };
    // A script error from making a row object (a connection opened at once): thrown after the
    // report.
    pondrak::Atom m_rowError { 0 };
};

// The worker thread of one asynchronous connection, an operation of the player's registry: it
// runs the connection's commands in order and carries its cancel request, finished once the
// commands queued before it have run. It stops after 10 s without work, keeping the database
// open for the next worker; stopped with the player, it closes the database.
class SQLConnectionWorker final : public foundation::NetworkASync, public storage::AsyncPoster {
public:
    SQLConnectionWorker(CorePlayer& player, std::shared_ptr<storage::SQLConnectionState> state);
    ~SQLConnectionWorker() override;

    bool start();
    void enqueue(std::unique_ptr<SQLCommand> command);
    // How long a worker made from now on waits for work before it stops; the tests shorten it.
    static void setIdleStopMillis(int millis) { s_idleStopMillis = millis; }
    // A cancel of the connection: absorbed while one is pending, so only the first responder
    // hears of it. The statements are reset, an open transaction is rolled back, then "cancel"
    // is reported.
    // False when the cancel was absorbed.
    bool requestCancel(SQLConnectionObject& connection, pondrak::Atom responder);

    // storage::AsyncPoster
    void post(std::function<void()> task) override;
    // foundation::NetworkASync
    void onCancel() override;

private:
    class CancelReport;
    // On the worker thread, before it waits on an empty queue.
    void finishCancel();
    void deliverCancel();

    std::shared_ptr<storage::SQLConnectionState> m_state;
    std::unique_ptr<storage::AsyncOperationWorker> m_worker;
    std::mutex m_cancelLock;
    bool m_cancelToFinish { false };
    // Touched on the player's thread only.
    std::unique_ptr<CancelReport> m_cancelReport;
    std::atomic<bool> m_idleStopped { false };
    static inline std::atomic<int> s_idleStopMillis { storage::AsyncOperationWorker::kWaitTimeoutMillis };
};

} // namespace player
