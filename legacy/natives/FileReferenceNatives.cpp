// Classes 2204 and 2205: the legacy FileReference and FileReferenceList. A FileReference keeps
// the file the user picked (its path, name and kind of selection) and the request variables of
// its uploads in a record attached to the object; browse asks the player's file dialog, upload
// sends the picked file to an http or https address through the player, download asks the
// device. What happens later reaches the object's listeners ("onSelect", "onCancel", "onOpen",
// "onProgress", "onComplete", "onUploadCompleteData", "onHTTPError", "onIOError",
// "onSecurityError"), each with the object as the first argument. A FileReferenceList's browse
// fills its "fileList" with a new FileReference per picked file, then tells its own listeners.

#include "foundation/files/CTFileManager.h"
#include "foundation/files/GlimtFileString.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/FileReferenceHost.h"
#include "legacy/runtime/LegacyDate.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

namespace {

enum : int64_t {
    kBrowse = 0,
    kUpload = 1,
    kDownload = 2,
    kCancel = 3,
    kInitialise = 200,
    kGetName = 300,
    kGetType = 301,
    kGetSize = 303,
    kGetModificationDate = 304,
    kGetCreationDate = 305,
    kGetCreator = 307,
    kGetPostData = 309,
    kSetPostData = 310,
};

// What the selection holds: nothing, a directory chosen, a file chosen for opening, a file chosen
// to save to.
enum class Selection : int32_t { None = 0, Directory = 1, Opened = 3, SaveTarget = 4 };

// A property accessor that has no setter.
constexpr int64_t kNoSetter = -1;
// Type filters of more entries than this are refused.
constexpr int32_t kMostTypeFilters = 1023;

class UploadReport;

struct FileReferenceRecord {
    CorePlayer* player { nullptr };
    std::string path;
    std::string name;
    Selection selection { Selection::None };
    // The request variables an upload sends before the file (postData).
    std::string variables;
    // Cancelled by the script: the running transfer's failure is not reported.
    bool cancelled { false };
    std::shared_ptr<UploadReport> upload;
};

FileReferenceRecord* recordOf(ScriptObject* object)
{
    if (!object || object->kind != kKindFileReference)
        return nullptr;
    return static_cast<FileReferenceRecord*>(object->nativeData());
}

// The event to the object's listeners, the object itself first.
void tellListeners(CorePlayer* player, ScriptObject* object, const char* event, std::vector<ScriptAtom> more = {})
{
    ScriptAtom self;
    self.initObject(object);
    std::vector<ScriptAtom> args { self };
    args.insert(args.end(), more.begin(), more.end());
    broadcastMessageByName(player, self, event, args);
}

ScriptAtom playerText(CorePlayer* player, const std::string& text)
{
    ScriptAtom value;
    value.initString(player, text.c_str(), player->calcContentVersion());
    return value;
}

void tellSecurityError(CorePlayer* player, ScriptObject* object)
{
    tellListeners(player, object, "onSecurityError", { playerText(player, "securitySandboxError") });
}

// An upload's news to the object that started it, known by its handle: an object that has gone
// hears nothing, and a cancelled upload reports no failure.
class UploadReport final : public FileUploadEvents {
public:
    UploadReport(CorePlayer* player, ScriptObject& object)
        : m_player(player)
        , m_object(object.getHandle())
    {
    }
    // The object let go (a new upload, a cancel, its end): nothing more is told.
    void detach() { m_player = nullptr; }

    void uploadOpened() override
    {
        if (ScriptObject* object = target())
            tellListeners(m_player, object, "onOpen");
    }
    void uploadProgress(uint64_t sent, uint64_t total) override
    {
        if (ScriptObject* object = target())
            tellListeners(m_player, object, "onProgress", { m_player->newNumberAtom(double(sent)), m_player->newNumberAtom(double(total)) });
    }
    void uploadCompleted(int, const std::string& answer) override
    {
        ScriptObject* object = end();
        if (!object)
            return;
        CorePlayer* player = m_player;
        m_player = nullptr;
        tellListeners(player, object, "onComplete");
        if (!answer.empty())
            tellListeners(player, object, "onUploadCompleteData", { playerText(player, answer) });
    }
    void uploadFailed(int status) override
    {
        ScriptObject* object = end();
        if (!object)
            return;
        CorePlayer* player = m_player;
        m_player = nullptr;
        if (status <= 0)
            tellListeners(player, object, "onIOError");
        else
            tellListeners(player, object, "onHTTPError", { player->newNumberAtom(status) });
    }
    void uploadRefused() override
    {
        ScriptObject* object = end();
        if (!object)
            return;
        CorePlayer* player = m_player;
        m_player = nullptr;
        tellSecurityError(player, object);
    }

private:
    ScriptObject* target() const
    {
        if (!m_player)
            return nullptr;
        ScriptObject* object = m_object->resolve(ScriptObjectHandle::Check::Skip);
        if (!object || object->isCleared() || !recordOf(object))
            return nullptr;
        return object;
    }
    // The object whose upload ended, which lets go of it; null when nothing is to be told.
    ScriptObject* end()
    {
        ScriptObject* object = target();
        if (!object)
            return nullptr;
        FileReferenceRecord* record = recordOf(object);
        if (record->upload.get() == this)
            record->upload.reset();
        if (record->cancelled)
            return nullptr;
        return object;
    }

    CorePlayer* m_player;
    ScriptObjectHandle* m_object;
};

// The running upload is let go of: the host stops it and it reports nothing more.
void dropUpload(FileReferenceRecord& record)
{
    std::shared_ptr<UploadReport> upload = std::move(record.upload);
    if (!upload)
        return;
    upload->detach();
    if (FileReferenceHost* host = record.player->fileReferenceHost())
        host->cancelUpload(*upload);
}

void finalizeFileReference(ScriptObject*, void* nativeData)
{
    auto* record = static_cast<FileReferenceRecord*>(nativeData);
    if (!record)
        return;
    dropUpload(*record);
    delete record;
}

// The object becomes a FileReference: its seven properties, then its record when it can take one.
void initialiseFileReference(CorePlayer* player, ScriptObject& object)
{
    struct Accessor {
        const char* name;
        int64_t getter;
        int64_t setter;
    };
    static const Accessor accessors[] = {
        { "name", kGetName, kNoSetter },
        { "type", kGetType, kNoSetter },
        { "size", kGetSize, kNoSetter },
        { "modificationDate", kGetModificationDate, kNoSetter },
        { "creationDate", kGetCreationDate, kNoSetter },
        { "creator", kGetCreator, kNoSetter },
        { "postData", kGetPostData, kSetPostData },
    };
    for (const Accessor& accessor : accessors)
        object.addNativeProperty(player->intern(accessor.name).getStringRep(), fileReferenceNatives, accessor.getter, accessor.setter, 0);
    if (!object.canAttachNativeData())
        return;
    auto* record = new FileReferenceRecord;
    record->player = player;
    object.kind = kKindFileReference;
    object.setNativeData(record);
    object.setNativeDataFinalizer(finalizeFileReference);
}

// The name of a path: the text after its last ':' or '/'.
std::string nameOfPath(const std::string& path)
{
    size_t cut = path.find_last_of(":/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void select(FileReferenceRecord& record, const std::string& path)
{
    record.path = path;
    record.name = nameOfPath(path);
    record.selection = Selection::Opened;
    record.cancelled = false;
}

// A name a download may propose: no control character and none of / \ : * ? " < > % |.
bool isValidFileName(const std::string& name)
{
    for (unsigned char c : name) {
        if (c < 32 || std::strchr("/\\:*?\"<>%|", c))
            return false;
    }
    return true;
}

// The text of a member of the object, when it has the member.
bool memberText(CorePlayer* player, ScriptObject* object, const char* name, std::string& out)
{
    ScriptAtom value;
    if (!player->getMemberByName(object, name, &value) || value.getType() == kTypeUndefined)
        return false;
    out = textOfValue(player, value);
    return true;
}

// A browse's type filter from a legacy array of objects with "description" and "extension",
// each with a "macType" or none with one; false for anything else.
bool parseTypeFilters(CorePlayer* player, ScriptObject* array, std::vector<FileTypeFilter>& filters)
{
    int32_t count = array ? array->getLength() : 0;
    if (count < 1 || count > kMostTypeFilters)
        return false;
    bool withMacTypes = false;
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        ScriptObject* entry = element.getObject();
        FileTypeFilter filter;
        if (!entry || !memberText(player, entry, "description", filter.description)
            || !memberText(player, entry, "extension", filter.extension) || filter.description.empty()
            || filter.extension.empty())
            return false;
        bool hasMacType = memberText(player, entry, "macType", filter.macType);
        if (i == 0)
            withMacTypes = hasMacType;
        if (hasMacType != withMacTypes || (hasMacType && filter.macType.empty()))
            return false;
        filters.push_back(std::move(filter));
    }
    return true;
}

// The filters of a browse's optional argument: none without one; false when it is given and
// is no accepted list.
bool browseFilters(NativeCallInfo& call, std::vector<FileTypeFilter>& filters)
{
    if (call.argc < 1)
        return true;
    return parseTypeFilters(call.player, call.args[0].getObject(), filters);
}

// A FileReference object's picked file, told to its listeners.
void browse(NativeCallInfo& call, FileReferenceHost& host, ScriptObject& self)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    if (host.networkingDisabled() || host.uploadsBlocked() || !host.userActionAllowed())
        return;
    std::vector<FileTypeFilter> filters;
    if (!browseFilters(call, filters))
        return;
    ScriptObjectHandle* handle = self.getHandle();
    bool shown = host.browse(false, filters, [player, handle](const std::vector<std::string>& paths) {
        ScriptObject* object = handle->resolve(ScriptObjectHandle::Check::Skip);
        FileReferenceRecord* record = object && !object->isCleared() ? recordOf(object) : nullptr;
        if (!record)
            return;
        if (paths.empty()) {
            tellListeners(player, object, "onCancel");
            return;
        }
        select(*record, paths.front());
        tellListeners(player, object, "onSelect");
    });
    call.result.initBoolean(shown);
}

void upload(NativeCallInfo& call, FileReferenceHost& host, ScriptObject& self, FileReferenceRecord& record)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    bool selected = record.selection == Selection::Opened || record.selection == Selection::Directory;
    if (host.uploadsBlocked() || !selected || call.argc < 1)
        return;
    std::string fieldName = "Filedata";
    if (call.argc > 1) {
        fieldName = textOfValue(player, call.args[1]);
        if (fieldName.empty() || fieldName == "null")
            return;
    }
    std::string url = textOfValue(player, call.args[0]);
    std::string resolved = url.empty() ? std::string() : host.resolveURL(url);
    if (resolved.empty() || !host.isWebURL(resolved)) {
        tellListeners(player, &self, "onIOError");
        return;
    }
    if (!host.mayLoad(resolved)) {
        tellSecurityError(player, &self);
        return;
    }
    dropUpload(record);
    record.cancelled = false;
    record.upload = std::make_shared<UploadReport>(player, self);
    // Held here: the host may report at once, and the report lets go of the record's share.
    std::shared_ptr<UploadReport> report = record.upload;
    host.startUpload({ resolved, record.path, fieldName, record.variables }, report);
    call.result.initBoolean(true);
}

void download(NativeCallInfo& call, FileReferenceHost& host, ScriptObject& self)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    if (host.downloadsBlocked() || !host.userActionAllowed() || call.argc < 1)
        return;
    std::string url = textOfValue(player, call.args[0]);
    if (url.empty())
        return;
    std::string defaultName;
    if (call.argc > 1 && !call.args[1].isUndefinedOrNull()) {
        defaultName = textOfValue(player, call.args[1]);
        if (!isValidFileName(defaultName))
            return;
    }
    std::string resolved = host.resolveURL(url);
    if (!host.mayLoad(resolved)) {
        tellSecurityError(player, &self);
        return;
    }
    call.result.initBoolean(host.startDownload(resolved, defaultName) == 1);
}

void cancel(FileReferenceRecord& record)
{
    record.cancelled = true;
    dropUpload(record);
}

// The file's modification or creation time as a Date (the modification time where the platform
// keeps no creation time); nothing when the platform gives none.
void fileDate(NativeCallInfo& call, const FileReferenceRecord& record, bool modification)
{
    if (record.path.empty())
        return;
    foundation::CTFileManager files;
    double creation = 0;
    double modified = 0;
    if (!files.getFileDates(foundation::GlimtFileString::GlimtFileStringUTF8(record.path.c_str()), creation, modified))
        return;
    call.result.initObject(newLegacyDate(*call.player, modification || creation == 0 ? modified : creation));
}

void property(NativeCallInfo& call, FileReferenceRecord& record)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kGetName:
        if (!record.name.empty())
            call.result = playerText(player, record.name);
        break;
    case kGetType: {
        // The name's extension, from its last '.' on.
        size_t dot = record.name.rfind('.');
        if (!record.path.empty() && dot != std::string::npos)
            call.result = playerText(player, record.name.substr(dot));
        break;
    }
    case kGetSize: {
        foundation::CTFileManager files;
        int64_t size = 0;
        if (!record.path.empty() && files.getFileSize(foundation::GlimtFileString::GlimtFileStringUTF8(record.path.c_str()), size))
            call.result = player->newNumberAtom(double(size));
        break;
    }
    case kGetModificationDate:
    case kGetCreationDate:
        fileDate(call, record, call.methodId == kGetModificationDate);
        break;
    case kGetCreator:
        // The platform keeps no creator codes.
        break;
    case kGetPostData:
        call.result = playerText(player, record.variables);
        break;
    case kSetPostData: {
        if (call.argc < 1)
            break;
        std::string text = textOfValue(player, call.args[0]);
        if (!text.empty() && text != "null")
            record.variables = text;
        break;
    }
    default:
        break;
    }
}

// A new FileReference for a picked path, of content's class "FileReference".
ScriptObject* newPickedFileReference(CorePlayer* player, const std::string& path)
{
    ScriptObject* made = player->newScriptObject(0);
    player->applyGlobalClassByName(made, "FileReference", true);
    initialiseFileReference(player, *made);
    if (FileReferenceRecord* record = recordOf(made))
        select(*record, path);
    return made;
}

void browseList(NativeCallInfo& call, FileReferenceHost& host)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!self)
        return;
    call.result.initBoolean(false);
    if (host.localFileReadDisabled() || host.uploadsBlocked() || host.networkingDisabled() || !host.userActionAllowed())
        return;
    std::vector<FileTypeFilter> filters;
    if (!browseFilters(call, filters))
        return;
    ScriptAtom list;
    list.initObject(player->newScriptArray(0));
    self->setVariableByName("fileList", list, 0);
    ScriptObjectHandle* handle = self->getHandle();
    bool shown = host.browse(true, filters, [player, handle](const std::vector<std::string>& paths) {
        ScriptObject* object = handle->resolve(ScriptObjectHandle::Check::Skip);
        if (!object || object->isCleared())
            return;
        if (paths.empty()) {
            tellListeners(player, object, "onCancel");
            return;
        }
        for (const std::string& path : paths) {
            ScriptAtom fileList;
            if (!player->getMemberByName(object, "fileList", &fileList) || !fileList.getObject())
                continue;
            ScriptAtom picked;
            picked.initObject(newPickedFileReference(player, path));
            fileList.getObject()->pushElement(picked, 0);
        }
        tellListeners(player, object, "onSelect");
    });
    call.result.initBoolean(shown);
}

} // namespace

void fileReferenceNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    FileReferenceHost* host = player->fileReferenceHost();
    if (!host) {
        player->raiseNotImplemented("FileReference");
        return;
    }
    if (call.methodId == kInitialise) {
        if (call.argc >= 1 && call.args[0].getObject())
            initialiseFileReference(player, *call.args[0].getObject());
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    FileReferenceRecord* record = recordOf(self);
    if (!record)
        return;
    bool blocked = host->downloadsBlocked() && host->uploadsBlocked();
    if (blocked || host->localFileReadDisabled()) {
        call.result.initBoolean(false);
        return;
    }
    switch (call.methodId) {
    case kBrowse:
        browse(call, *host, *self);
        break;
    case kUpload:
        upload(call, *host, *self, *record);
        break;
    case kDownload:
        download(call, *host, *self);
        break;
    case kCancel:
        cancel(*record);
        break;
    default:
        property(call, *record);
        break;
    }
}

void fileReferenceListNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    FileReferenceHost* host = player->fileReferenceHost();
    if (!host) {
        player->raiseNotImplemented("FileReferenceList");
        return;
    }
    if (call.methodId == kBrowse)
        browseList(call, *host);
}

} // namespace legacy
