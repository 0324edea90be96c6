// The SQL connection and statement natives: argument and state checks, then one command per
// operation (SQLCommands.h).

#include "player/library/data/SQLObjects.h"

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/library/data/SQLCommands.h"
#include "player/library/data/SQLReports.h"
#include "player/library/net/ResponderObject.h"
#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/library/filesystem/FileObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/sql/PageCodec.h"
#include "third_party/sqlite/sqlite3_additions.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/XML/XMLObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "api/display/DisplayNodes.h"
#include "vm/library/NotImplemented.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <strings.h>

namespace player {

using pondrak::Atom;
using pondrak::BuiltinClassId;

namespace {

// Null gives an empty string, so a caller that must tell null from empty tests the pointer itself,
// as analyze and loadSchema do. The length is passed along with the bytes, so a NUL inside the
// text survives the conversion; holdsNul depends on that.
std::string utf8Text(pondrak::String* text)
{
    if (!text)
        return {};
    pondrak::StackUTF8String bytes(text);
    return std::string(bytes.c_str(), bytes.length());
}

// The error a player error number gives, made without throwing it: the natives below throw
// only once their own C++ values are gone, since a throw skips destructors.
Atom playerError(PlayerAvmCore* core, BuiltinClassId errorClass, int32_t number)
{
    // The first slot is the receiver and is not counted: three atoms are passed, but construct is
    // told of two arguments, the message and the number.
    Atom argv[3] = { pondrak::nullObjectAtom, core->formatErrorMessage(number, {})->toAtom(), core->intToAtom(number) };
    return core->toplevel()->builtinClass(errorClass)->construct(2, argv);
}

// A zero atom means success throughout these natives. They call this after the inner block that
// held their strings, keys and commands has ended, because the throw would skip those destructors.
void throwIfError(PlayerAvmCore* core, Atom error)
{
    if (error)
        core->throwAtom(error);
}

// A responder argument is a Responder or null; anything else fails as the coercion of a typed
// argument does.
void checkResponder(PlayerAvmCore* core, Atom responder)
{
    if (!pondrak::isNullOrUndefined(responder) && !ResponderObject::of(responder))
        core->toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core->atomToErrorString(responder),
            core->internConstantStringLatin1("glimt.net.Responder"));
}

// A NUL has to be refused in any name that ends up in statement text: sqlite3_exec takes a C
// string, so the engine would stop reading at the NUL. A null string holds none and passes, so a
// caller that needs a name tests for null separately.
bool holdsNul(pondrak::String* text)
{
    return text && utf8Text(text).find('\0') != std::string::npos;
}

// The copy belongs to the command, which may run later on a worker when the script has already
// changed or cleared its ByteArray. Only the data pointer is handed over, with no length, so the
// key must have passed checkKey first, which admits 16 bytes and nothing else.
std::shared_ptr<const storage::SQLKey> keyCopy(pondrak::ByteArrayObject* key)
{
    if (!key)
        return nullptr;
    return std::make_shared<const storage::SQLKey>(key->store().data());
}

// Runs a statement with text parameters bound in order (and the key, or none, when the text
// ends in " key ?"); the failure filled when it fails.
void runBound(sqlite3* db, SQLFailure& failure, const char* sql, const std::vector<std::string>& texts,
    const storage::SQLKey* key = nullptr)
{
    // A failed prepare leaves this null, so the early return below has nothing to finalize.
    sqlite3_stmt* statement = nullptr;
    failure.code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (failure.code != SQLITE_OK) {
        storage::fetchErrorDetails(db, failure);
        return;
    }
    // The engine numbers parameters from 1. After the loop, index is the slot behind the last
    // text: for "attach ? as ? key ?;" the path takes 1, the database name 2, and the key 3. The
    // texts are bound as transient, so the engine makes its own copies.
    int index = 1;
    for (const std::string& text : texts)
        sqlite3_bind_text(statement, index++, text.data(), int(text.size()), SQLITE_TRANSIENT);
    // The key is bound without a copy of the engine's own and unbound before the copy goes;
    // the engine keeps it only in the attached database's codec.
    if (key)
        sqlite3_bind_blob(statement, index, key->data(), storage::SQLKey::kSize, SQLITE_STATIC);
    else if (std::strstr(sql, " key ?"))
        sqlite3_bind_zeroblob(statement, index, 0);
    // One step is enough, as these statements are run for their effect. A returned row counts as
    // success as well as the end of the statement, and both become SQLITE_OK, so callers test a
    // single value.
    failure.code = sqlite3_step(statement);
    if (failure.code == SQLITE_DONE || failure.code == SQLITE_ROW)
        failure.code = SQLITE_OK;
    else
        storage::fetchErrorDetails(db, failure);
    // The error details are read above, before these calls, since resetting or finalizing a
    // statement may replace the error the connection remembers.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    sqlite3_finalize(statement);
}

} // namespace

// --- SQLConnection

pondrak::ClassClosure* SQLConnectionClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SQLConnectionClass, SQLConnectionObject>(cvtable);
}

// A connection that goes closes its database, of either kind, rolling an open transaction
// back: nothing a script did not commit is kept. A worker that still runs holds the state and
// finds the handle gone.
SQLConnectionObject::~SQLConnectionObject()
{
    // The statements are cancelled first, so an execution still queued or running is asked to stop
    // before the database is closed below. The loop walks m_statements itself, so nothing called
    // in it may add to or remove from that list.
    for (SQLStatementObject* statement : m_statements) {
        statement->cancel();
        statement->forgetConnection();
    }
    if (m_state)
        m_state->closeDatabase();
}

PlayerAvmCore* SQLConnectionObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

// Made on first use and shared by pointer with the worker and the statements' bookkeeping, so it
// can outlive this object. Code that only wants to look, such as db(), tests m_state instead and
// creates nothing.
const std::shared_ptr<storage::SQLConnectionState>& SQLConnectionObject::state()
{
    if (!m_state)
        m_state = std::make_shared<storage::SQLConnectionState>();
    return m_state;
}

// Null before the first open and whenever no database is open. The handle is loaded atomically
// because a worker thread may set or clear it, so callers take it once into a local and test that.
sqlite3* SQLConnectionObject::db() const
{
    return m_state ? m_state->db.load() : nullptr;
}

void SQLConnectionObject::checkConnected()
{
    if (!get_connected())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNotOpenError, {});
}

// Finds the connection's worker, or starts one when create is set. The result is null for a
// synchronous connection, without a registry, while the player is being destroyed, or when there
// is no worker and none is wanted.
SQLConnectionWorker* SQLConnectionObject::worker(bool create)
{
    if (m_synchronous)
        return nullptr;
    CorePlayer& player = playerCore()->corePlayer();
    foundation::ASyncManager* registry = player.globals().asyncManager();
    foundation::ASyncPlayerServices* services = foundation::ASyncPlayerServices::installed();
    if (!registry || (services && services->isBeingDestroyed(player.asyncHandle())))
        return nullptr;
    // The worker is looked up by its id each time and no pointer to it is kept, so one that has
    // ended is simply not found. The cast also turns a missing entry, or one of another type, into
    // null.
    if (auto* found = dynamic_cast<SQLConnectionWorker*>(registry->findById(m_workerId)))
        return found;
    if (!create)
        return nullptr;
    // The worker is given the player and the shared state, not this object, so it can go on after
    // the connection object has been destroyed.
    auto* made = new SQLConnectionWorker(player, state());
    made->start();
    m_workerId = made->id();
    return made;
}

// The one way a command is run. On an asynchronous connection it is queued and 0 is returned at
// once; its outcome is reported later. On a synchronous one it runs here, and the returned atom is
// the error the caller must throw, after its own C++ values are gone.
Atom SQLConnectionObject::dispatch(std::unique_ptr<SQLCommand> command)
{
    if (!m_synchronous) {
        if (SQLConnectionWorker* running = worker(true)) {
            running->enqueue(std::move(command));
            return 0;
        }
        // The player is going: nothing will run the command, nor hear of it.
        command->detach();
        return 0;
    }
    // Both halves run on the calling thread, and the command is destroyed on return, before the
    // caller throws any error it reported.
    command->execute();
    return command->report();
}

void SQLConnectionObject::open(
    Atom reference, pondrak::String* openMode, bool autoCompact, int32_t pageSize, Atom encryptionKey)
{
    openWith(reference, openMode, pondrak::nullObjectAtom, autoCompact, pageSize, encryptionKey, true);
}

void SQLConnectionObject::openAsync(Atom reference, pondrak::String* openMode, Atom responder, bool autoCompact,
    int32_t pageSize, Atom encryptionKey)
{
    checkResponder(playerCore(), responder);
    openWith(reference, openMode, responder, autoCompact, pageSize, encryptionKey, false);
}

// The key argument: ByteArray storage shared with a worker or another owner (3735) is
// refused, since its bytes could change under the open.
void SQLConnectionObject::openWith(Atom reference, pondrak::String* openMode, Atom responder, bool autoCompact,
    int32_t pageSize, Atom encryptionKey, bool synchronous)
{
    PlayerAvmCore* core = playerCore();
    // m_opening covers the time between an asynchronous request and the moment the worker has a
    // handle, when the connection does not count as connected yet. Without it a second open could
    // be queued behind the first.
    if (get_connected() || m_opening)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLAlreadyOpenError, {});
    pondrak::ByteArrayObject* key = checkKey(encryptionKey, reference, true);
    // Only a File is asked for its read permission here. A reference of any other type passes this
    // point and is refused by pathForReference below.
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
        if (core->isOfType(reference, files->instanceTraits()))
            static_cast<FileObject*>(pondrak::atomPointer(reference))->checkRead();
    }
    // The mode must be one of three words; null or any other text is an ArgumentError. Only
    // "create" lets the engine make a missing file.
    int flags = 0;
    if (openMode && openMode->equalsLatin1("read"))
        flags = SQLITE_OPEN_READONLY;
    else if (openMode && openMode->equalsLatin1("create"))
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else if (openMode && openMode->equalsLatin1("update"))
        flags = SQLITE_OPEN_READWRITE;
    else
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLOpenModeError, {});
    bool readOnly = flags == SQLITE_OPEN_READONLY;
    // The size must be a multiple of 8 from 512 to 32768, and exactly 1024 for a read-only open.
    // So 1028 fails, since 1028 % 8 is 4; 4096 passes with "create" or "update" but is refused
    // with "read".
    if (pageSize % 8 != 0 || pageSize < 512 || pageSize > 32768 || (readOnly && pageSize != 1024))
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLPageSizeError, {});
    if (key && key->isShareable() && key->store().buffer()->refCount() > 1)
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSharedByteArrayRefusedError, {});
    Atom error = 0;
    {
        // The request owns strings and the key copy, so it lives in this inner block, and an error
        // is only carried out of it as an atom.
        storage::SQLOpenRequest request;
        error = pathForReference(reference, request.path, request.existed);
        if (!error) {
            request.flags = flags;
            request.autoCompact = autoCompact;
            request.pageSize = pageSize;
            request.key = keyCopy(key);
            // The mode changes only after every check has passed, and before dispatch, which reads
            // it to choose between queueing and running. A refused open leaves the mode and the
            // other fields as they were.
            m_synchronous = synchronous;
            // Transaction commands counted for an earlier database no longer say anything about
            // the new one.
            m_transactionCommandsAhead = 0;
            m_opening = true;
            m_schemaResults = nullptr;
            // Called for its effect: from here on the shared state exists, whichever way dispatch
            // takes.
            state();
            error = dispatch(std::make_unique<SQLOpenCommand>(*this, responder, std::move(request)));
        }
    }
    throwIfError(core, error);
}

// Returns null when no key is given, otherwise a ByteArray of exactly 16 bytes; any other value
// throws. It must therefore be called before the caller holds C++ values with destructors.
pondrak::ByteArrayObject* SQLConnectionObject::checkKey(Atom key, Atom reference, bool needsFile)
{
    PlayerAvmCore* core = playerCore();
    if (pondrak::isNullOrUndefined(key))
        return nullptr;
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(key));
    if (!bytes)
        core->toplevel()->throwTypeError(pondrak::kCheckTypeFailedError, core->atomToErrorString(key),
            core->internConstantStringLatin1("glimt.utils.ByteArray"));
    if (bytes->get_length() != 16)
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLKeySizeError, {});
    // With needsFile set, a key without a reference is refused, because such a database lives in
    // memory. reencrypt passes false: it has no reference to offer and only wants the key itself
    // checked.
    if (needsFile && pondrak::isNullOrUndefined(reference))
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLConfigurationError, {});
    return bytes;
}

// Gives the path and whether the file existed at the time of the request. It returns its error
// instead of throwing, because both callers hold strings when they call it.
Atom SQLConnectionObject::pathForReference(Atom reference, std::string& path, bool& existed)
{
    PlayerAvmCore* core = playerCore();
    // No reference selects an in-memory database, which never counts as existing; attach therefore
    // treats it as a new one.
    path = ":memory:";
    existed = false;
    if (pondrak::isNullOrUndefined(reference))
        return 0;
    pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
    if (!core->isOfType(reference, files->instanceTraits()))
        return playerError(core, BuiltinClassId::ArgumentError, kSQLReferenceError);
    auto* file = static_cast<FileObject*>(pondrak::atomPointer(reference));
    existed = file->get_exists();
    path = file->path();
    return 0;
}

void SQLConnectionObject::resetStatements()
{
    for (SQLStatementObject* statement : m_statements)
        statement->reset();
}

// The connection is closed for scripts from the request on; the command closes the handle
// after the commands queued before it, rolling an open transaction back. Closing a closed
// connection succeeds.
void SQLConnectionObject::close(Atom responder)
{
    checkResponder(playerCore(), responder);
    // Together with m_closing this settles what scripts see before the command runs: an earlier
    // begin no longer lets a commit pass on the strength of the flag alone.
    m_allowCommitRollback = false;
    m_schemaResults = nullptr;
    // Set only when there is a handle to close. Closing an already closed connection leaves it
    // false, so get_connected keeps answering false.
    m_closing = db() != nullptr;
    Atom error = dispatch(std::make_unique<SQLCloseCommand>(*this, responder));
    throwIfError(playerCore(), error);
}

// The text is captured by value, because the command may run on a worker after the caller's string
// is gone. The name is passed on as a bare pointer; the callers here pass literals, which last.
Atom SQLConnectionObject::runText(const char* name, const std::string& sql, Atom responder, TransactionUse use)
{
    auto work = [sql](sqlite3* db, SQLFailure& failure) {
        failure.code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    };
    return runCommand(std::make_unique<SQLTextCommand>(*this, responder, name, std::move(work)), use);
}

// Records what a queued command will do to the transaction, so that later calls can be checked
// before the worker gets there. m_transactionAhead is the effect of the latest such command,
// m_transactionCommandsAhead the number not yet reported. A synchronous connection needs neither,
// since the engine can be asked directly.
Atom SQLConnectionObject::runCommand(std::unique_ptr<SQLTextCommand> command, TransactionUse use)
{
    if (use == TransactionUse::RefusedInside) {
        // The mark goes with the command, so the rule can be applied again when the command runs.
        // The callers' own check was made at the time of the call.
        command->setRefusedInTransaction();
    } else if (use != TransactionUse::Unchanged && !m_synchronous) {
        command->setChangesTransaction();
        m_transactionAhead = use;
        ++m_transactionCommandsAhead;
    }
    return dispatch(std::move(command));
}

void SQLConnectionObject::transactionCommandReported()
{
    // The count must not fall below zero: openWith sets it back to 0, and a command counted before
    // that may still report afterwards.
    if (m_transactionCommandsAhead > 0)
        --m_transactionCommandsAhead;
}

// Tells whether a transaction will be open once the queued commands have run. After begin and
// commit are queued together the count is 2 and the latest effect is Ends, so the answer is no,
// and another begin may be queued. With the count at 0 the state recorded by the worker decides.
bool SQLConnectionObject::transactionOpen()
{
    if (m_synchronous || !db())
        return get_inTransaction();
    if (m_transactionCommandsAhead > 0)
        return m_transactionAhead == TransactionUse::Opens;
    return m_state->transactionOpen.load();
}

void SQLConnectionObject::begin(pondrak::String* option, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    // The engine refuses a begin inside a transaction, so with one open nothing is sent and only
    // the permission to commit or roll back is set.
    if (!transactionOpen()) {
        const char* lock = "";
        // An unknown word leaves lock empty, which the check below tells apart from a null or
        // empty option. "exclusive" gives "begin exclusive;", and null gives "begin ;", which the
        // engine takes as a deferred begin.
        for (const char* type : { "deferred", "exclusive", "immediate" }) {
            if (option && option->equalsLatin1(type))
                lock = type;
        }
        if (option && option->length() && !*lock)
            playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLLockTypeError, {});
        // Set before the command runs, so that a commit requested right after an asynchronous
        // begin passes checkTransactionActive.
        m_allowCommitRollback = true;
        Atom error = 0;
        {
            std::string text = std::string("begin ") + lock + ";";
            error = runText("BEGIN", text, responder, TransactionUse::Opens);
        }
        throwIfError(playerCore(), error);
        return;
    }
    m_allowCommitRollback = true;
}

void SQLConnectionObject::commit(Atom responder)
{
    checkResponder(playerCore(), responder);
    endTransaction("COMMIT", "commit;", responder);
}

void SQLConnectionObject::rollback(Atom responder)
{
    checkResponder(playerCore(), responder);
    endTransaction("ROLLBACK", "rollback;", responder);
}

// Commit and rollback pass when this object began the transaction or the engine has one open.
void SQLConnectionObject::endTransaction(const char* name, const char* sql, Atom responder)
{
    checkConnected();
    checkTransactionActive();
    // Cleared at the request, so a second commit does not pass on the flag of the begin that this
    // one answers. On a worker connection the queued command also makes transactionOpen answer no.
    m_allowCommitRollback = false;
    Atom error = 0;
    {
        std::string text = sql;
        error = runText(name, text, responder, TransactionUse::Ends);
    }
    throwIfError(playerCore(), error);
}

// Also true while a close is under way, so openWith refuses a new open until that has finished. A
// caller that goes on to use the engine must still test db(), which can be null by then.
bool SQLConnectionObject::get_connected()
{
    return db() != nullptr || m_closing;
}

// A deferred begin or a savepoint opens the transaction before any database is read: the
// connection has left autocommit, and a second begin would fail. A connection with a worker
// answers with the state the worker recorded after its last command.
bool SQLConnectionObject::get_inTransaction()
{
    sqlite3* handle = db();
    if (!handle)
        return false;
    return m_synchronous ? storage::isInTransaction(handle) : m_state->transactionOpen.load();
}

double SQLConnectionObject::get_lastInsertRowID()
{
    sqlite3* handle = db();
    // The engine's row id is a 64-bit integer, while scripts get a double: ids are exact up to 2
    // to the power 53. Without an open database the answer is 0.
    return handle ? double(sqlite3_last_insert_rowid(handle)) : 0;
}

double SQLConnectionObject::get_totalChanges()
{
    sqlite3* handle = db();
    return handle ? double(sqlite3_total_changes(handle)) : 0;
}

void SQLConnectionObject::checkNotInTransaction()
{
    if (transactionOpen())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLInTransactionError, {});
}

// The flag covers a begin or savepoint made through this object; transactionOpen covers a
// transaction started by a statement's own text, such as an executed "begin".
void SQLConnectionObject::checkTransactionActive()
{
    if (!m_allowCommitRollback && !transactionOpen())
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoTransactionError, {});
}

// Attach and detach need a name, so null and empty are refused here along with a NUL.
void SQLConnectionObject::checkDatabaseName(pondrak::String* name)
{
    if (!name || name->length() == 0 || holdsNul(name))
        playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
}

int32_t SQLConnectionObject::pragma(const char* name)
{
    sqlite3* handle = db();
    if (!handle)
        return 0;
    char text[48];
    std::snprintf(text, sizeof text, "PRAGMA %s", name);
    return storage::pragmaValue(handle, text);
}

bool SQLConnectionObject::get_autoCompact()
{
    // The engine answers 0 for none, 1 for full and 2 for incremental vacuuming, and only full
    // counts as automatic. A closed connection gives 0 and so false.
    return pragma("auto_vacuum") == 1;
}

uint32_t SQLConnectionObject::get_pageSize()
{
    return uint32_t(pragma("page_size"));
}

uint32_t SQLConnectionObject::get_cacheSize()
{
    return uint32_t(pragma("cache_size"));
}

// The engine reads the size as a signed count of pages; the value is passed as scripts gave it.
void SQLConnectionObject::set_cacheSize(uint32_t value)
{
    checkConnected();
    checkNotInTransaction();
    char text[48];
    // The cast keeps the bits: 4294965296 from a script is written as -2000. The longest text is
    // 20 characters and an 11-character number, which fits the buffer.
    std::snprintf(text, sizeof text, "PRAGMA cache_size = %d", int32_t(value));
    if (sqlite3* handle = db())
        sqlite3_exec(handle, text, nullptr, nullptr, nullptr);
}

pondrak::String* SQLConnectionObject::get_columnNameStyle()
{
    static const char* const styles[] = { "default", "short", "long" };
    // The chosen style is kept as an index into this table, but a connection that is not open
    // answers "default" whatever the index.
    return playerCore()->internStringLatin1(get_connected() ? styles[m_columnNameStyle] : "default");
}

// "short" and "long" choose the engine's column naming; any other text the default. The
// statements compile afresh, so their rows take the new names.
void SQLConnectionObject::set_columnNameStyle(pondrak::String* value)
{
    checkConnected();
    if (!value)
        playerCore()->toplevel()->throwNullArgumentError("columnNameStyle");
    m_columnNameStyle = value->equalsLatin1("short") ? 1 : value->equalsLatin1("long") ? 2 : 0;
    static const char* const pragmas[][2] = {
        { "PRAGMA short_column_names = 0", "PRAGMA full_column_names = 0" },
        { "PRAGMA short_column_names = 1", "PRAGMA full_column_names = 0" },
        { "PRAGMA short_column_names = 0", "PRAGMA full_column_names = 1" },
    };
    sqlite3* handle = db();
    for (const char* text : pragmas[m_columnNameStyle]) {
        if (!handle || sqlite3_exec(handle, text, nullptr, nullptr, nullptr) != SQLITE_OK)
            playerCore()->toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    }
    for (SQLStatementObject* statement : m_statements)
        statement->discardPrepared();
}

// A failed re-key keeps the old key and reports no details: the engine's texts could only
// speak of the keys.
void SQLConnectionObject::reencrypt(Atom newEncryptionKey, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    checkNotInTransaction();
    pondrak::ByteArrayObject* key = checkKey(newEncryptionKey, pondrak::nullObjectAtom, false);
    // checkKey takes a missing key as no key, which suits open and attach. Here there must be a
    // new key, so null is an error of its own.
    if (!key)
        playerCore()->toplevel()->throwArgumentError(pondrak::kNullParameterError, "newEncryptionKey");
    Atom error = 0;
    {
        // The work owns its key copy, so the script may overwrite the ByteArray as soon as the
        // call returns.
        auto work = [key = keyCopy(key)](sqlite3* db, SQLFailure& failure) {
            failure.code = sqlite3_rekey(db, key->data(), storage::SQLKey::kSize);
        };
        auto command = std::make_unique<SQLTextCommand>(*this, responder, "REENCRYPT", std::move(work));
        command->setWantDetails(false);
        error = runCommand(std::move(command), TransactionUse::RefusedInside);
    }
    throwIfError(playerCore(), error);
}

// The name of a savepoint: the given name, or one of the connection's own ("$qor_sp$" and a
// number, the most recent taken back first). An empty name or one holding a NUL is refused
// with 3141.
Atom SQLConnectionObject::savepointName(pondrak::String* given, bool generate, std::string& name)
{
    // Names made here count the ones still listed: two unnamed savepoints become "$qor_sp$0" and
    // "$qor_sp$1". Taking one back gives "$qor_sp$1", and the next one set gets that name again.
    // Names given by the script are never listed, so they do not disturb the count.
    if (!given) {
        if (generate) {
            name = "$qor_sp$" + std::to_string(m_savepoints.size());
            m_savepoints.push_back(name);
        } else if (!m_savepoints.empty()) {
            name = m_savepoints.back();
            m_savepoints.pop_back();
        }
        return 0;
    }
    // Returned and not thrown, because the callers hold the savepoint string at this point.
    if (given->length() == 0 || holdsNul(given))
        return playerError(playerCore(), BuiltinClassId::ArgumentError, kSQLConfigurationError);
    name = utf8Text(given);
    return 0;
}

void SQLConnectionObject::setSavepoint(pondrak::String* name, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    Atom error = 0;
    {
        std::string savepoint;
        error = savepointName(name, true, savepoint);
        if (!error) {
            m_allowCommitRollback = true;
            std::string text = "savepoint " + storage::quotedSQLName(savepoint) + ";";
            // The use is Opens because a savepoint set outside a transaction starts one. The flag
            // above is set for the same reason: commit and rollback must then be allowed without a
            // begin.
            error = runText("SET_SAVEPOINT", text, responder, TransactionUse::Opens);
        }
    }
    throwIfError(playerCore(), error);
}

void SQLConnectionObject::releaseSavepoint(pondrak::String* name, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    checkTransactionActive();
    Atom error = 0;
    {
        std::string savepoint;
        error = savepointName(name, false, savepoint);
        std::string text = "release savepoint " + storage::quotedSQLName(savepoint) + ";";
        // Releasing the outermost savepoint commits when that savepoint started the transaction,
        // while releasing an inner one leaves the transaction open. Which it is cannot be told
        // here, hence MayEnd; until the command has reported, transactionOpen answers no.
        if (!error)
            error = runText("RELEASE_SAVEPOINT", text, responder, TransactionUse::MayEnd);
    }
    throwIfError(playerCore(), error);
}

void SQLConnectionObject::rollbackToSavepoint(pondrak::String* name, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    checkTransactionActive();
    Atom error = 0;
    {
        std::string savepoint;
        error = savepointName(name, false, savepoint);
        std::string text = "rollback to " + storage::quotedSQLName(savepoint) + ";";
        // No use is given: going back to a savepoint undoes the later changes but leaves the
        // transaction open, so there is nothing to foresee.
        if (!error)
            error = runText("ROLLBACK_TO_SAVEPOINT", text, responder);
    }
    throwIfError(playerCore(), error);
}

// The database name and the file are bound, so no name reaches the statement's text; without
// a key of its own the attached database is not encrypted.
void SQLConnectionObject::attach(pondrak::String* name, Atom reference, Atom responder, Atom encryptionKey)
{
    checkResponder(playerCore(), responder);
    PlayerAvmCore* core = playerCore();
    // All checks that throw come before the strings below are made, and the name is checked before
    // the connection, which decides the error when both are wrong.
    checkDatabaseName(name);
    checkConnected();
    checkNotInTransaction();
    pondrak::ByteArrayObject* key = checkKey(encryptionKey, reference, true);
    if (!pondrak::isNullOrUndefined(reference)) {
        pondrak::ClassClosure* files = core->events().apiClass(api::display::ApiClass::File);
        if (core->isOfType(reference, files->instanceTraits()))
            static_cast<FileObject*>(pondrak::atomPointer(reference))->checkRead();
    }
    Atom error = 0;
    {
        std::string path;
        bool existed = false;
        error = pathForReference(reference, path, existed);
        if (!error) {
            // Everything is captured by value, as the work may run on a worker thread and must not
            // touch script objects there. That is also why existed is found out beforehand.
            auto work = [path, existed, database = utf8Text(name), key = keyCopy(key)](sqlite3* db, SQLFailure& failure) {
                // A key given for an existing file that is not encrypted is refused before the
                // engine sees the file. Since runBound is not reached, the code and the details
                // are filled in here. For a new file the key is what it will be encrypted with.
                if (key && existed && storage::isPlainSQLFile(path)) {
                    failure.code = SQLITE_CANTOPEN;
                    failure.detailId = 1011;
                    failure.details = "An encryption key cannot be specified when the database is not encrypted.";
                    return;
                }
                // A null key makes runBound bind an empty blob in the third slot, which leaves the
                // attached database unencrypted.
                runBound(db, failure, "attach ? as ? key ?;", { path, database }, key.get());
                if (failure.code != SQLITE_OK) {
                    // The engine's general error is reported as a database that cannot be opened;
                    // more specific codes stay as they are.
                    if (failure.code == SQLITE_ERROR)
                        failure.code = SQLITE_CANTOPEN;
                    // The file, by its name only: a full path would tell where the application
                    // lives.
                    if (failure.detailId == 2201) {
                        // The name is what follows the last '/' or ':', so "/data/app/notes.db"
                        // gives "notes.db". A path with neither is used whole.
                        size_t slash = path.find_last_of("/:");
                        std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
                        failure.details += ": '" + file + "'";
                        failure.arguments = { file };
                    }
                    return;
                }
                if (!existed) {
                    std::string pragma = "PRAGMA " + storage::quotedSQLName(database) + ".user_version = 3300101";
                    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
                }
            };
            auto command = std::make_unique<SQLTextCommand>(*this, responder, "ATTACH", std::move(work));
            // The work has already filled in the details itself, here and through runBound.
            command->setWantDetails(false);
            error = runCommand(std::move(command), TransactionUse::RefusedInside);
        }
    }
    throwIfError(core, error);
}

void SQLConnectionObject::detach(pondrak::String* name, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkDatabaseName(name);
    checkConnected();
    checkNotInTransaction();
    Atom error = 0;
    {
        // The name is bound as a parameter and not written into the text, so it needs no quoting.
        auto work = [database = utf8Text(name)](sqlite3* db, SQLFailure& failure) {
            runBound(db, failure, "detach ?;", { database });
        };
        auto command = std::make_unique<SQLTextCommand>(*this, responder, "DETACH", std::move(work));
        command->setWantDetails(false);
        error = runCommand(std::move(command), TransactionUse::RefusedInside);
    }
    throwIfError(playerCore(), error);
}

// A resource name is one identifier (a database, table or index), quoted.
void SQLConnectionObject::analyze(pondrak::String* resourceName, Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    // Null is fine here and means everything that is attached. A given name goes into the
    // statement's text, hence the test for a NUL. Unlike compact, this may run inside a
    // transaction.
    if (holdsNul(resourceName))
        playerCore()->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
    Atom error = 0;
    {
        std::string text = resourceName ? "analyze " + storage::quotedSQLName(utf8Text(resourceName)) + ";" : "analyze;";
        error = runText("ANALYZE", text, responder);
    }
    throwIfError(playerCore(), error);
}

void SQLConnectionObject::deanalyze(Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    checkNotInTransaction();
    Atom error = 0;
    {
        // The table holds the statistics that analyze gathers for the query planner. Its rows are
        // removed and the table itself stays.
        std::string text = "delete from sqlite_stat1;";
        error = runText("DEANALYZE", text, responder, TransactionUse::RefusedInside);
    }
    throwIfError(playerCore(), error);
}

// A failed compaction carries no engine details.
void SQLConnectionObject::compact(Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    // The engine cannot vacuum inside a transaction. This check answers at the call; RefusedInside
    // below carries the rule to the moment the command runs.
    checkNotInTransaction();
    Atom error = 0;
    {
        auto work = [](sqlite3* db, SQLFailure& failure) { failure.code = sqlite3_exec(db, "vacuum;", nullptr, nullptr, nullptr); };
        auto command = std::make_unique<SQLTextCommand>(*this, responder, "COMPACT", std::move(work));
        command->setWantDetails(false);
        error = runCommand(std::move(command), TransactionUse::RefusedInside);
    }
    throwIfError(playerCore(), error);
}

// A statement running on the worker stops at the engine's interrupt; the worker then resets
// the statements, rolls an open transaction back and reports "cancel". A cancel while one is
// pending is absorbed. On a connection that works at once there is never a statement running:
// the statements are reset and an open transaction is rolled back, reported as "rollback".
void SQLConnectionObject::cancel(Atom responder)
{
    checkResponder(playerCore(), responder);
    checkConnected();
    // Comes first and from this thread: the engine allows an interrupt from another thread than
    // the one running the statement, and it makes a long statement return early.
    if (sqlite3* handle = db())
        sqlite3_interrupt(handle);
    // No worker is started just to cancel: without one nothing is queued or running. A synchronous
    // connection gets null as well and goes on below.
    if (SQLConnectionWorker* running = worker(false)) {
        for (SQLStatementObject* statement : m_statements)
            statement->cancel();
        // An accepted cancel will roll the transaction back, so it is counted like a queued
        // command that ends one. One absorbed by a pending cancel is not counted, or the count
        // would stay too high after the single report.
        if (running->requestCancel(*this, responder)) {
            m_transactionAhead = TransactionUse::Ends;
            ++m_transactionCommandsAhead;
        }
        return;
    }
    // Reset before the rollback, so no statement is still in the middle of its rows when the
    // transaction ends.
    resetStatements();
    if (get_inTransaction())
        rollback(responder);
}

// The kind of object a schema class selects: "table", "view", "index", "trigger", or none
// for null; ArgumentError 3111 for any other class.
void SQLConnectionObject::loadSchema(pondrak::ClassClosure* type, pondrak::String* name, pondrak::String* database,
    bool includeColumnSchema, Atom responder)
{
    checkResponder(playerCore(), responder);
    PlayerAvmCore* core = playerCore();
    checkConnected();
    const char* word = nullptr;
    if (type) {
        static const std::pair<api::display::ApiClass, const char*> kinds[] = {
            { api::display::ApiClass::SQLIndexSchema, "index" },
            { api::display::ApiClass::SQLTableSchema, "table" },
            { api::display::ApiClass::SQLTriggerSchema, "trigger" },
            { api::display::ApiClass::SQLViewSchema, "view" },
        };
        // The class itself is compared, so a subclass of a schema class is refused like any other.
        // A null type skips the test and leaves the kind open.
        for (const auto& kind : kinds) {
            if (type == core->events().apiClass(kind.first))
                word = kind.second;
        }
        if (!word)
            core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLSchemaTypeError, {});
    }
    if (holdsNul(name) || holdsNul(database))
        core->throwFormattedError(BuiltinClassId::ArgumentError, kSQLNameInvalidError, {});
    Atom error = 0;
    {
        // A null pointer means no restriction on the kind or name, which an empty string could not
        // express. These strings go with this block while the command may run later, so its
        // constructor must copy what the pointers lead to. Without a database name "main" is
        // searched.
        std::string typeText = word ? word : "";
        std::string nameText = utf8Text(name);
        error = dispatch(std::make_unique<SQLSchemaCommand>(*this, responder, word ? &typeText : nullptr,
            name ? &nameText : nullptr, database ? utf8Text(database) : std::string("main"), includeColumnSchema));
    }
    throwIfError(core, error);
}

// Turns schema records into script objects and adds them to the result being built. It can be
// called several times for one request: the result is made by the first call and grows until
// takeSchemaResult takes it away.
void SQLConnectionObject::appendSchemaObjects(
    const std::vector<storage::SQLSchemaRecord>& records, const std::string& database, bool includeColumns)
{
    PlayerAvmCore* core = playerCore();
    api::display::EventSystem& events = core->events();
    pondrak::Toplevel* toplevel = core->toplevel();
    if (!m_currentSchemaResult) {
        Atom none[1] = { pondrak::nullObjectAtom };
        m_currentSchemaResult
            = api::display::objectOfAtom(events.apiClass(api::display::ApiClass::SQLSchemaResult)->construct(0, none));
    }
    pondrak::ScriptObject* result = m_currentSchemaResult;
    // The four lists are read from the new result's public properties, so constructing an
    // SQLSchemaResult without arguments must already have made them arrays.
    auto list = [&](const char* property) {
        return static_cast<pondrak::ArrayObject*>(
            api::display::objectOfAtom(toplevel->getPublicProperty(result->toAtom(), core->internStringLatin1(property))));
    };
    pondrak::ArrayObject* tables = list("tables");
    pondrak::ArrayObject* views = list("views");
    pondrak::ArrayObject* indices = list("indices");
    pondrak::ArrayObject* triggers = list("triggers");
    auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
    Atom databaseName = pondrak::playerlib::utf8(core, database)->toAtom();
    for (const storage::SQLSchemaRecord& record : records) {
        // After the receiver come the database, the name, the SQL (null when the record has none)
        // and the table. An index or trigger uses the slots as they are; a table or view has the
        // last one replaced by its columns below.
        Atom argv[5] = { pondrak::nullObjectAtom, databaseName, pondrak::playerlib::utf8(core, record.name)->toAtom(),
            record.hasSQL ? pondrak::playerlib::utf8(core, record.sql)->toAtom() : pondrak::nullObjectAtom,
            pondrak::playerlib::utf8(core, record.table)->toAtom() };
        if (record.type == "table" || record.type == "view") {
            bool isView = record.type == "view";
            if (includeColumns) {
                // A fresh array for each table or view. When columns were asked for but the record
                // has none, the script gets an empty array; when they were not asked for, it gets
                // null.
                pondrak::ArrayObject* columns = arrays->newArray();
                for (const storage::SQLSchemaColumn& column : record.columns) {
                    Atom args[7] = { pondrak::nullObjectAtom, pondrak::playerlib::utf8(core, column.name)->toAtom(),
                        column.primaryKey ? pondrak::trueAtom : pondrak::falseAtom,
                        column.allowNull ? pondrak::trueAtom : pondrak::falseAtom,
                        column.autoIncrement ? pondrak::trueAtom : pondrak::falseAtom,
                        column.hasDataType ? pondrak::playerlib::utf8(core, column.dataType)->toAtom() : pondrak::nullObjectAtom,
                        core->internStringLatin1(column.noCase ? "noCase" : "binary")->toAtom() };
                    // Setting the element at the current length appends it; the lists below grow
                    // the same way.
                    columns->setUintProperty(
                        columns->get_length(), events.apiClass(api::display::ApiClass::SQLColumnSchema)->construct(6, args));
                }
                argv[4] = columns->toAtom();
            } else {
                argv[4] = pondrak::nullObjectAtom;
            }
            Atom made = events.apiClass(isView ? api::display::ApiClass::SQLViewSchema : api::display::ApiClass::SQLTableSchema)
                            ->construct(4, argv);
            pondrak::ArrayObject* target = isView ? views : tables;
            target->setUintProperty(target->get_length(), made);
        } else if (record.type == "index" || record.type == "trigger") {
            bool isIndex = record.type == "index";
            Atom made = events.apiClass(isIndex ? api::display::ApiClass::SQLIndexSchema : api::display::ApiClass::SQLTriggerSchema)
                            ->construct(4, argv);
            pondrak::ArrayObject* target = isIndex ? indices : triggers;
            target->setUintProperty(target->get_length(), made);
        }
    }
}

// Hands the finished result over and forgets it, so the next batch of records starts a new one.
pondrak::ScriptObject* SQLConnectionObject::takeSchemaResult()
{
    pondrak::ScriptObject* result = m_currentSchemaResult;
    m_currentSchemaResult = nullptr;
    return result;
}

// Holds results until a script fetches them with getSchemaResult. The array is made on first need,
// and dropped by openWith and close, so results of one database are not found after another is
// opened.
void SQLConnectionObject::queueSchemaResult(pondrak::ScriptObject* result)
{
    if (!m_schemaResults) {
        auto* arrays = static_cast<pondrak::ArrayClass*>(playerCore()->toplevel()->builtinClass(BuiltinClassId::Array));
        m_schemaResults = arrays->newArray();
    }
    m_schemaResults->setUintProperty(m_schemaResults->get_length(), result->toAtom());
}

pondrak::ScriptObject* SQLConnectionObject::getSchemaResult()
{
    if (!m_schemaResults || m_schemaResults->get_length() == 0)
        return nullptr;
    // pop takes the last element, so when several results wait, the newest is returned first. With
    // none waiting the answer is null.
    return pondrak::objectOf(m_schemaResults->pop());
}

void SQLConnectionObject::registerUpdateNotification()
{
    ++m_updateNotificationCount;
}

void SQLConnectionObject::unregisterUpdateNotification()
{
    // An unregister without a matching register is ignored, so the count cannot go negative and
    // swallow a later registration.
    if (m_updateNotificationCount > 0)
        --m_updateNotificationCount;
}

void SQLConnectionObject::attach(SQLStatementObject* statement)
{
    // A statement is listed once however often it is attached. The list holds bare pointers, so
    // every statement has to be taken out by detach before it is destroyed. The state keeps its
    // own list, of the statements' states.
    if (std::find(m_statements.begin(), m_statements.end(), statement) == m_statements.end())
        m_statements.push_back(statement);
    state()->addStatement(statement->state());
}

void SQLConnectionObject::detach(SQLStatementObject* statement)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
    // A connection that never made a state has nothing to remove from, and none is made for the
    // purpose.
    if (m_state)
        m_state->removeStatement(statement->state().get());
}

// --- SQLStatement

pondrak::ClassClosure* SQLStatementClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SQLStatementClass, SQLStatementObject>(cvtable);
}

// A command that runs the statement holds it, so none runs when it goes.
SQLStatementObject::~SQLStatementObject()
{
    // Takes this statement out of the connection's list of bare pointers, which resetStatements,
    // cancel and others walk.
    if (m_connection)
        m_connection->detach(this);
}

PlayerAvmCore* SQLStatementObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

// Objects handed to scripts are made from the classes of the code now running. When no script is
// running, as when a result is reported later, the player's own classes serve.
pondrak::Toplevel* SQLStatementObject::scriptToplevel() const
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core());
    return running ? running : playerCore()->toplevel();
}

const std::shared_ptr<storage::SQLStatementState>& SQLStatementObject::state()
{
    if (!m_state)
        m_state = std::make_shared<storage::SQLStatementState>();
    return m_state;
}

void SQLStatementObject::reset()
{
    if (m_state)
        m_state->reset();
}

pondrak::String* SQLStatementObject::get_text()
{
    return m_text ? m_text.get() : playerCore()->internStringLatin1("");
}

// Carriage returns become line feeds; a text changed after it was compiled is compiled
// again, with a final semicolon when it lacks one.
void SQLStatementObject::set_text(pondrak::String* value)
{
    PlayerAvmCore* core = playerCore();
    // Setting the same text again does nothing: it keeps the compiled statement and is allowed
    // even during execution. The comparison is with the stored text, after its carriage returns
    // were replaced.
    if (value && value->equals(get_text()))
        return;
    if (get_executing())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLTextWhileExecutingError, {});
    discardPrepared();
    if (!value)
        core->throwError(1009);
    std::string text = utf8Text(value);
    // Each carriage return is replaced by itself, so a "\r\n" pair becomes two line feeds and the
    // length does not change.
    std::replace(text.begin(), text.end(), '\r', '\n');
    m_text = pondrak::playerlib::utf8(core, text);
}

Atom SQLStatementObject::get_parameters()
{
    if (!m_parameters)
        clearParameters();
    return m_parameters->toAtom();
}

void SQLStatementObject::clearParameters()
{
    m_parameters = scriptToplevel()->objectClass()->newInstance();
}

SQLConnectionObject* SQLStatementObject::get_sqlConnection()
{
    return m_connection;
}

void SQLStatementObject::set_sqlConnection(SQLConnectionObject* value)
{
    // Setting the same connection again must not go through the detach and reset below, which
    // would drop rows not read yet.
    if (value == m_connection)
        return;
    if (m_connection)
        m_connection->detach(this);
    // An execution that has been requested but not reported still uses the compiled statement, so
    // the reset is left out then.
    if (!m_executing)
        reset();
    m_connection = value;
    m_connectionHold = value;
    if (value)
        value->attach(this);
}

pondrak::ClassClosure* SQLStatementObject::get_itemClass()
{
    return m_itemClass ? m_itemClass.get() : scriptToplevel()->objectClass();
}

void SQLStatementObject::set_itemClass(pondrak::ClassClosure* value)
{
    m_itemClass = value;
}

// True from the request until its command has reported, and after that for as long as the engine
// still has rows. That second part lets next fetch more, and makes execute refuse a new run until
// the rows are read or cancelled.
bool SQLStatementObject::get_executing()
{
    return m_executing || (m_state && !m_state->complete.load());
}

void SQLStatementObject::execute(int32_t prefetch, Atom responder)
{
    checkResponder(playerCore(), responder);
    PlayerAvmCore* core = playerCore();
    if (get_executing())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLExecutingError, {});
    if (get_text()->length() == 0)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoTextError, {});
    if (!m_connection)
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, kSQLNoConnectionError, {});
    m_connection->checkConnected();
    Atom error = 0;
    {
        std::string text = utf8Text(get_text());
        bool discard = m_discardPrepared;
        // A changed text is completed once, before it is compiled: "select 1" becomes "select 1;",
        // while a text already complete stays as it is. The result is stored, so get_text shows
        // the added semicolon too.
        if (discard) {
            if (!sqlite3_complete(text.c_str()))
                text += ";";
            m_text = pondrak::playerlib::utf8(core, text);
            m_discardPrepared = false;
        }
        // The values are copied now, so the script may change or clear its parameters while the
        // command waits for the worker.
        std::vector<storage::SQLParameter> parameters = captureParameters();
        m_executing = true;
        // Rows collected for an earlier result must not turn up in this one.
        m_data = nullptr;
        error = m_connection->dispatch(std::make_unique<SQLExecuteCommand>(
            *this, responder, true, std::move(text), std::move(parameters), discard, prefetch));
    }
    throwIfError(core, error);
}

void SQLStatementObject::next(int32_t prefetch, Atom responder)
{
    checkResponder(playerCore(), responder);
    PlayerAvmCore* core = playerCore();
    if (!get_executing())
        core->throwFormattedError(
            BuiltinClassId::IllegalOperationError, kSQLResultCompleteError, { core->internStringLatin1("SQLStatement.next") });
    if (!m_connection)
        return;
    // Set again because executionFinished cleared it after the batch before. The command carries
    // no text or parameters, since it goes on with the statement already running.
    m_executing = true;
    Atom error = m_connection->dispatch(std::make_unique<SQLExecuteCommand>(
        *this, responder, false, std::string(), std::vector<storage::SQLParameter>(), false, prefetch));
    throwIfError(core, error);
}

// Rows not read yet are dropped. A statement whose execution is queued or running on a worker
// is marked, and that execution ends as aborted.
void SQLStatementObject::cancel()
{
    if (!m_state)
        return;
    // Asked to stop first: the reset below waits for an execution that holds the statement,
    // and the execution sees the request between rows or engine instructions.
    if (m_executing)
        m_state->cancelRequested = true;
    m_state->reset();
    // Marked after the reset as well, whatever value the reset leaves, so an execution still
    // waiting in the queue finds the request when its turn comes.
    if (m_executing || !m_state->complete.load())
        m_state->cancelRequested = true;
}

// Clearing the request matters as much as clearing the flag: a mark left over from one cancel
// would abort the next execution.
void SQLStatementObject::executionFinished()
{
    m_executing = false;
    if (m_state)
        m_state->cancelRequested = false;
}

// Captured in enumeration order: a string key names a parameter, an integer key gives its
// position. A Date gives its local calendar components, a Boolean 0 or 1, a Number an integer
// when it is one, XML its markup, any other object (a ByteArray too) its serialized bytes, so
// that reading it back gives an equal object.
std::vector<storage::SQLParameter> SQLStatementObject::captureParameters()
{
    PlayerAvmCore* core = playerCore();
    // Called for its effect: it makes the parameters object if the script never touched it.
    get_parameters();
    pondrak::ScriptObject* parameters = m_parameters;
    std::vector<storage::SQLParameter> captured;
    pondrak::ClassClosure* dates = scriptToplevel()->builtinClass(BuiltinClassId::Date);
    using Kind = storage::SQLParameter::Kind;
    // Indexes start above 0, and 0 marks the end of the enumeration.
    for (int32_t i = parameters->nextNameIndex(0); i > 0; i = parameters->nextNameIndex(i)) {
        Atom name = parameters->nextName(i);
        Atom value = parameters->nextValue(i);
        storage::SQLParameter parameter;
        if (pondrak::atomKind(name) == pondrak::kIntptrType)
            parameter.index = int32_t(pondrak::atomGetIntptr(name));
        else
            parameter.name = utf8Text(core->atomToString(name));
        // Dates are tested first, because a Date is an object too and would otherwise reach the
        // last branch and be serialized.
        if (core->isOfType(value, dates->instanceTraits())) {
            parameter.kind = Kind::Date;
            double time = static_cast<pondrak::DateObject*>(pondrak::atomPointer(value))->time();
            // A time value that is not finite or out of the range of dates gives components that
            // arrive as 0 (the month as 1).
            if (!std::isfinite(time) || std::fabs(time) > 8.64e15) {
                parameter.date[1] = 1;
            } else {
                // The fraction of a millisecond is dropped before the local components are taken.
                // getMonth counts from 0, so 1 is added: 1 March 2021 is stored as 2021, 3, 1.
                auto* dateClass = static_cast<pondrak::DateClass*>(dates);
                pondrak::DateObject* local = dateClass->newDate(std::trunc(time));
                auto part = [](double v) { return pondrak::AvmCore::doubleToInt32(v); };
                int32_t parts[7] = { part(local->getFullYear()), part(local->getMonth()) + 1, part(local->getDate()),
                    part(local->getHours()), part(local->getMinutes()), part(local->getSeconds()),
                    part(local->getMilliseconds()) };
                std::copy(parts, parts + 7, parameter.date);
            }
        } else if (pondrak::atomKind(value) == pondrak::kBooleanType) {
            parameter.kind = Kind::Boolean;
            parameter.integer = value == pondrak::trueAtom ? 1 : 0;
        } else if (pondrak::atomKind(value) == pondrak::kIntptrType || pondrak::atomKind(value) == pondrak::kDoubleType) {
            double number = core->atomToNumber(value);
            // Converted to 32 bits and back, the number must be unchanged to count as an integer:
            // 5.0 becomes the integer 5. 2.5, 3000000000, which does not fit 32 bits, and NaN all
            // differ and stay doubles.
            int32_t whole = pondrak::AvmCore::doubleToInt32(number);
            if (double(whole) == number) {
                parameter.kind = Kind::Integer;
                parameter.integer = whole;
            } else {
                parameter.kind = Kind::Double;
                parameter.number = number;
            }
        } else if (pondrak::isNullOrUndefined(value)) {
            parameter.kind = Kind::Null;
        } else if (pondrak::atomKind(value) == pondrak::kStringType) {
            parameter.kind = Kind::Text;
            parameter.bytes = utf8Text(core->atomToString(value));
        } else if (auto* xml = dynamic_cast<pondrak::XMLObject*>(api::display::objectOfAtom(value))) {
            parameter.kind = Kind::Text;
            parameter.bytes = utf8Text(xml->toXMLString());
        } else if (auto* list = dynamic_cast<pondrak::XMLListObject*>(api::display::objectOfAtom(value))) {
            parameter.kind = Kind::Text;
            parameter.bytes = utf8Text(list->toXMLString());
        } else if (pondrak::atomKind(value) == pondrak::kObjectType) {
            Atom none[1] = { pondrak::nullObjectAtom };
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(
                scriptToplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none)));
            // The counterpart of the blob branch in columnValue, which reads the bytes back with
            // readObject. The two must keep using the same format, or stored objects cannot be
            // read.
            bytes->writeObject(value);
            parameter.kind = Kind::Blob;
            parameter.bytes.assign(reinterpret_cast<const char*>(bytes->store().data()), bytes->store().length());
        } else {
            // Values of other kinds are not captured at all, so nothing is bound for their names.
            continue;
        }
        captured.push_back(std::move(parameter));
    }
    return captured;
}

// One value of a row: straight from the engine, or copied.
struct SQLStatementObject::Cell {
    // One of the engine's type codes, which decides what else is filled: the number for integers
    // and floats, the bytes and length for text and blobs, nothing for null.
    int type;
    // Integers are carried as doubles too, so values beyond 2 to the power 53 may lose their last
    // digits.
    double number;
    // Borrowed, never freed here. For a live row it points into the engine's memory, valid only
    // until the statement moves on, so a cell must be turned into a value at once.
    const uint8_t* bytes;
    int length;
};

// Markup in a column of the XML kinds; the text itself when it is not well formed.
Atom SQLStatementObject::markupValue(pondrak::String* text, BuiltinClassId kind)
{
    // Starts as the plain text and is replaced only when construct returns, so after a throw it
    // still holds the text.
    Atom value = text->toAtom();
    pondrak::ExceptionFrame frame;
    frame.beginTry(core(), pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom argv[2] = { pondrak::nullObjectAtom, text->toAtom() };
        value = scriptToplevel()->builtinClass(kind)->construct(1, argv);
        frame.endTry();
    } else {
        frame.beginCatch();
    }
    return value;
}

// Makes the script value for a cell. The type the engine stored is looked at first, then the
// letter for the column's declared kind; a combination with no rule of its own gives the stored
// value unchanged.
Atom SQLStatementObject::columnValue(const Cell& cell, int affinity)
{
    PlayerAvmCore* core = playerCore();
    switch (cell.type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        double number = cell.number;
        if (affinity == 'a')
            return core->doubleToString(number)->toAtom();
        // Any number but 0 is true, which reads back the 0 or 1 that captureParameters gives for a
        // Boolean.
        if (affinity == 'g')
            return number != 0 ? pondrak::trueAtom : pondrak::falseAtom;
        if (affinity == 'f') {
            // The day number split into calendar components, read as local time.
            double c[7];
            // The months come counted from 1, while the Date constructor counts from 0, hence the
            // 1 taken off below.
            sqlite3_day_to_components(number, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]);
            Atom argv[8] = { pondrak::nullObjectAtom, core->doubleToAtom(c[0]), core->doubleToAtom(c[1] - 1),
                core->doubleToAtom(c[2]), core->doubleToAtom(c[3]), core->doubleToAtom(c[4]), core->doubleToAtom(c[5]),
                core->doubleToAtom(c[6]) };
            return scriptToplevel()->builtinClass(BuiltinClassId::Date)->construct(7, argv);
        }
        return core->doubleToAtom(number);
    }
    case SQLITE_TEXT: {
        pondrak::String* text = pondrak::String::createUTF8(core, cell.bytes, cell.length);
        if (affinity == 'c') {
            // Text in such a column becomes a number when it reads as one: "12" gives 12, while
            // "abc" gives NaN and is returned as the text it was.
            double number = core->atomToNumber(text->toAtom());
            return std::isnan(number) ? text->toAtom() : core->doubleToAtom(number);
        }
        // Any text with at least one character is true, "0" and "false" included.
        if (affinity == 'g')
            return text->length() ? pondrak::trueAtom : pondrak::falseAtom;
        if (affinity == 'f') {
            Atom argv[2] = { pondrak::nullObjectAtom, text->toAtom() };
            return scriptToplevel()->builtinClass(BuiltinClassId::Date)->construct(1, argv);
        }
        if (affinity == 'A')
            return markupValue(text, BuiltinClassId::XML);
        if (affinity == 'B')
            return markupValue(text, BuiltinClassId::XMLList);
        return text->toAtom();
    }
    case SQLITE_BLOB: {
        Atom none[1] = { pondrak::nullObjectAtom };
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            api::display::objectOfAtom(scriptToplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, none)));
        bytes->set_length(uint32_t(cell.length));
        // For an empty blob the engine may give a null pointer, which must not reach memcpy.
        if (cell.length > 0)
            std::memcpy(bytes->store().data(), cell.bytes, size_t(cell.length));
        // Reading has to start at the first byte.
        bytes->set_position(0);
        return bytes->readObject();
    }
    default:
        return pondrak::nullObjectAtom;
    }
}

// A value that cannot be made (a blob that does not decode) or stored (a row class without
// such a property, or whose typed property refuses it) is reported as an uncaught error and
// left out of the row; the next column follows.
void SQLStatementObject::storeCell(pondrak::ScriptObject* row, const std::string& name, const Cell& cell, int affinity)
{
    PlayerAvmCore* core = playerCore();
    pondrak::String* property = core->internStringAtom(pondrak::playerlib::utf8(core, name)->toAtom());
    // The conversion runs inside the guarded call together with the assignment, so an error in
    // either costs only this one column.
    runReportingUncaught(*core, [&] { scriptToplevel()->setPublicProperty(row->toAtom(), property, columnValue(cell, affinity)); });
}

pondrak::ScriptObject* SQLStatementObject::newRowObject()
{
    Atom argv[1] = { pondrak::nullObjectAtom };
    // The item class is constructed without arguments. A class whose constructor needs some throws
    // here, and the two callers treat that differently: one returns the error, the other reports
    // it.
    return pondrak::objectOf(get_itemClass()->construct(0, argv));
}

void SQLStatementObject::appendRow(pondrak::ScriptObject* row)
{
    // Made only with the first row, so an execution without rows leaves m_data null and its result
    // carries null, not an empty array.
    if (!m_data) {
        auto* arrays = static_cast<pondrak::ArrayClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Array));
        m_data = arrays->newArray();
    }
    m_data->setUintProperty(m_data->get_length(), row->toAtom());
}

// Copies the row the engine stands on into a new object. It returns 0 on success, or the error
// when the row object cannot be made, so the caller can throw it once its own values are gone.
Atom SQLStatementObject::appendLiveRow(sqlite3_stmt* statement, const storage::SQLColumnInfo& columns)
{
    pondrak::ScriptObject* row = nullptr;
    Atom error = 0;
    pondrak::ExceptionFrame frame;
    // Only making the object is guarded here, since storeCell catches its own errors. row is
    // assigned after the constructor has returned, so it is still null when that throws.
    frame.beginTry(core(), pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        row = newRowObject();
        frame.endTry();
    } else {
        frame.beginCatch();
        error = core()->pendingException()->atom;
    }
    // A failure whose error atom is 0 is returned as the null atom, so it is not taken for
    // success.
    if (!row)
        return error ? error : pondrak::nullObjectAtom;
    for (size_t i = 0; i < columns.names.size(); ++i) {
        int column = int(i);
        // The type is asked first: fetching a value as text or bytes may convert it in place,
        // after which the engine's answer about the type can no longer be relied on.
        Cell cell { sqlite3_column_type(statement, column), 0, nullptr, 0 };
        if (cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT) {
            cell.number = sqlite3_column_double(statement, column);
        } else if (cell.type == SQLITE_TEXT) {
            // The pointer is fetched before the length, so that the length belongs to the text
            // form just made.
            cell.bytes = sqlite3_column_text(statement, column);
            cell.length = sqlite3_column_bytes(statement, column);
        } else if (cell.type == SQLITE_BLOB) {
            cell.bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
            cell.length = sqlite3_column_bytes(statement, column);
        }
        storeCell(row, columns.names[i], cell, columns.affinities[i]);
    }
    appendRow(row);
    return 0;
}

// A row object that cannot be made is reported as uncaught; the rest of the batch is dropped.
void SQLStatementObject::appendCopiedRows(
    const std::vector<storage::SQLCopiedRow>& rows, const storage::SQLColumnInfo& columns)
{
    runReportingUncaught(*playerCore(), [&] {
        for (const storage::SQLCopiedRow& copied : rows) {
            pondrak::ScriptObject* row = newRowObject();
            // A copied row may hold fewer cells than there are columns; the remaining properties
            // are then not set. The affinities are read by the same index as the names, so both
            // lists must be equally long.
            for (size_t i = 0; i < columns.names.size() && i < copied.size(); ++i) {
                const storage::SQLCell& value = copied[i];
                Cell cell { value.type, value.number, reinterpret_cast<const uint8_t*>(value.bytes.data()),
                    int(value.bytes.size()) };
                storeCell(row, columns.names[i], cell, columns.affinities[i]);
            }
            appendRow(row);
        }
    });
}

void SQLStatementObject::noteRowChange(int action, std::string table, double rowID)
{
    m_changes.push_back({ action, std::move(table), rowID });
}

void SQLStatementObject::reportResult(int32_t code, ResponderObject* responder, double rowsAffected, double lastInsertRowID)
{
    PlayerAvmCore* core = playerCore();
    // By index: a listener may run this statement again, which starts a new list.
    for (size_t i = 0; i < m_changes.size() && m_connection; ++i)
        sqlReportUpdate(*core, m_connection, m_changes[i].action, m_changes[i].table, m_changes[i].rowID);
    m_changes.clear();
    // Any other code, such as SQLITE_ROW, means rows are left, and the script sees an incomplete
    // result that it can continue with next.
    bool complete = code == SQLITE_DONE || code == SQLITE_OK;
    pondrak::ScriptObject* result = nullptr;
    runReportingUncaught(*core, [&] {
        Atom argv[5] = { pondrak::nullObjectAtom, m_data ? m_data->toAtom() : pondrak::nullObjectAtom,
            core->doubleToAtom(rowsAffected), complete ? pondrak::trueAtom : pondrak::falseAtom,
            core->doubleToAtom(lastInsertRowID) };
        result = api::display::objectOfAtom(core->events().apiClass(api::display::ApiClass::SQLResult)->construct(4, argv));
    });
    // Cleared before anything is told of the result, so an execution started by a listener or
    // responder collects its own rows.
    m_data = nullptr;
    if (!result)
        return;
    // A result given to a responder is not queued for getResult and raises no event.
    if (responder) {
        responder->respond(ResponderObject::Call::Result, result->toAtom());
        return;
    }
    runReportingUncaught(*core, [&] {
        if (!m_results) {
            auto* arrays = static_cast<pondrak::ArrayClass*>(scriptToplevel()->builtinClass(BuiltinClassId::Array));
            m_results = arrays->newArray();
        }
        // Queued before the event is sent, so a listener that calls getResult finds this result
        // waiting.
        m_results->setUintProperty(m_results->get_length(), result->toAtom());
        api::display::EventSystem& events = core->events();
        events.dispatchEvent(this, events.newEvent(core->internStringLatin1("result"), false, false, api::display::ApiClass::SQLEvent));
    });
}

pondrak::ScriptObject* SQLStatementObject::getResult()
{
    if (!m_results || m_results->get_length() == 0)
        return nullptr;
    // The newest waiting result is returned first. A listener that fetches one on every "result"
    // event gets the one that event announced.
    return pondrak::objectOf(m_results->pop());
}

} // namespace player
