/*
 * Keeps what scripts put on a clipboard and gives it back by format, for clipboards a script
 * creates and for the one general clipboard that shares its text with the system. Each object
 * holds a flat array of entries, five slots each, which findEntry, putValue and removeEntry
 * manage. Script calls arrive at storeData, storeHandler and convertNativeFormat, which pick the
 * typed store or getter for the format. The put methods check write access and then store, while
 * the store methods check nothing, so their caller must have done so. A handler stays in its entry
 * until valueOf or getString needs the data; runHandlerOf then calls it and stores the result. The
 * general clipboard's text is the exception: it lives in the system clipboard and not in the
 * entries.
 */
#include "player/library/desktop/ClipboardObjects.h"

#include "api/display/EventSystem.h"
#include "api/system/ClipboardAccess.h"
#include "api/system/GeneralClipboardText.h"
#include "api/display/BitmapDataObject.h"
#include "player/core/CorePlayer.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/view/PlayerInput.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <cstring>

namespace player {

using pondrak::ArrayObject;
using pondrak::Atom;
using pondrak::BuiltinClassId;
using pondrak::ByteArrayObject;
using pondrak::String;

namespace {

// An entry of the list: the format's name, its value (undefined while a handler waits), the
// handler, the format the handler stores under and whether it stores a serialisation too.
constexpr uint32_t kEntrySlots = 5;
constexpr uint32_t kNameSlot = 0;
constexpr uint32_t kValueSlot = 1;
constexpr uint32_t kHandlerSlot = 2;
constexpr uint32_t kHandlerFormatSlot = 3;
constexpr uint32_t kSerializableSlot = 4;

constexpr const char* kTextFormat = "qor:text";
constexpr const char* kReferencePrefix = "qor:reference:";
constexpr const char* kSerializationPrefix = "qor:serialization:";

// None covers two cases that callers must tell apart with isSystemFormat: a script's own format,
// which is stored under prefixed names, and an unlisted "glimt:" or "qor:" name, which is refused.
enum class StandardFormat { None, Text, Html, RichText, Url, Bitmap, FileList, FilePromiseList };

struct StandardFormatName {
    const char* name;
    StandardFormat format;
};

// The formats the clipboard stores by type, in the order the format map lists them.
constexpr StandardFormatName kStandardFormats[] = {
    { "qor:text", StandardFormat::Text },
    { "qor:html", StandardFormat::Html },
    { "qor:rtf", StandardFormat::RichText },
    { "qor:url", StandardFormat::Url },
    { "qor:bitmap", StandardFormat::Bitmap },
    { "qor:file list", StandardFormat::FileList },
    { "qor:file promise list", StandardFormat::FilePromiseList },
};

// A null text counts as no match, so callers can pass a format they have not checked. The length
// test keeps charAt within the text.
bool startsWith(String* text, const char* prefix)
{
    int32_t length = int32_t(std::strlen(prefix));
    if (!text || text->length() < length)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (text->charAt(i) != uint8_t(prefix[i]))
            return false;
    }
    return true;
}

bool equals(String* text, const char* literal) { return text && text->equalsLatin1(literal); }

// The whole name must match, so "qor:reference:note" gives None although it begins with "qor:". A
// null format gives None too.
StandardFormat standardFormatOf(String* format)
{
    for (const StandardFormatName& entry : kStandardFormats) {
        if (equals(format, entry.name))
            return entry.format;
    }
    return StandardFormat::None;
}

// Formats of the system: "glimt:" and "qor:" names, only the table's of which are stored.
bool isSystemFormat(String* format) { return startsWith(format, "glimt:") || startsWith(format, "qor:"); }

// A file promise's relative path, as UTF-8, passes the clipboard's rule (api/system).
bool isSafeRelativePath(String* path) { return path && api::system::isSafeFilePromisePath(PlayerAvmCore::utf8(path)); }

pondrak::Multiname publicName(PlayerAvmCore* core, const char* name)
{
    return pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name));
}

// The lookup can run a getter written in script, so it may throw or change the object that is
// being read.
Atom propertyOf(PlayerAvmCore* core, Atom object, const char* name)
{
    pondrak::Toplevel* toplevel = core->toplevel();
    return toplevel->getProperty(object, publicName(core, name), toplevel->vtableOf(object));
}

ArrayObject* newArray(PlayerAvmCore* core)
{
    return static_cast<pondrak::ArrayClass*>(core->toplevel()->builtinClass(BuiltinClassId::Array))->newArray(0);
}

ByteArrayObject* newByteArray(PlayerAvmCore* core)
{
    return static_cast<ByteArrayObject*>(core->toplevel()->builtinClass(BuiltinClassId::ByteArray)->constructObject());
}

// A copy the clipboard owns, so that later writes to the script's array change nothing here.
ByteArrayObject* copyOf(PlayerAvmCore* core, ByteArrayObject* source)
{
    // The copy is made through writeBytes, whose length of 0 stands for everything from the offset
    // on; an empty source is skipped.
    ByteArrayObject* copy = newByteArray(core);
    if (source->get_length() > 0)
        copy->writeBytes(source, 0, 0);
    // Writing leaves the position at the end. Without this reset a reader such as
    // getDeserialization would start behind the data.
    copy->set_position(0);
    return copy;
}

// The value as the script's ByteArray type takes it: null stays null, another type is
// TypeError 1034.
ByteArrayObject* byteArrayOf(PlayerAvmCore* core, Atom value)
{
    if (pondrak::isNullOrUndefined(value))
        return nullptr;
    auto* bytes = dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(value));
    if (!bytes)
        core->toplevel()->throwTypeError(1034);
    return bytes;
}

// Keeps a missing value apart from a text: null and undefined come back as a null pointer, which
// storeString and storeTyped refuse, instead of being converted to the words "null" or
// "undefined".
String* stringOrNull(PlayerAvmCore* core, Atom value)
{
    if (pondrak::isNullOrUndefined(value))
        return nullptr;
    return core->atomToString(value);
}

// Null and undefined give a null pointer, which the list stores treat as an empty list; any other
// value that is not an array is TypeError 1034.
ArrayObject* arrayOf(PlayerAvmCore* core, Atom value)
{
    if (pondrak::isNullOrUndefined(value))
        return nullptr;
    pondrak::ScriptObject* object = api::display::objectOfAtom(value);
    auto* array = object ? static_cast<ArrayObject*>(object->asArray()) : nullptr;
    if (!array)
        core->toplevel()->throwTypeError(1034);
    return array;
}

[[noreturn]] void throwNewError(PlayerAvmCore* core, BuiltinClassId errorClass, const char* message)
{
    // Slot 0 is the receiver's place; the two counted arguments are the message and an error id of
    // 0.
    Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1(message)->toAtom(), pondrak::AvmCore::intToAtom(0) };
    core->throwAtom(core->toplevel()->builtinClass(errorClass)->construct(2, argv));
}

} // namespace

// --- The class

pondrak::ClassClosure* ClipboardClass::createClassClosure(pondrak::VTable* cvtable)
{
    // The sizes of the C++ classes are passed to both allocations because the objects are built in
    // place there: the class object here, and each instance in the lambda. A plain ClassClosure or
    // ScriptObject size would leave no room for their members.
    pondrak::ClassClosure* made = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(ClipboardClass)))
        ClipboardClass(cvtable, [](pondrak::ClassClosure* cls) -> pondrak::ScriptObject* {
            pondrak::Traits* traits = cls->instanceTraits();
            void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(ClipboardObject));
            return new (memory) ClipboardObject(traits, cls->prototypePtr());
        });
    made->createVanillaPrototype();
    return made;
}

// Creates the general clipboard on first use and hands out the same object afterwards. A worker
// gets null, as the constructor would throw there.
ClipboardObject* ClipboardClass::get_generalClipboard()
{
    auto* core = static_cast<PlayerAvmCore*>(scriptCore());
    if (core->isWorkerCore())
        return nullptr;
    if (m_general)
        return m_general;
    Atom argv[] = { toAtom() };
    auto* made = dynamic_cast<ClipboardObject*>(api::display::objectOfAtom(construct(0, argv)));
    if (!made)
        return nullptr;
    // Construction has run the script constructor, which marks each new clipboard as private. This
    // second call makes it general and keeps the content version found then, so the version is
    // that of the content that asked first.
    made->initialise(false, made->get_zktVersion());
    m_general = made;
    return made;
}

// --- The instance

ClipboardObject::ClipboardObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

PlayerAvmCore* ClipboardObject::playerCore() const { return static_cast<PlayerAvmCore*>(scriptCore()); }

void ClipboardObject::initialise(bool isPrivate, int32_t contentVersion)
{
    m_isPrivate = isPrivate;
    m_contentVersion = contentVersion;
}

// The checks on the object's own state, made for the script half. Both flags false, as hasFormat
// passes them, still tests that the clipboard is alive. The rules about the caller and user
// actions are in checkReadAccess and checkWriteAccess.
void ClipboardObject::checkScriptAccess(bool read, bool write)
{
    if (!m_alive)
        throwNewError(playerCore(), BuiltinClassId::IllegalOperationError, "Attempt to access a dead clipboard");
    if (read && !m_canReadContents)
        throwNewError(playerCore(), BuiltinClassId::SecurityError, "Reading from clipboard not permitted in this context");
    if (write && !m_canWriteContents)
        throwNewError(playerCore(), BuiltinClassId::SecurityError, "Writing to clipboard not permitted in this context");
}

void ClipboardObject::checkReadAccess()
{
    PlayerAvmCore* core = playerCore();
    api::system::ClipboardAccessFacts facts;
    facts.isPrivateClipboard = m_isPrivate;
    facts.handlerStoringData = m_handlerStoringData;
    // A private clipboard needs neither the clock nor the caller, so those facts keep their
    // defaults. For the general one the paste window is compared with the player's timer, and -1
    // stands in when there is no input.
    if (!m_isPrivate) {
        facts.clock = core->corePlayer().getTimer();
        facts.pasteDeadline = core->input() ? core->input()->keys().pasteWindow() : -1;
        SecurityContext* caller = core->callerSecurityContext();
        facts.hasSecurityContext = caller != nullptr;
        facts.isApplicationSandbox = caller && caller->sandboxType() == SandboxType::Application;
    }
    // The refusal is itself the error number to throw; 0 means the read is allowed.
    if (int32_t refusal = api::system::clipboardReadRefusal(facts))
        core->throwFormattedError(BuiltinClassId::SecurityError, refusal, {});
}

void ClipboardObject::checkWriteAccess()
{
    PlayerAvmCore* core = playerCore();
    api::system::ClipboardAccessFacts facts;
    facts.isPrivateClipboard = m_isPrivate;
    facts.handlerStoringData = m_handlerStoringData;
    // While a handler is storing data the caller is not looked up, and the decision rests on the
    // handlerStoringData fact set above.
    if (!m_isPrivate && !m_handlerStoringData) {
        SecurityContext* caller = core->callerSecurityContext();
        facts.hasSecurityContext = caller != nullptr;
        if (caller) {
            SandboxType sandbox = caller->sandboxType();
            facts.isApplicationSandbox = sandbox == SandboxType::Application;
            // One of four things is enough: the application sandbox, the runtime sandbox, a
            // security domain with runtime privileges, or user input being dispatched at this
            // moment. Without a caller the flag keeps its default.
            facts.userActionAllowed = facts.isApplicationSandbox || sandbox == SandboxType::Runtime
                || caller->securityDomain().hasRuntimePrivileges()
                || (core->input() && core->input()->isDispatchingUserInput());
        }
    }
    if (int32_t refusal = api::system::clipboardWriteRefusal(facts))
        core->throwFormattedError(BuiltinClassId::SecurityError, refusal, {});
}

// --- Entries

ArrayObject* ClipboardObject::entries()
{
    // The list is made on demand because clear drops it by setting the member to null. A list
    // pointer taken before clear therefore refers to the old entries, so fetch it again after
    // running script.
    if (!m_entries)
        m_entries = newArray(playerCore());
    return m_entries;
}

// Gives the index of the entry's first slot, not the entry's number: the second entry is at 5. The
// result is -1 when there is none. An index stays valid until an entry is removed or script runs.
int32_t ClipboardObject::findEntry(String* format)
{
    ArrayObject* list = entries();
    for (uint32_t slot = 0; slot + kEntrySlots <= list->get_length(); slot += kEntrySlots) {
        String* name = playerCore()->atomToStringOrNull(list->getUintProperty(slot + kNameSlot));
        if (name && name->equals(format))
            return int32_t(slot);
    }
    return -1;
}

// Stores a finished value, replacing the entry of that name or adding one at the end. It does no
// access check and makes no copy.
void ClipboardObject::putValue(String* format, Atom value)
{
    ArrayObject* list = entries();
    int32_t slot = findEntry(format);
    if (slot < 0) {
        // The length is a multiple of five, so a new entry starts right behind the last one. The
        // slots are then written in rising order, which extends the array without holes.
        slot = int32_t(list->get_length());
        list->setUintProperty(uint32_t(slot) + kNameSlot, format->toAtom());
    }
    list->setUintProperty(uint32_t(slot) + kValueSlot, value);
    // Clearing the handler slots cancels a handler still waiting on this format; otherwise the
    // next read would run it and overwrite the value just stored.
    list->setUintProperty(uint32_t(slot) + kHandlerSlot, pondrak::nullObjectAtom);
    list->setUintProperty(uint32_t(slot) + kHandlerFormatSlot, pondrak::nullObjectAtom);
    list->setUintProperty(uint32_t(slot) + kSerializableSlot, pondrak::falseAtom);
}

void ClipboardObject::removeEntry(String* format)
{
    int32_t slot = findEntry(format);
    if (slot < 0)
        return;
    // Each removeAt moves the rest down by one, so the same index is removed five times. For an
    // entry at 5, the old slots 5 to 9 go one after another and the next entry ends up at 5.
    ArrayObject* list = entries();
    for (uint32_t i = 0; i < kEntrySlots; ++i)
        list->removeAt(slot);
}

// Turns a waiting handler into stored data, and does nothing when the format has no entry or its
// handler has already run. An exception from the handler passes on to whoever asked for the data.
void ClipboardObject::runHandlerOf(String* format)
{
    int32_t slot = findEntry(format);
    if (slot < 0)
        return;
    ArrayObject* list = entries();
    Atom handler = list->getUintProperty(uint32_t(slot) + kHandlerSlot);
    if (pondrak::isNullOrUndefined(handler))
        return;
    // Format and flag are read before the call, because the handler may itself change or clear the
    // entries.
    auto* handlerFormat = playerCore()->atomToStringOrNull(list->getUintProperty(uint32_t(slot) + kHandlerFormatSlot));
    bool serializable = list->getUintProperty(uint32_t(slot) + kSerializableSlot) == pondrak::trueAtom;
    // The handler runs once: what it stores replaces it, and a read it makes of its own format
    // finds no handler to call again.
    list->setUintProperty(uint32_t(slot) + kHandlerSlot, pondrak::nullObjectAtom);
    Atom argv[] = { pondrak::nullObjectAtom };
    Atom made = playerCore()->toplevel()->callFunction(handler, 0, argv);
    // A handler that returns nothing counts as returning null. For a script's own format that null
    // is stored; for text, HTML, RTF, URL or bitmap the store throws the null argument error.
    if (made == pondrak::undefinedAtom)
        made = pondrak::nullObjectAtom;
    // What the handler made is stored as setData stores it, without the write check: the
    // handler stores for the clipboard it was set on, whoever asked for the data.
    storeData(handlerFormat, made, serializable, WriteCheck::Skip);
}

Atom ClipboardObject::valueOf(String* format)
{
    runHandlerOf(format);
    // The entry is looked up after the handler has run, since the handler and the storing can add,
    // remove or clear entries. Undefined means there is no entry, or one whose handler left no
    // value.
    int32_t slot = findEntry(format);
    if (slot < 0)
        return pondrak::undefinedAtom;
    return entries()->getUintProperty(uint32_t(slot) + kValueSlot);
}

// True for the one format whose data is outside the entries, so code that drops it must also clear
// the system's text.
bool ClipboardObject::isGeneralText(String* format) { return !m_isPrivate && equals(format, kTextFormat); }

// --- The script half's operations

bool ClipboardObject::storeData(String* format, Atom data, bool serializable, WriteCheck check)
{
    PlayerAvmCore* core = playerCore();
    // An unlisted system name is turned away before the access check, so it gives false and not a
    // SecurityError, whatever the caller may do.
    if (isSystemFormat(format) && standardFormatOf(format) == StandardFormat::None)
        return false;
    if (check == WriteCheck::Check)
        checkWriteAccess();
    if (!isSystemFormat(format)) {
        // A script's own format becomes up to two entries: "note" is kept as "qor:reference:note",
        // holding the object itself, and, when serializable, as "qor:serialization:note", holding
        // its bytes. The reference shows later changes to the object; the bytes keep its state at
        // this moment.
        storeObjectReference(core->concatStrings(core->internStringLatin1(kReferencePrefix), format), data);
        if (serializable) {
            ByteArrayObject* bytes = newByteArray(core);
            bytes->writeObject(data);
            storeByteArray(core->concatStrings(core->internStringLatin1(kSerializationPrefix), format), bytes->toAtom());
        }
        return true;
    }
    switch (standardFormatOf(format)) {
    case StandardFormat::None:
        return false;
    case StandardFormat::Text:
        storeString(stringOrNull(core, data));
        break;
    case StandardFormat::Html:
        storeTyped("qor:html", stringOrNull(core, data), "html");
        break;
    case StandardFormat::RichText:
        storeRTF(data);
        break;
    case StandardFormat::Url:
        storeTyped("qor:url", stringOrNull(core, data), "url");
        break;
    case StandardFormat::Bitmap:
        storeBitmapData(data);
        break;
    case StandardFormat::FileList:
        storeFileListOf(data);
        break;
    case StandardFormat::FilePromiseList:
        storeFilePromiseListOf(data);
        break;
    }
    return true;
}

// Reads by full stored name. A script's own format without a prefix gives null here, which is why
// getData asks again with "qor:reference:" or "qor:serialization:" in front. An undefined result
// is turned into null on each path.
Atom ClipboardObject::convertNativeFormat(String* format)
{
    switch (standardFormatOf(format)) {
    case StandardFormat::Text: {
        String* text = getString();
        return text ? text->toAtom() : pondrak::nullObjectAtom;
    }
    case StandardFormat::Html: {
        String* html = getHTML();
        return html ? html->toAtom() : pondrak::nullObjectAtom;
    }
    case StandardFormat::RichText:
        return getRTF();
    case StandardFormat::Url: {
        String* url = getURL();
        return url ? url->toAtom() : pondrak::nullObjectAtom;
    }
    case StandardFormat::Bitmap:
        return getBitmapData();
    case StandardFormat::FileList: {
        ArrayObject* files = getFileList();
        return files ? files->toAtom() : pondrak::nullObjectAtom;
    }
    case StandardFormat::FilePromiseList: {
        ArrayObject* promises = nativeGetFilePromiseList();
        return promises ? promises->toAtom() : pondrak::nullObjectAtom;
    }
    case StandardFormat::None:
        break;
    }
    if (startsWith(format, kReferencePrefix)) {
        Atom object = getObjectReference(format);
        return object == pondrak::undefinedAtom ? pondrak::nullObjectAtom : object;
    }
    if (startsWith(format, kSerializationPrefix))
        return getDeserialization(format);
    return pondrak::nullObjectAtom;
}

bool ClipboardObject::storeHandler(String* format, pondrak::FunctionObject* handler, bool serializable)
{
    PlayerAvmCore* core = playerCore();
    if (isSystemFormat(format)) {
        if (standardFormatOf(format) == StandardFormat::None)
            return false;
        nativeSetHandler(format, handler, serializable);
        return true;
    }
    // With serializable set, the same handler waits in both entries, yet it normally runs once:
    // reading either one calls storeData with the bare name, which fills both and clears the
    // other's handler as well.
    nativeSetHandler(core->concatStrings(core->internStringLatin1(kReferencePrefix), format), handler, serializable);
    if (serializable)
        nativeSetHandler(core->concatStrings(core->internStringLatin1(kSerializationPrefix), format), handler, serializable);
    return true;
}

bool ClipboardObject::holdsFormat(String* format)
{
    // Goes through get_formats and not findEntry, so text that another program put on the system
    // clipboard is found too.
    ArrayObject* held = get_formats();
    for (uint32_t i = 0; i < held->get_length(); ++i) {
        String* name = playerCore()->atomToStringOrNull(held->getUintProperty(i));
        if (name && name->equals(format))
            return true;
    }
    return false;
}

Atom ClipboardObject::getDeserialization(String* format)
{
    Atom held = getByteArray(format);
    if (pondrak::isNullOrUndefined(held))
        return pondrak::nullObjectAtom;
    // The cast holds because getByteArray gives either null or a copy that is a ByteArray. As it
    // is a copy, reading does not move the stored position, and each call builds a new object.
    auto* bytes = static_cast<ByteArrayObject*>(api::display::objectOfAtom(held));
    if (bytes->get_length() == 0)
        return pondrak::nullObjectAtom;
    Atom value = bytes->readObject();
    return value == pondrak::undefinedAtom ? pondrak::nullObjectAtom : value;
}

// Every element must be a File: their native paths are stored, and nothing is stored when one
// is not.
void ClipboardObject::storeFileListOf(Atom files)
{
    PlayerAvmCore* core = playerCore();
    ArrayObject* list = arrayOf(core, files);
    ArrayObject* paths = newArray(core);
    // A null list skips the loop and stores an empty one. Otherwise the paths are gathered in a
    // separate array and stored after the loop, so a bad element leaves the earlier entry as it
    // was.
    for (uint32_t i = 0; list && i < list->get_length(); ++i) {
        pondrak::ScriptObject* file = api::display::objectOfAtom(list->getUintProperty(i));
        if (!file || !core->events().isInstanceOf(file, api::display::ApiClass::File))
            throwNewError(core, BuiltinClassId::TypeError, "Data for file list format must be an array of Files");
        paths->append(propertyOf(core, file->toAtom(), "nativePath"));
    }
    putValue(core->internStringLatin1("qor:file list"), paths->toAtom());
}

void ClipboardObject::storeFilePromiseListOf(Atom promises)
{
    PlayerAvmCore* core = playerCore();
    ArrayObject* list = arrayOf(core, promises);
    ArrayObject* kept = newArray(core);
    // The same order as for files: each promise is checked while the list is gathered, and a throw
    // part way stores nothing. What is kept is the promise objects themselves, in a new array.
    for (uint32_t i = 0; list && i < list->get_length(); ++i) {
        pondrak::ScriptObject* promise = api::display::objectOfAtom(list->getUintProperty(i));
        if (!promise || !core->events().isInstanceOf(promise, api::display::ApiClass::IFilePromise))
            throwNewError(core, BuiltinClassId::TypeError, "Data for file promise list format must be an array of IFilePromises");
        String* path = stringOrNull(core, propertyOf(core, promise->toAtom(), "relativePath"));
        if (!isSafeRelativePath(path))
            throwNewError(core, BuiltinClassId::ArgumentError, "Invalid relativePath");
        propertyOf(core, promise->toAtom(), "isAsync");
        kept->append(promise->toAtom());
    }
    // On the general clipboard the elements are still checked and can still throw, but nothing is
    // kept, in line with get_supportsFilePromise.
    if (m_isPrivate)
        putValue(core->internStringLatin1("qor:file promise list"), kept->toAtom());
}

// --- The natives

bool ClipboardObject::get_alive() { return m_alive; }

bool ClipboardObject::get_canReadContents() { return m_canReadContents; }

bool ClipboardObject::get_canWriteContents() { return m_canWriteContents; }

bool ClipboardObject::get_supportsFilePromise() { return m_isPrivate; }

int32_t ClipboardObject::get_zktVersion() { return m_contentVersion; }

void ClipboardObject::setHandlerStoringData(bool flag) { m_handlerStoringData = flag; }

// Lists the names as stored, with the prefixes of a script's own formats, and includes formats
// whose handler has not run yet. No handler is run to answer.
ArrayObject* ClipboardObject::get_formats()
{
    PlayerAvmCore* core = playerCore();
    ArrayObject* names = newArray(core);
    ArrayObject* list = entries();
    String* text = core->internStringLatin1(kTextFormat);
    bool textListed = false;
    for (uint32_t slot = 0; slot + kEntrySlots <= list->get_length(); slot += kEntrySlots) {
        Atom name = list->getUintProperty(slot + kNameSlot);
        textListed = textListed || core->atomToString(name)->equals(text);
        names->append(name);
    }
    // The general clipboard's text normally has no entry, so the system is asked for it. A handler
    // waiting for text does have an entry, and textListed keeps the name from being listed twice.
    if (!m_isPrivate && !textListed && api::system::generalClipboardText())
        names->append(text->toAtom());
    return names;
}

void ClipboardObject::clear()
{
    checkWriteAccess();
    // The access check comes first, so a refused caller gets its error even while closing; after
    // that the entries are left alone.
    if (m_closing)
        return;
    m_entries = nullptr;
    if (!m_isPrivate)
        api::system::clearGeneralClipboardText();
}

void ClipboardObject::clearData(String* format)
{
    checkWriteAccess();
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    // The name must be the stored one: clearing "qor:reference:note" leaves
    // "qor:serialization:note" in place. A waiting handler goes with its entry and is not called.
    removeEntry(format);
    if (isGeneralText(format))
        api::system::clearGeneralClipboardText();
}

// Puts a handler where the value would be, replacing an earlier value or handler of the format.
// The undefined value marks the data as not made yet.
void ClipboardObject::nativeSetHandler(String* format, pondrak::FunctionObject* handler, bool serializable)
{
    checkWriteAccess();
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    if (!handler)
        playerCore()->toplevel()->throwNullArgumentError("handler");
    ArrayObject* list = entries();
    int32_t slot = findEntry(format);
    if (slot < 0) {
        slot = int32_t(list->get_length());
        list->setUintProperty(uint32_t(slot) + kNameSlot, format->toAtom());
    }
    // The handler stores under the format the script named; for a script's own format that
    // is the name without its reference or serialisation prefix.
    String* stored = format;
    // For "qor:reference:note" the first 14 characters are cut and "note" is stored. With the
    // prefix left on, storeData would take the name for an unlisted system format and drop what
    // the handler made.
    for (const char* prefix : { kReferencePrefix, kSerializationPrefix }) {
        if (startsWith(format, prefix))
            stored = format->substring(int32_t(std::strlen(prefix)), format->length());
    }
    list->setUintProperty(uint32_t(slot) + kValueSlot, pondrak::undefinedAtom);
    list->setUintProperty(uint32_t(slot) + kHandlerSlot, handler->toAtom());
    list->setUintProperty(uint32_t(slot) + kHandlerFormatSlot, stored->toAtom());
    list->setUintProperty(uint32_t(slot) + kSerializableSlot, serializable ? pondrak::trueAtom : pondrak::falseAtom);
    // The desktop holds text until the handler makes the new one: what it held is no longer
    // this clipboard's.
    if (isGeneralText(format))
        api::system::clearGeneralClipboardText();
}

Atom ClipboardObject::getObjectReference(String* format)
{
    checkReadAccess();
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    return valueOf(format);
}

// The access check and the storing are separate steps here and in the other put methods, so that
// storeData, which has its own check or skips it for a handler, can call the store method
// directly.
void ClipboardObject::putObjectReference(String* format, Atom object)
{
    checkWriteAccess();
    storeObjectReference(format, object);
}

void ClipboardObject::storeObjectReference(String* format, Atom object)
{
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    putValue(format, object);
}

String* ClipboardObject::getString()
{
    checkReadAccess();
    PlayerAvmCore* core = playerCore();
    String* format = core->internStringLatin1(kTextFormat);
    // A private clipboard keeps its text as an ordinary entry. For the general one a waiting
    // handler is run first; its result goes to the system clipboard, where generalText then reads
    // it.
    if (m_isPrivate)
        return core->atomToStringOrNull(valueOf(format));
    runHandlerOf(format);
    return generalText();
}

// No text on the system clipboard gives null, whereas an empty text gives an empty string.
String* ClipboardObject::generalText()
{
    std::optional<std::string> text = api::system::generalClipboardText();
    if (!text)
        return nullptr;
    return playerCore()->newStringUTF8(reinterpret_cast<const uint8_t*>(text->data()), int32_t(text->size()));
}

void ClipboardObject::putString(String* text)
{
    checkWriteAccess();
    storeString(text);
}

void ClipboardObject::storeString(String* text)
{
    if (!text)
        playerCore()->toplevel()->throwNullArgumentError("string");
    String* format = playerCore()->internStringLatin1(kTextFormat);
    if (m_isPrivate) {
        putValue(format, text->toAtom());
        return;
    }
    // Removes a handler still waiting for text. If it stayed, the next getString would run it and
    // replace the text set here.
    removeEntry(format);
    api::system::setGeneralClipboardText(PlayerAvmCore::utf8(text));
}

// Shared by HTML and URL. The last parameter is the argument name reported when the value is null.
void ClipboardObject::storeTyped(const char* format, String* value, const char* parameter)
{
    if (!value)
        playerCore()->toplevel()->throwNullArgumentError(parameter);
    putValue(playerCore()->internStringLatin1(format), value->toAtom());
}

String* ClipboardObject::getHTML()
{
    checkReadAccess();
    return playerCore()->atomToStringOrNull(valueOf(playerCore()->internStringLatin1("qor:html")));
}

void ClipboardObject::putHTML(String* html)
{
    checkWriteAccess();
    storeTyped("qor:html", html, "html");
}

Atom ClipboardObject::getRTF()
{
    checkReadAccess();
    Atom held = valueOf(playerCore()->internStringLatin1("qor:rtf"));
    if (pondrak::isNullOrUndefined(held))
        return pondrak::nullObjectAtom;
    // The script gets its own copy, so changing it or moving its position does not touch the
    // stored bytes.
    return copyOf(playerCore(), static_cast<ByteArrayObject*>(api::display::objectOfAtom(held)))->toAtom();
}

void ClipboardObject::putRTF(Atom rtf)
{
    checkWriteAccess();
    storeRTF(rtf);
}

void ClipboardObject::storeRTF(Atom rtf)
{
    if (pondrak::isNullOrUndefined(rtf))
        playerCore()->toplevel()->throwNullArgumentError("rtf");
    ByteArrayObject* bytes = byteArrayOf(playerCore(), rtf);
    // Copied on the way in as well as in getRTF, so the stored bytes share nothing with either
    // script array.
    putValue(playerCore()->internStringLatin1("qor:rtf"), copyOf(playerCore(), bytes)->toAtom());
}

Atom ClipboardObject::getByteArray(String* format)
{
    checkReadAccess();
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    Atom held = valueOf(format);
    // An entry that holds something other than a ByteArray gives null here and not a TypeError.
    auto* bytes = dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(held));
    if (!bytes)
        return pondrak::nullObjectAtom;
    return copyOf(playerCore(), bytes)->toAtom();
}

void ClipboardObject::putByteArray(String* format, Atom bytes)
{
    checkWriteAccess();
    storeByteArray(format, bytes);
}

void ClipboardObject::storeByteArray(String* format, Atom bytes)
{
    if (!format)
        playerCore()->toplevel()->throwNullArgumentError("format");
    if (pondrak::isNullOrUndefined(bytes))
        playerCore()->toplevel()->throwNullArgumentError("bytes");
    putValue(format, copyOf(playerCore(), byteArrayOf(playerCore(), bytes))->toAtom());
}

String* ClipboardObject::getURL()
{
    checkReadAccess();
    return playerCore()->atomToStringOrNull(valueOf(playerCore()->internStringLatin1("qor:url")));
}

void ClipboardObject::putURL(String* url)
{
    checkWriteAccess();
    storeTyped("qor:url", url, "url");
}

Atom ClipboardObject::getBitmapData()
{
    checkReadAccess();
    Atom held = valueOf(playerCore()->internStringLatin1("qor:bitmap"));
    // Unlike the byte formats, the bitmap is handed out as the stored object itself, so a change
    // made through one holder is seen by the others.
    return pondrak::isNullOrUndefined(held) ? pondrak::nullObjectAtom : held;
}

void ClipboardObject::putBitmapData(Atom bitmapData)
{
    checkWriteAccess();
    storeBitmapData(bitmapData);
}

// Three refusals in order: null is a null argument error, another type is TypeError 1034, and a
// bitmap without a canvas is ArgumentError 2015. The canvas is tested at storing time and not
// again when the bitmap is read.
void ClipboardObject::storeBitmapData(Atom bitmapData)
{
    PlayerAvmCore* core = playerCore();
    if (pondrak::isNullOrUndefined(bitmapData))
        core->toplevel()->throwNullArgumentError("bitmapData");
    auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmapData));
    if (!bitmap)
        core->toplevel()->throwTypeError(1034);
    if (!bitmap->canvas())
        core->toplevel()->throwArgumentError(2015);
    putValue(core->internStringLatin1("qor:bitmap"), bitmapData);
}

ArrayObject* ClipboardObject::getFileList()
{
    checkReadAccess();
    PlayerAvmCore* core = playerCore();
    Atom held = valueOf(core->internStringLatin1("qor:file list"));
    pondrak::ScriptObject* object = api::display::objectOfAtom(held);
    auto* paths = object ? static_cast<ArrayObject*>(object->asArray()) : nullptr;
    if (!paths)
        return nullptr;
    // The entry holds path strings, so each call builds new File objects from them. The objects a
    // script stored do not come back, and anything set on them apart from the path is lost.
    ArrayObject* files = newArray(core);
    pondrak::ClassClosure* fileClass = core->events().apiClass(api::display::ApiClass::File);
    for (uint32_t i = 0; i < paths->get_length(); ++i) {
        Atom argv[] = { fileClass->toAtom(), paths->getUintProperty(i) };
        files->append(fileClass->construct(1, argv));
    }
    return files;
}

void ClipboardObject::nativePutFileList(ArrayObject* osPaths)
{
    checkWriteAccess();
    if (!osPaths)
        playerCore()->toplevel()->throwNullArgumentError("osPaths");
    // The array is stored as given, not copied, so a later change to it by the caller changes the
    // clipboard's list.
    putValue(playerCore()->internStringLatin1("qor:file list"), osPaths->toAtom());
}

ArrayObject* ClipboardObject::nativeGetFilePromiseList()
{
    // Tested before the access check, so the general clipboard answers null here and does not
    // throw.
    if (!m_isPrivate)
        return nullptr;
    checkReadAccess();
    PlayerAvmCore* core = playerCore();
    Atom held = valueOf(core->internStringLatin1("qor:file promise list"));
    pondrak::ScriptObject* object = api::display::objectOfAtom(held);
    auto* promises = object ? static_cast<ArrayObject*>(object->asArray()) : nullptr;
    if (!promises)
        return nullptr;
    // The array is new but the promises in it are the stored ones: adding or removing elements
    // leaves the clipboard as it is.
    ArrayObject* copy = newArray(core);
    for (uint32_t i = 0; i < promises->get_length(); ++i)
        copy->append(promises->getUintProperty(i));
    return copy;
}

void ClipboardObject::nativePutFilePromiseList(ArrayObject* filePromises)
{
    // On the general clipboard the call does nothing, and not even a null list is reported.
    if (!m_isPrivate)
        return;
    checkWriteAccess();
    if (!filePromises)
        playerCore()->toplevel()->throwNullArgumentError("filePromises");
    putValue(playerCore()->internStringLatin1("qor:file promise list"), filePromises->toAtom());
}

} // namespace player
