// The compiled methods of the SQL report classes (data/Data.gs): SQLError, SQLResult and the
// schema classes store their constructor arguments in private fields read back by getters;
// the constant classes only run Object's constructor; the three events keep their fields
// beside Event's.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/data/EncryptedLocalStore.h"
#include "player/library/data/SQLObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/NotImplemented.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

Atom sqlText(String* text)
{
    return text ? text->toAtom() : nullStringAtom;
}

// A copy of the event of the receiver's class, made with the arguments after the receiver.
ScriptObject* cloneSQLEvent(ScriptObject* receiver, ApiClass cls, std::initializer_list<Atom> fields, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[8] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)) };
    int32_t argc = 3;
    for (Atom field : fields)
        argv[++argc] = field;
    return api::display::objectOfAtom(events.apiClass(cls)->construct(argc, argv));
}

} // namespace

// --- glimt.errors.SQLError

Atom glimt_errors_SQLError_iinit(ErrorObject* receiver, String* operation, String* details, String* message,
    int32_t id, int32_t detailID, ArrayObject* detailArgs, MethodEnv* env)
{
    corelib::Error_iinit(receiver, sqlText(message), AvmCore::intToAtom(id), env);
    AvmCore* core = env->toplevel()->core();
    bool noDetails = !details || details->length() == 0;
    setPrivateField(receiver, "_details", noDetails ? core->internConstantStringLatin1("")->toAtom() : details->toAtom());
    setPrivateField(receiver, "_detailID", AvmCore::intToAtom(detailID));
    if (!detailArgs)
        detailArgs = static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray();
    setPrivateField(receiver, "_detailArgs", detailArgs->toAtom());
    setPrivateField(receiver, "_operation", sqlText(operation));
    return undefinedAtom;
}

// "SQLError: 'message', details:'...', operation:'...'" and ", detailID:'n'" when there is one.
String* glimt_errors_SQLError_toString(ErrorObject* receiver, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    auto text = [core](const char* literal) { return core->internConstantStringLatin1(literal); };
    auto join = [core](String* left, Atom right) { return core->concatStrings(left, core->atomToString(right)); };
    Atom message = toplevel->getPublicProperty(receiver->toAtom(), text("message"));
    String* result = join(text("SQLError: '"), message);
    result = join(core->concatStrings(result, text("', details:'")), privateField(receiver, "_details"));
    result = join(core->concatStrings(result, text("', operation:'")), privateField(receiver, "_operation"));
    result = core->concatStrings(result, text("'"));
    int32_t detailID = glimt_errors_SQLError_get_detailID(receiver, env);
    if (detailID != -1) {
        result = join(core->concatStrings(result, text(", detailID:'")), core->intToAtom(detailID));
        result = core->concatStrings(result, text("'"));
    }
    return result;
}

// --- Constant classes

// --- glimt.data.SQLResult

// The count of changed rows is taken modulo 2^32, as a uint field holds it.
Atom glimt_data_SQLResult_iinit(
    ScriptObject* receiver, ArrayObject* data, double rowsAffected, bool complete, double rowID, MethodEnv* env)
{
    setPrivateField(receiver, "_data", data ? data->toAtom() : nullObjectAtom);
    uint32_t rows = uint32_t(AvmCore::doubleToInt32(rowsAffected));
    setPrivateField(receiver, "_rowsAffected", AvmCore::uintToAtom(rows));
    setPrivateField(receiver, "_complete", booleanAtom(complete));
    setPrivateField(receiver, "_rowID", env->toplevel()->core()->doubleToAtom(rowID));
    return undefinedAtom;
}

// --- glimt.data.SQLSchemaResult and the schema classes: fields stored as given and read back

namespace {

Atom arrayOrEmpty(ArrayObject* list, MethodEnv* env)
{
    if (list)
        return list->toAtom();
    return static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray()->toAtom();
}

} // namespace

Atom glimt_data_SQLSchemaResult_iinit(ScriptObject* receiver, ArrayObject* tables, ArrayObject* views,
    ArrayObject* indices, ArrayObject* triggers, MethodEnv* env)
{
    setPrivateField(receiver, "_tables", arrayOrEmpty(tables, env));
    setPrivateField(receiver, "_views", arrayOrEmpty(views, env));
    setPrivateField(receiver, "_indices", arrayOrEmpty(indices, env));
    setPrivateField(receiver, "_triggers", arrayOrEmpty(triggers, env));
    return undefinedAtom;
}

Atom glimt_data_SQLSchema_iinit(ScriptObject* receiver, String* database, String* name, String* sql, MethodEnv*)
{
    setPrivateField(receiver, "_db", sqlText(database));
    setPrivateField(receiver, "_name", sqlText(name));
    setPrivateField(receiver, "_sql", sqlText(sql));
    return undefinedAtom;
}

Atom glimt_data_SQLTableSchema_iinit(
    ScriptObject* receiver, String* database, String* name, String* sql, ArrayObject* columns, MethodEnv* env)
{
    glimt_data_SQLSchema_iinit(receiver, database, name, sql, env);
    setPrivateField(receiver, "_columns", arrayOrEmpty(columns, env));
    return undefinedAtom;
}

Atom glimt_data_SQLViewSchema_iinit(
    ScriptObject* receiver, String* database, String* name, String* sql, ArrayObject* columns, MethodEnv* env)
{
    return glimt_data_SQLTableSchema_iinit(receiver, database, name, sql, columns, env);
}

Atom glimt_data_SQLIndexSchema_iinit(
    ScriptObject* receiver, String* database, String* name, String* sql, String* table, MethodEnv* env)
{
    glimt_data_SQLSchema_iinit(receiver, database, name, sql, env);
    setPrivateField(receiver, "_table", sqlText(table));
    return undefinedAtom;
}

Atom glimt_data_SQLTriggerSchema_iinit(
    ScriptObject* receiver, String* database, String* name, String* sql, String* table, MethodEnv* env)
{
    glimt_data_SQLSchema_iinit(receiver, database, name, sql, env);
    setPrivateField(receiver, "_table", sqlText(table));
    return undefinedAtom;
}

Atom glimt_data_SQLColumnSchema_iinit(ScriptObject* receiver, String* name, bool primaryKey, bool allowNull,
    bool autoIncrement, String* dataType, String* defaultCollationType, MethodEnv*)
{
    setPrivateField(receiver, "_name", sqlText(name));
    setPrivateField(receiver, "_primaryKey", booleanAtom(primaryKey));
    setPrivateField(receiver, "_allowNull", booleanAtom(allowNull));
    setPrivateField(receiver, "_autoIncrement", booleanAtom(autoIncrement));
    setPrivateField(receiver, "_dataType", sqlText(dataType));
    setPrivateField(receiver, "_defaultCollationType", sqlText(defaultCollationType));
    return undefinedAtom;
}

// --- glimt.events.SQLEvent, SQLErrorEvent, SQLUpdateEvent

Atom glimt_events_SQLEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    return glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
}

ScriptObject* glimt_events_SQLEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneSQLEvent(receiver, ApiClass::SQLEvent, {}, env);
}

// The event's text and number are those of its error (none without one).
Atom glimt_events_SQLErrorEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, ErrorObject* error, MethodEnv* env)
{
    String* text = nullptr;
    int32_t id = 0;
    if (error) {
        Toplevel* toplevel = env->toplevel();
        AvmCore* core = toplevel->core();
        text = core->atomToString(toplevel->getPublicProperty(error->toAtom(), core->internConstantStringLatin1("message")));
        id = error->errorId();
    }
    glimt_events_ErrorEvent_iinit(receiver, type, bubbles, cancelable, text, id, env);
    setPrivateField(receiver, "_error", error ? error->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_SQLErrorEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneSQLEvent(receiver, ApiClass::SQLErrorEvent, { privateField(receiver, "_error") }, env);
}

Atom glimt_events_SQLUpdateEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    String* table, double rowID, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    setPrivateField(receiver, "_table", sqlText(table));
    setPrivateField(receiver, "_rowID", env->toplevel()->core()->doubleToAtom(rowID));
    return undefinedAtom;
}

ScriptObject* glimt_events_SQLUpdateEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    return cloneSQLEvent(
        receiver, ApiClass::SQLUpdateEvent, { privateField(receiver, "_table"), privateField(receiver, "_rowID") }, env);
}

// --- glimt.data.SQLConnection and SQLStatement (their natives: SQLObjects.h)

namespace {

// SecurityError 3205 unless the calling code is application content.
void checkSQLCaller(MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    if (!caller || caller->sandboxType() != player::SandboxType::Application)
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kApplicationSandboxOnlyError, {});
}

} // namespace

Atom glimt_data_SQLConnection_iinit(player::SQLConnectionObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    checkSQLCaller(env);
    return undefinedAtom;
}

namespace {

bool isRowChangeType(String* type)
{
    return type && (type->equalsLatin1("update") || type->equalsLatin1("insert") || type->equalsLatin1("delete"));
}

} // namespace

// Each listener added for a row change counts, a repeated one too: while the count is above
// 0 statements report the rows they change.
Atom glimt_data_SQLConnection_addEventListener(player::SQLConnectionObject* receiver, String* type,
    FunctionObject* listener, bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    glimt_events_EventDispatcher_addEventListener(receiver, type, listener, useCapture, priority, useWeakReference, env);
    if (isRowChangeType(type) && eventsOf(env).hasListener(receiver, type))
        receiver->registerUpdateNotification();
    return undefinedAtom;
}

Atom glimt_data_SQLConnection_removeEventListener(
    player::SQLConnectionObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    if (isRowChangeType(type) && eventsOf(env).hasListener(receiver, type))
        receiver->unregisterUpdateNotification();
    glimt_events_EventDispatcher_removeEventListener(receiver, type, listener, useCapture, env);
    return undefinedAtom;
}

Atom glimt_data_SQLStatement_iinit(player::SQLStatementObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    checkSQLCaller(env);
    return undefinedAtom;
}

// --- glimt.data.EncryptedLocalStore (its natives: EncryptedLocalStore.h)

// --- The area's classes, in block order.

void makeDataClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    maker.make(classIndex_glimt_errors_SQLError, builtinClassOf(maker.env(), BuiltinClassId::Error), ApiClass::SQLError);
    maker.make(classIndex_glimt_errors_SQLErrorOperation, object, ApiClass::SQLErrorOperation);
    maker.make(classIndex_glimt_data_SQLResult, object, ApiClass::SQLResult);
    maker.make(classIndex_glimt_data_SQLSchemaResult, object, ApiClass::SQLSchemaResult);
    ClassClosure* schema = maker.make(classIndex_glimt_data_SQLSchema, object);
    ClassClosure* table = maker.make(classIndex_glimt_data_SQLTableSchema, schema, ApiClass::SQLTableSchema);
    maker.make(classIndex_glimt_data_SQLViewSchema, table, ApiClass::SQLViewSchema);
    maker.make(classIndex_glimt_data_SQLIndexSchema, schema, ApiClass::SQLIndexSchema);
    maker.make(classIndex_glimt_data_SQLTriggerSchema, schema, ApiClass::SQLTriggerSchema);
    maker.make(classIndex_glimt_data_SQLColumnSchema, object, ApiClass::SQLColumnSchema);
    maker.make(classIndex_glimt_data_SQLMode, object);
    maker.make(classIndex_glimt_data_SQLColumnNameStyle, object);
    maker.make(classIndex_glimt_data_SQLTransactionLockType, object);
    maker.make(classIndex_glimt_data_SQLCollationType, object);
    maker.make(classIndex_glimt_events_SQLEvent, event, ApiClass::SQLEvent);
    maker.make(classIndex_glimt_events_SQLErrorEvent, maker.made(classIndex_glimt_events_ErrorEvent), ApiClass::SQLErrorEvent);
    maker.make(classIndex_glimt_events_SQLUpdateEvent, event, ApiClass::SQLUpdateEvent);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_data_SQLConnection, dispatcher, ApiClass::SQLConnection);
    maker.make(classIndex_glimt_data_SQLStatement, dispatcher, ApiClass::SQLStatement);
    maker.make(classIndex_glimt_data_EncryptedLocalStore, object, ApiClass::EncryptedLocalStore);
}

} // namespace pondrak::playerlib
