// The compiled methods of the file classes: the constructors (FileReference, File and
// FileStream keep their state in their native halves, FileObjects.h and FileStreamObject.h),
// FileReference's load and save, FileMode and FileListEvent.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/library/filesystem/FileStreamObject.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/natives/PackageNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/XML/XMLObject.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::FileObject;
using player::FileReferenceObject;

void makeFileClasses(ClassMaker& maker)
{
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_events_FileListEvent, maker.made(classIndex_glimt_events_Event), ApiClass::FileListEvent);
    ClassClosure* reference = maker.make(classIndex_glimt_net_FileReference, dispatcher);
    maker.make(classIndex_glimt_net_FileReferenceList, dispatcher);
    maker.make(classIndex_glimt_net_FileFilter, builtinClassOf(maker.env(), BuiltinClassId::Object));
    maker.make(classIndex_glimt_filesystem_File, reference, ApiClass::File);
    maker.make(classIndex_glimt_filesystem_StorageVolume, builtinClassOf(maker.env(), BuiltinClassId::Object));
    maker.make(classIndex_glimt_filesystem_StorageVolumeInfo, dispatcher);
    maker.make(classIndex_glimt_filesystem_FileMode, builtinClassOf(maker.env(), BuiltinClassId::Object));
    maker.make(classIndex_glimt_filesystem_FileStream, dispatcher, ApiClass::FileStream);
}

Atom glimt_events_FileListEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, ArrayObject* files, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "files", files ? files->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

Atom glimt_net_FileReference_iinit(FileReferenceObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

Atom glimt_net_FileReference_load(FileReferenceObject* receiver, MethodEnv* env)
{
    auto* bytes = static_cast<ByteArrayObject*>(env->toplevel()->builtinClass(BuiltinClassId::ByteArray)->constructObject());
    receiver->_load(bytes);
    return undefinedAtom;
}

namespace {

// The bytes save writes for a value: a String's UTF-8, an XML object's XML text, all of a
// ByteArray, else the value's text.
void writeSaveData(ByteArrayObject* bytes, Atom data, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    if (auto* source = dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(data))) {
        bytes->writeBytes(source, 0, 0);
        return;
    }
    XMLObject* xml = atomToXML(data);
    bytes->writeUTFBytes(xml ? xml->toXMLString() : core->atomToString(data));
}

[[noreturn]] void throwDataError(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::throwErrorWithText(*core, BuiltinClassId::ArgumentError, 0, core->internStringLatin1("data"));
}

} // namespace

// Only the main player saves; the value is turned into bytes first, and anything that cannot
// be (null, undefined, a toString that throws) is ArgumentError "data".
Atom glimt_net_FileReference_save(FileReferenceObject* receiver, Atom data, String* defaultFileName, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kNotAvailableInContextError, {});
    auto* bytes = static_cast<ByteArrayObject*>(env->toplevel()->builtinClass(BuiltinClassId::ByteArray)->constructObject());
    if (isNullOrUndefined(data))
        throwDataError(env);
    if (!runCaught(core, [&] { writeSaveData(bytes, data, env); }))
        throwDataError(env);
    bytes->set_position(0);
    receiver->_save(bytes, defaultFileName ? defaultFileName : core->internStringLatin1(""));
    return undefinedAtom;
}

Atom glimt_net_FileReferenceList_iinit(player::FileReferenceListObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

Atom glimt_net_FileFilter_iinit(
    player::FileFilterObject* receiver, String* description, String* extension, String* macType, MethodEnv*)
{
    receiver->set_description(description);
    receiver->set_extension(extension);
    receiver->set_macType(macType);
    return undefinedAtom;
}

// Making a File asks for the use of files; a path or URL given is stored as its setter would.
Atom glimt_filesystem_File_iinit(FileObject* receiver, String* path, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->checkSandboxPermission(core->internStringLatin1("file"));
    glimt_net_FileReference_iinit(receiver, env);
    receiver->setPathOrURL(path);
    return undefinedAtom;
}

Atom glimt_filesystem_StorageVolumeInfo_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// A stream, as a File, asks for the use of files when it is made.
Atom glimt_filesystem_FileStream_iinit(player::FileStreamObject* receiver, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    core->checkSandboxPermission(core->internStringLatin1("file"));
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

} // namespace pondrak::playerlib
