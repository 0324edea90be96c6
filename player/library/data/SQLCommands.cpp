// The SQL command objects and the worker thread of an asynchronous connection.

#include "player/library/data/SQLCommands.h"

#include "gc/GCRootedMember.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "player/library/data/SQLObjects.h"
#include "player/library/net/ResponderObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "third_party/sqlite/sqlite3_additions.h"

namespace player {

// --- SQLCommand

SQLCommand::SQLCommand(SQLConnectionObject& connection, pondrak::Atom responder, const char* name)
    : m_player(connection.playerCore())
    , m_state(connection.state())
    , m_synchronous(connection.isSynchronous())
    , m_askedWhileCancelling(!m_synchronous && m_state->cancelPending.load())
    , m_connection(std::make_unique<grumel::GCRootedMember<SQLConnectionObject>>(grumel::collectorOf(&connection)))
    , m_responder(std::make_unique<grumel::GCRootedMember<ResponderObject>>(grumel::collectorOf(&connection)))
{
    m_failure.name = name;
    *m_connection = &connection;
    *m_responder = ResponderObject::of(responder);
}

SQLCommand::~SQLCommand() = default;

SQLConnectionObject* SQLCommand::connection() const
{
    return m_connection ? m_connection->get() : nullptr;
}

ResponderObject* SQLCommand::responder() const
{
    return m_responder ? m_responder->get() : nullptr;
}

bool SQLCommand::isCancelled() const
{
    return m_askedWhileCancelling || (!m_synchronous && m_state->cancelPending.load());
}

// The transaction state is recorded after every command, in queue order, for the player's
// thread to read.
void SQLCommand::run(storage::AsyncOperationContext&)
{
    if (!isDetached())
        execute();
    m_state->noteTransactionState();
}

void SQLCommand::complete()
{
    if (isDetached())
        return;
    if (SQLConnectionObject* from = connection(); from && m_changesTransaction)
        from->transactionCommandReported();
    m_player->runNative([this] { report(); });
    releaseReferences();
}

void SQLCommand::detach()
{
    if (m_detached.exchange(true))
        return;
    releaseReferences();
}

void SQLCommand::releaseReferences()
{
    m_connection.reset();
    m_responder.reset();
}

void SQLCommand::postAhead(std::function<void()> task)
{
    if (!m_worker)
        return;
    PlayerAvmCore* player = m_player;
    m_worker->post([player, task = std::move(task)] { player->runNative(task); });
}

pondrak::Atom SQLCommand::report()
{
    SQLConnectionObject* from = connection();
    if (!from)
        return 0;
    if (m_failure.code == SQLITE_OK) {
        sqlReportSuccess(*m_player, from, m_failure.name, responder());
        return 0;
    }
    return sqlReportError(*m_player, from, m_failure, m_synchronous, responder());
}

// --- Text commands

SQLTextCommand::SQLTextCommand(SQLConnectionObject& connection, pondrak::Atom responder, const char* name, Work work)
    : SQLCommand(connection, responder, name)
    , m_db(connection.db())
    , m_work(std::move(work))
{
}

void SQLTextCommand::execute()
{
    if (!m_db) {
        m_failure.code = SQLITE_ERROR;
        m_failure.detailId = 1002;
        m_failure.details = "Database must be open to perform this operation.";
        return;
    }
    if (isCancelled()) {
        m_failure.code = SQLITE_ABORT;
        return;
    }
    if (m_refusedInTransaction && storage::isInTransaction(m_db)) {
        m_failure.code = SQLITE_MISUSE;
        m_failure.errorId = kSQLInTransactionError;
        return;
    }
    m_work(m_db, m_failure);
    if (m_wantDetails)
        storage::fetchErrorDetails(m_db, m_failure);
}

// --- Open and close

SQLOpenCommand::SQLOpenCommand(SQLConnectionObject& connection, pondrak::Atom responder, storage::SQLOpenRequest request)
    : SQLCommand(connection, responder, "OPEN")
    , m_request(std::move(request))
{
}

pondrak::Atom SQLOpenCommand::report()
{
    if (SQLConnectionObject* from = connection())
        from->openFinished();
    return SQLCommand::report();
}

void SQLOpenCommand::execute()
{
    sqlite3* db = storage::openSQLDatabase(m_request, m_failure);
    m_request.key.reset();
    if (!db)
        return;
    // A connection gone meanwhile leaves nobody to close the handle later.
    if (isDetached()) {
        sqlite3_close_v2(db);
        return;
    }
    m_state->db.store(db);
}

SQLCloseCommand::SQLCloseCommand(SQLConnectionObject& connection, pondrak::Atom responder)
    : SQLCommand(connection, responder, "CLOSE")
    , m_db(connection.state()->db.exchange(nullptr))
{
}

// An open transaction is rolled back before the handle closes: nothing a script did not
// commit is kept.
void SQLCloseCommand::execute()
{
    if (!m_db)
        return;
    m_state->resetStatements();
    if (storage::isInTransaction(m_db))
        sqlite3_exec(m_db, "rollback;", nullptr, nullptr, nullptr);
    m_failure.code = sqlite3_close(m_db);
    if (m_failure.code != SQLITE_OK) {
        storage::fetchErrorDetails(m_db, m_failure);
        sqlite3_close_v2(m_db);
    }
    m_db = nullptr;
}

pondrak::Atom SQLCloseCommand::report()
{
    if (SQLConnectionObject* from = connection())
        from->closeFinished();
    return SQLCommand::report();
}

// --- Schema

SQLSchemaCommand::SQLSchemaCommand(SQLConnectionObject& connection, pondrak::Atom responder, const std::string* type,
    const std::string* name, std::string database, bool includeColumns)
    : SQLCommand(connection, responder, "SCHEMA")
    , m_db(connection.db())
    , m_hasType(type != nullptr)
    , m_type(type ? *type : std::string())
    , m_hasName(name != nullptr)
    , m_name(name ? *name : std::string())
    , m_database(std::move(database))
    , m_includeColumns(includeColumns)
{
}

// On a worker the objects cross to the player's thread in batches as they are read, each made
// into schema objects there before the next; the report takes the rest.
void SQLSchemaCommand::execute()
{
    if (isCancelled()) {
        m_failure.code = SQLITE_ABORT;
        return;
    }
    storage::SQLSchemaBatches batches;
    if (!m_synchronous) {
        batches.bytes = kBatchBytes;
        batches.send = [this](std::vector<storage::SQLSchemaRecord>& records) {
            auto batch = std::make_shared<std::vector<storage::SQLSchemaRecord>>(std::move(records));
            postAhead([this, batch] {
                if (SQLConnectionObject* from = isDetached() ? nullptr : connection())
                    runReportingUncaught(*m_player, [&] { from->appendSchemaObjects(*batch, m_database, m_includeColumns); });
            });
        };
        batches.stopped = [this] { return isDetached() || isCancelled(); };
    }
    storage::collectSQLSchema(m_db, m_hasType ? &m_type : nullptr, m_hasName ? &m_name : nullptr, m_database,
        m_includeColumns, m_records, m_failure, &batches);
    if (m_failure.code == SQLITE_INTERRUPT)
        m_failure.code = SQLITE_ABORT;
}

pondrak::Atom SQLSchemaCommand::report()
{
    SQLConnectionObject* from = connection();
    if (!from)
        return 0;
    if (m_failure.code != SQLITE_OK) {
        from->takeSchemaResult();
        return sqlReportError(*m_player, from, m_failure, m_synchronous, responder());
    }
    runReportingUncaught(*m_player, [&] { from->appendSchemaObjects(m_records, m_database, m_includeColumns); });
    pondrak::ScriptObject* result = from->takeSchemaResult();
    if (!result)
        return 0;
    if (responder()) {
        responder()->respond(ResponderObject::Call::Result, result->toAtom());
        return 0;
    }
    from->queueSchemaResult(result);
    sqlReportSuccess(*m_player, from, "SCHEMA", nullptr);
    return 0;
}

// --- Statement execution

SQLExecuteCommand::SQLExecuteCommand(SQLStatementObject& statement, pondrak::Atom responder, bool hasText, std::string text,
    std::vector<storage::SQLParameter> parameters, bool discardPrepared, int32_t prefetch)
    : SQLCommand(*statement.get_sqlConnection(), responder, "EXECUTE")
    , m_statement(std::make_unique<grumel::GCRootedMember<SQLStatementObject>>(grumel::collectorOf(&statement)))
    , m_statementState(statement.state())
    , m_db(statement.get_sqlConnection()->db())
    , m_hasText(hasText)
    , m_text(std::move(text))
    , m_parameters(std::move(parameters))
    , m_discardPrepared(discardPrepared)
    , m_prefetch(prefetch)
    , m_updateHook(statement.get_sqlConnection()->updateNotificationCount() > 0 && m_db)
{
    *m_statement = &statement;
}

void SQLExecuteCommand::releaseReferences()
{
    m_statement.reset();
    SQLCommand::releaseReferences();
}

bool SQLExecuteCommand::isExecutionCancelled() const
{
    return isDetached() || m_statementState->cancelRequested.load() || isCancelled();
}

void SQLExecuteCommand::execute()
{
    storage::SQLStatementState& state = *m_statementState;
    std::lock_guard<std::mutex> held(state.lock);
    state.running = true;
    if (m_updateHook) {
        if (m_synchronous) {
            // Rows changed are reported once the run is over: a listener may use the
            // connection, which the engine's hook must not.
            sqlite3_update_hook(
                m_db,
                [](void* command, int action, const char*, const char* table, sqlite3_int64 rowID) {
                    auto* self = static_cast<SQLExecuteCommand*>(command);
                    SQLStatementObject* statement = self->m_statement ? self->m_statement->get() : nullptr;
                    if (statement)
                        statement->noteRowChange(action, table ? table : "", double(rowID));
                },
                this);
        } else {
            sqlite3_update_hook(
                m_db,
                [](void* command, int action, const char*, const char* table, sqlite3_int64 rowID) {
                    auto* self = static_cast<SQLExecuteCommand*>(command);
                    std::string name = table ? table : "";
                    double id = double(rowID);
                    self->postAhead([self, action, name, id] {
                        if (SQLConnectionObject* from = self->connection())
                            sqlReportUpdate(*self->m_player, from, action, name, id);
                    });
                },
                this);
        }
    }
    step(state);
    if (m_updateHook)
        sqlite3_update_hook(m_db, nullptr, nullptr);
    state.running = false;
}

void SQLExecuteCommand::step(storage::SQLStatementState& state)
{
    auto stop = [&](int32_t code) {
        m_failure.code = code;
        m_wantDetails = false;
        state.resetLocked();
        m_parameters.clear();
    };
    if (isExecutionCancelled() || !m_db)
        return stop(SQLITE_ABORT);
    if (m_discardPrepared)
        state.resetLocked();
    if (!state.stmt) {
        if (!m_hasText)
            return stop(SQLITE_ABORT);
        // The first action the authorizer reports tells the kind of statement.
        state.statementKind = -1;
        sqlite3_set_authorizer(
            m_db,
            [](void* kind, int action, const char*, const char*, const char*, const char*) {
                if (*static_cast<int32_t*>(kind) == -1)
                    *static_cast<int32_t*>(kind) = action;
                return SQLITE_OK;
            },
            &state.statementKind);
        m_failure.code = sqlite3_prepare_restricted(m_db, m_text.c_str(), int(m_text.size()), 1, &state.stmt, nullptr);
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        if (m_failure.code != SQLITE_OK) {
            storage::fetchErrorDetails(m_db, m_failure);
            state.resetLocked();
            m_parameters.clear();
            return;
        }
        state.complete = false;
    } else if (state.complete || m_hasText) {
        m_failure.code = sqlite3_reset(state.stmt);
        sqlite3_clear_bindings(state.stmt);
        if (m_failure.code != SQLITE_OK) {
            storage::fetchErrorDetails(m_db, m_failure);
            state.resetLocked();
            return;
        }
        state.complete = false;
    }
    if (m_hasText && !storage::bindSQLParameters(m_db, state.stmt, m_parameters, m_failure)) {
        state.resetLocked();
        m_parameters.clear();
        return;
    }
    m_parameters.clear();

    m_failure.code = SQLITE_OK;
    // A cancel may come before the engine starts this statement, when its interrupt has no
    // effect: the engine asks between instructions whether the execution is still wanted, so
    // a single step that runs long (a count over a huge join) stops too.
    if (!m_synchronous)
        sqlite3_progress_handler(
            m_db, kCancelCheckInstructions,
            [](void* command) { return static_cast<SQLExecuteCommand*>(command)->isExecutionCancelled() ? 1 : 0; }, this);
    if (m_prefetch > 0 || m_prefetch == -1) {
        int32_t fetched = 0;
        while (!isExecutionCancelled()) {
            m_failure.code = sqlite3_step(state.stmt);
            if (m_failure.code != SQLITE_ROW)
                break;
            if (!m_columns)
                m_columns = std::make_shared<storage::SQLColumnInfo>(storage::columnInfoOf(state.stmt));
            if (m_synchronous) {
                SQLStatementObject* statement = m_statement ? m_statement->get() : nullptr;
                if (statement)
                    m_rowError = statement->appendLiveRow(state.stmt, *m_columns);
                if (m_rowError)
                    break;
            } else {
                m_batch.emplace_back();
                m_batchSize += storage::copySQLRow(state.stmt, m_batch.back());
                if (m_batchSize >= kBatchBytes)
                    sendBatch();
            }
            if (m_prefetch != -1 && ++fetched == m_prefetch)
                break;
        }
        if (!m_batch.empty() && !isExecutionCancelled())
            sendBatch();
        m_batch.clear();
    }
    if (!m_synchronous)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    if (m_rowError) {
        state.resetLocked();
        return;
    }
    if (isExecutionCancelled())
        return stop(SQLITE_ABORT);
    storage::fetchErrorDetails(m_db, m_failure);
    int32_t kind = state.statementKind;
    if (kind == SQLITE_DELETE || kind == SQLITE_INSERT || kind == SQLITE_UPDATE)
        m_rowsAffected = double(sqlite3_changes(m_db));
    if (kind == SQLITE_INSERT)
        m_lastInsertRowID = double(sqlite3_last_insert_rowid(m_db));
    // Statements that change the schema are compiled afresh at each execution; a statement
    // with rows left stays incomplete until next reads them.
    bool keeps = kind == SQLITE_DELETE || kind == SQLITE_INSERT || kind == SQLITE_SELECT || kind == SQLITE_UPDATE;
    if (m_failure.code == SQLITE_ROW)
        state.complete = false;
    else if (m_failure.code == SQLITE_OK || (m_failure.code == SQLITE_DONE && keeps))
        state.complete = true;
    else
        state.resetLocked();
}

void SQLExecuteCommand::sendBatch()
{
    auto rows = std::make_shared<std::vector<storage::SQLCopiedRow>>(std::move(m_batch));
    m_batch.clear();
    m_batchSize = 0;
    std::shared_ptr<const storage::SQLColumnInfo> columns = m_columns;
    postAhead([this, rows, columns] {
        if (isDetached() || !m_statement)
            return;
        if (SQLStatementObject* statement = m_statement->get())
            statement->appendCopiedRows(*rows, *columns);
    });
}

pondrak::Atom SQLExecuteCommand::report()
{
    SQLStatementObject* statement = m_statement ? m_statement->get() : nullptr;
    if (!statement)
        return 0;
    bool cancelled = m_statementState->cancelRequested.load() || isCancelled();
    statement->executionFinished();
    if (cancelled || m_failure.code == SQLITE_INTERRUPT) {
        m_failure.code = SQLITE_ABORT;
        m_wantDetails = false;
    }
    if (m_failure.code == SQLITE_ABORT && !m_wantDetails) {
        m_failure.details.clear();
        m_failure.detailId = -1;
        m_failure.arguments.clear();
    }
    if (m_rowError) {
        pondrak::Atom error = m_rowError;
        m_rowError = 0;
        statement->dropCollectedRows();
        return error;
    }
    if (m_failure.code == SQLITE_OK || m_failure.code == SQLITE_ROW || m_failure.code == SQLITE_DONE) {
        statement->reportResult(m_failure.code, responder(), m_rowsAffected, m_lastInsertRowID);
        return 0;
    }
    m_statementState->complete = true;
    statement->dropCollectedRows();
    return sqlReportError(*m_player, statement, m_failure, m_synchronous, responder());
}

// --- The worker

// The cancel to report: the connection and the responder, held until the report.
class SQLConnectionWorker::CancelReport {
public:
    CancelReport(SQLConnectionObject& connection, pondrak::Atom responder)
        : connection(grumel::collectorOf(&connection))
        , responder(grumel::collectorOf(&connection))
    {
        this->connection = &connection;
        this->responder = ResponderObject::of(responder);
    }
    grumel::GCRootedMember<SQLConnectionObject> connection;
    grumel::GCRootedMember<ResponderObject> responder;
};

SQLConnectionWorker::SQLConnectionWorker(CorePlayer& player, std::shared_ptr<storage::SQLConnectionState> state)
    : foundation::NetworkASync(player.asyncHandle())
    , m_state(std::move(state))
{
    m_worker = std::make_unique<storage::AsyncOperationWorker>(
        *this,
        [this] {
            m_idleStopped = true;
            cancel();
        },
        s_idleStopMillis.load());
    m_worker->setBeforeWait([this] { finishCancel(); });
}

// The thread ends first. A worker stopped with the player closes the database; one that went
// for want of work leaves it to the connection and its next worker.
SQLConnectionWorker::~SQLConnectionWorker()
{
    // Going with the player: a statement still running on the thread stops at the engine's
    // interrupt, so the join below cannot wait for a statement without end.
    if (!m_idleStopped) {
        m_worker->stop();
        if (sqlite3* handle = m_state->db.load())
            sqlite3_interrupt(handle);
    }
    m_worker.reset();
    if (!m_idleStopped)
        m_state->closeDatabase();
}

bool SQLConnectionWorker::start()
{
    return m_worker->start();
}

void SQLConnectionWorker::enqueue(std::unique_ptr<SQLCommand> command)
{
    command->setWorker(this);
    m_worker->enqueue(std::move(command));
}

void SQLConnectionWorker::post(std::function<void()> task)
{
    postMessage(new TaskMessage(std::move(task)));
}

void SQLConnectionWorker::onCancel()
{
    m_worker->stop();
    m_cancelReport.reset();
    std::lock_guard<std::mutex> held(m_cancelLock);
    m_cancelToFinish = false;
}

bool SQLConnectionWorker::requestCancel(SQLConnectionObject& connection, pondrak::Atom responder)
{
    {
        std::lock_guard<std::mutex> held(m_cancelLock);
        if (m_state->cancelPending.load() || m_cancelToFinish)
            return false;
        m_cancelReport = std::make_unique<CancelReport>(connection, responder);
        m_cancelToFinish = true;
        m_state->cancelPending = true;
    }
    if (m_worker->isQueueEmpty())
        m_worker->wake();
    return true;
}

void SQLConnectionWorker::finishCancel()
{
    {
        std::lock_guard<std::mutex> held(m_cancelLock);
        if (!m_cancelToFinish)
            return;
        m_cancelToFinish = false;
    }
    m_state->resetStatements();
    sqlite3* db = m_state->db.load();
    if (storage::isInTransaction(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    m_state->noteTransactionState();
    post([this] { deliverCancel(); });
}

void SQLConnectionWorker::deliverCancel()
{
    std::unique_ptr<CancelReport> report = std::move(m_cancelReport);
    m_state->cancelPending = false;
    if (!report || !report->connection.get())
        return;
    SQLConnectionObject* connection = report->connection.get();
    connection->transactionCommandReported();
    ResponderObject* responder = report->responder.get();
    PlayerAvmCore* player = connection->playerCore();
    player->runNative([&] { sqlReportSuccess(*player, connection, "CANCEL", responder); });
}

} // namespace player
