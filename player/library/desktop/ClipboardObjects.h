#pragma once

#include "gc/GC.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>

namespace pondrak {
class ArrayObject;
class FunctionObject;
class String;
}

namespace player {

class ClipboardObject;
class PlayerAvmCore;

// The class object of Clipboard: it keeps the general clipboard once a script asked for it.
class ClipboardClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    pondrak::AvmCore* scriptCore() const { return core(); }

    // The one general clipboard of the main player, made on first use; null in a worker.
    ClipboardObject* get_generalClipboard();

private:
    grumel::GCMember<ClipboardObject> m_general;
};

// The native half of Clipboard. Its data lives in a list of entries, one per format name: the
// value stored, or the handler that makes it when it is first asked for. The general
// clipboard keeps its text on the desktop's clipboard instead (api/system), so that other
// applications read what scripts copy and scripts read what they copied.
//
// The typed getters and putters check access first (a refused access throws 2179, 2191 or
// 2000), then their arguments; the checks of the formats and transfer modes are the compiled
// half's (ClipboardCompiled.cpp).
class ClipboardObject : public pondrak::PlainObject {
public:
    ClipboardObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    pondrak::AvmCore* scriptCore() const { return core(); }

    // Made by a script or by the class for the general clipboard; the content version is the
    // creating code's.
    void initialise(bool isPrivate, int32_t contentVersion);
    bool isPrivateClipboard() const { return m_isPrivate; }
    // A drag operation that owns a private clipboard ends it: the compiled half refuses every
    // access afterwards.
    void setAlive(bool alive) { m_alive = alive; }
    // Set while the owner goes: clear() does nothing then.
    void setClosing(bool closing) { m_closing = closing; }

    // The script half's check before each public operation: a dead clipboard throws
    // IllegalOperationError, a clipboard that may not be read or written SecurityError.
    void checkScriptAccess(bool read, bool write);
    // Throws the access error of a read or a write of this clipboard, or returns.
    void checkReadAccess();
    void checkWriteAccess();

    // What setData does after its checks: the value stored under the format (the standard
    // formats by type, a script's own by reference and, when serializable, as bytes); false
    // for a system format outside the table.
    enum class WriteCheck { Check, Skip };
    bool storeData(pondrak::String* format, pondrak::Atom data, bool serializable, WriteCheck check);
    // What getData gives for the format before the transfer mode is looked at: a standard
    // format's typed value, a prefixed name's stored object or its deserialised copy, or null.
    pondrak::Atom convertNativeFormat(pondrak::String* format);
    // The handler is called when the data is first asked for; false for a system format
    // outside the table.
    bool storeHandler(pondrak::String* format, pondrak::FunctionObject* handler, bool serializable);
    // Whether the format is among those the clipboard holds.
    bool holdsFormat(pondrak::String* format);

    // The natives.
    pondrak::ArrayObject* get_formats();
    void clear();
    void clearData(pondrak::String* format);
    bool get_alive();
    bool get_canReadContents();
    bool get_canWriteContents();
    // Only a clipboard a script made carries file promises.
    bool get_supportsFilePromise();
    int32_t get_zktVersion();
    void setHandlerStoringData(bool flag);
    void nativeSetHandler(pondrak::String* format, pondrak::FunctionObject* handler, bool serializable);
    pondrak::Atom getObjectReference(pondrak::String* format);
    void putObjectReference(pondrak::String* format, pondrak::Atom object);
    pondrak::String* getString();
    void putString(pondrak::String* text);
    pondrak::String* getHTML();
    void putHTML(pondrak::String* html);
    pondrak::Atom getRTF();
    void putRTF(pondrak::Atom rtf);
    pondrak::Atom getByteArray(pondrak::String* format);
    void putByteArray(pondrak::String* format, pondrak::Atom bytes);
    pondrak::String* getURL();
    void putURL(pondrak::String* url);
    pondrak::Atom getBitmapData();
    void putBitmapData(pondrak::Atom bitmapData);
    pondrak::ArrayObject* getFileList();
    void nativePutFileList(pondrak::ArrayObject* osPaths);
    pondrak::ArrayObject* nativeGetFilePromiseList();
    void nativePutFilePromiseList(pondrak::ArrayObject* filePromises);

private:
    PlayerAvmCore* playerCore() const;
    // The entry list, made on first use; each entry is kEntrySlots atoms.
    pondrak::ArrayObject* entries();
    // The first slot of the format's entry, or -1.
    int32_t findEntry(pondrak::String* format);
    // The stored value of the format (undefined when there is none), after running a handler
    // that waits for it.
    pondrak::Atom valueOf(pondrak::String* format);
    void putValue(pondrak::String* format, pondrak::Atom value);
    void removeEntry(pondrak::String* format);
    // Calls a handler set for the format, which stores what it makes; it runs once.
    void runHandlerOf(pondrak::String* format);
    pondrak::Atom getDeserialization(pondrak::String* format);
    // The stores behind the putters, after the write check: each checks its argument.
    void storeObjectReference(pondrak::String* format, pondrak::Atom object);
    void storeString(pondrak::String* text);
    void storeTyped(const char* format, pondrak::String* value, const char* parameter);
    void storeRTF(pondrak::Atom rtf);
    void storeByteArray(pondrak::String* format, pondrak::Atom bytes);
    void storeBitmapData(pondrak::Atom bitmapData);
    void storeFileListOf(pondrak::Atom files);
    void storeFilePromiseListOf(pondrak::Atom promises);
    pondrak::String* generalText();
    bool isGeneralText(pondrak::String* format);

    grumel::GCMember<pondrak::ArrayObject> m_entries;
    int32_t m_contentVersion { 0 };
    bool m_isPrivate { true };
    bool m_alive { true };
    bool m_canReadContents { true };
    bool m_canWriteContents { true };
    bool m_closing { false };
    bool m_handlerStoringData { false };
};

} // namespace player
