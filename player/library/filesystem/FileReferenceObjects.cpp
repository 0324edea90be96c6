// The transfers of FileReference and FileReferenceList: the checks in front of each (the
// administrator's settings, the user's action, the one dialog and the one operation at a
// time), the file dialogs, the load of a file's bytes on a thread of its own
// (storage/files/FileLoad.h), and uploads and downloads over HTTP through the host's read
// streams. This host shows no file dialogs: a browse or a save opens a dialog that ends, when the
// player next delivers its messages, as if the user had cancelled it, so the script gets
// "cancel". The device downloads no files: a download of a web address shows the platform's
// error alert and starts nothing. Files named by path (File) load for real.
//
// Natives throw by a long jump that skips destructors: texts are made and dropped inside
// helpers that return, or kept in the object, and a native throws only with nothing of its own
// to destroy.

#include "player/library/filesystem/FileObjects.h"
#include "player/library/filesystem/FileTransfers.h"

#include "foundation/net/NetworkASync.h"
#include "net/url/MultipartUpload.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/URLRequestObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"
#include "player/script/ScriptURLLoad.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"
#include "storage/files/FileLoad.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

namespace player {

using pondrak::BuiltinClassId;

namespace {

// Content before this version makes no claim on the operation slot and has no load or save.
constexpr int32_t kTransferContentVersion = 10;

class FileDialog;

std::unordered_map<CorePlayer*, FileDialog*>& openDialogs()
{
    static auto* made = new std::unordered_map<CorePlayer*, FileDialog*>();
    return *made;
}

// A file dialog of the player, at most one at a time. The host shows none: the dialog ends as
// cancelled when the player next delivers its messages. Its target (the FileReference or
// FileReferenceList that asked) is held until then; a player that goes first ends it silently.
class FileDialog final : public foundation::NetworkASync {
public:
    FileDialog(CorePlayer& player, pondrak::ScriptObject* target, std::function<void()> cancelled)
        : foundation::NetworkASync(player.asyncHandle())
        , m_player(player)
        , m_cancelled(std::move(cancelled))
    {
        if (target) {
            m_target = std::make_unique<RootedTarget>(grumel::collectorOf(target));
            *m_target = target;
        }
        openDialogs()[&player] = this;
        postMessage(new TaskMessage([this] { answer(); }));
    }
    void onCancel() override { forget(); }

private:
    using RootedTarget = grumel::GCRootedMember<pondrak::ScriptObject>;

    void answer()
    {
        // The target stays rooted here while the answer runs, once the dialog lets go.
        std::unique_ptr<RootedTarget> target = std::move(m_target);
        bool forgotten = m_forgotten;
        std::function<void()> cancelled = std::move(m_cancelled);
        cancel();
        if (!forgotten && cancelled)
            cancelled();
    }
    void forget()
    {
        auto found = openDialogs().find(&m_player);
        if (found != openDialogs().end() && found->second == this)
            openDialogs().erase(found);
        m_target.reset();
        m_forgotten = true;
    }

    CorePlayer& m_player;
    // The script object that asked, held until the answer; none for the legacy engine's objects.
    std::unique_ptr<RootedTarget> m_target;
    std::function<void()> m_cancelled;
    // The player went first: nothing is answered.
    bool m_forgotten { false };
};

CorePlayer& transferPlayer(PlayerAvmCore& core)
{
    return core.corePlayer();
}

enum class Refusal { BrowseOrUpload, Download, Load, Save };

// Whether the administrator's settings refuse the transfer to code of the context.
bool administratorRefuses(PlayerAvmCore& core, const SecurityContext& caller, Refusal kind)
{
    FileTransferSettings settings = fileTransferSettings(core, caller);
    if (settings.localFileReadDisabled)
        return true;
    switch (kind) {
    case Refusal::BrowseOrUpload:
        return settings.uploadsBlocked;
    case Refusal::Download:
        return settings.downloadsBlocked;
    case Refusal::Load:
        return settings.uploadsDisabled;
    case Refusal::Save:
        return settings.downloadsDisabled;
    }
    return false;
}

// A name a download or save may propose: no control character and none of / \ : * ? " < > % |.
bool isValidFileName(pondrak::String* name)
{
    int32_t length = name->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t unit = name->charAt(i);
        if (unit < 32 || (unit < 128 && std::strchr("/\\:*?\"<>%|", int(unit))))
            return false;
    }
    return true;
}

// "ioError" whose text is the text given, without the error's message.
void dispatchIOErrorText(PlayerAvmCore& core, pondrak::ScriptObject* target, int32_t error, const std::string& text)
{
    dispatchNewLoadEvent(core, target, api::display::ApiClass::IOErrorEvent, "ioError", [&](pondrak::Atom* arguments) {
        arguments[0] = pondrak::String::createUTF8(&core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(error);
        return 2;
    });
}

// The upload's target resolved against the caller's URL; whether it is http or https.
bool isHttpTarget(PlayerAvmCore& core, const SecurityContext& caller, std::string& url)
{
    url = core.resolveLoadURL(url, caller.url());
    return neturl::UrlResolution(url).kind == neturl::UrlKind::Http;
}

bool isByteArrayValue(pondrak::Atom value)
{
    return dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(value)) != nullptr;
}

// The object lets go of a transfer's load: it reports nothing more and its platform load stops.
template <typename Load> void letGoOfLoad(std::shared_ptr<Load>& load)
{
    if (load)
        load->detach();
    load.reset();
}

} // namespace

// --- What both script engines' FileReference classes share

// Application content and content with the runtime's privileges are above the administrator's
// settings.
FileTransferSettings fileTransferSettings(PlayerAvmCore& core, const SecurityContext& caller)
{
    const CTGlobals& globals = transferPlayer(core).globals();
    bool privileged = caller.sandboxType() == SandboxType::Application || caller.securityDomain().hasRuntimePrivileges();
    const std::string& host = caller.getURL().host;
    FileTransferSettings settings;
    settings.localFileReadDisabled = globals.isLocalFileReadDisabled(privileged);
    settings.uploadsDisabled = globals.isFileUploadDisabled(privileged);
    settings.downloadsDisabled = globals.isFileDownloadDisabled(privileged);
    settings.uploadsBlocked = settings.uploadsDisabled && !globals.isFileUploadDomainEnabled(host.c_str());
    settings.downloadsBlocked = settings.downloadsDisabled && !globals.isFileDownloadDomainEnabled(host.c_str());
    return settings;
}

bool openFileDialog(CorePlayer& player, pondrak::ScriptObject* target, std::function<void()> cancelled)
{
    if (isFileDialogOpen(player))
        return false;
    new FileDialog(player, target, std::move(cancelled));
    return true;
}

bool isFileDialogOpen(CorePlayer& player)
{
    return openDialogs().count(&player) != 0;
}

int32_t deviceDownloadAnswer(PlayerAvmCore& core, const SecurityContext& caller, const std::string& url)
{
    std::string resolved = core.resolveLoadURL(url, caller.url());
    if (neturl::UrlResolution(resolved).kind != neturl::UrlKind::Http)
        return -2;
    transferPlayer(core).platform().showErrorAlert("Download Error", "File downloads not supported.");
    return 0;
}

std::optional<uint64_t> uploadFileLength(const std::string& path)
{
    std::error_code failure;
    uint64_t length = std::filesystem::file_size(path, failure);
    if (failure)
        return std::nullopt;
    return length;
}

bool FileUploadStream::formUpload(const std::string& path, const std::string& fieldName, const std::string& variables)
{
    std::string boundary = neturl::uploadBoundary();
    if (boundary.empty())
        return false;
    neturl::MultipartUpload form = neturl::buildMultipartUpload(
        boundary, std::filesystem::path(path).filename().string(), fieldName, variables, "");
    request.method = "POST";
    request.contentType = form.contentType;
    request.body.assign(form.head.begin(), form.head.end());
    request.bodyTail.assign(form.tail.begin(), form.tail.end());
    request.bodyFile = path;
    return true;
}

bool FileUploadStream::mayOpen()
{
    auto self = shared_from_this();
    if (!listening())
        return false;
    URLPermissionAsk ask;
    ask.target = url;
    ask.upload = true;
    return openWhenAllowed(ask, &FileUploadStream::refuse);
}

void FileUploadStream::responseStatus(int status, const std::string& responseURL)
{
    URLResponse response;
    response.status = status;
    response.url = responseURL;
    responseReceived(response);
}

void FileUploadStream::bytesSent(uint64_t count)
{
    auto self = shared_from_this();
    if (!tellOpened())
        return;
    uint64_t sent = std::min(count, m_fileSize);
    if (sent == 0 || sent == m_progressTold)
        return;
    m_progressTold = sent;
    uploadProgress(sent, m_fileSize);
}

bool FileUploadStream::tellOpened()
{
    if (listening() && !m_openTold) {
        m_openTold = true;
        uploadOpened();
    }
    return listening();
}

void FileUploadStream::refuse(const URLPermissionAsk&)
{
    auto self = shared_from_this();
    cancel();
    if (listening())
        uploadRefused();
}

void FileUploadStream::end(bool succeeded)
{
    auto self = shared_from_this();
    forgetOperation();
    if (tellOpened())
        uploadEnded(succeeded, m_response, m_answer);
}

// --- The script engine's upload

// An upload of a FileReference: "open" as the body starts going out, "progress" with the file's
// bytes sent, and at the end "httpResponseStatus", "complete" and "uploadCompleteData" (the
// server's answer, when it has one), or for a failure "httpResponseStatus" and "httpStatus" (when
// a server answered) and "ioError" 2038 naming the URL; a refused upload is "securityError" 2049.
// The owner is held until the end.
class FileUploadLoad final : public FileUploadStream {
public:
    FileUploadLoad(FileReferenceObject& owner, uint64_t fileSize)
        : FileUploadStream(fileSize)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
    }
    // The object lets go: nothing more reaches it and the platform load stops.
    void detach()
    {
        cancel();
        m_owner = nullptr;
    }

private:
    bool listening() const override { return m_owner != nullptr; }
    void uploadOpened() override { dispatchLoadEvent(*m_core, m_owner, "open"); }
    void uploadProgress(uint64_t sent, uint64_t total) override
    {
        dispatchProgressEvent(*m_core, m_owner, double(sent), double(total));
    }
    // A refused permission: "securityError" 2049 naming the caller and the target.
    void uploadRefused() override
    {
        FileReferenceObject* owner = m_owner;
        std::string caller = m_caller ? m_caller->url() : std::string();
        owner->endUpload();
        dispatchSecurityErrorEvent(*m_core, owner, kUploadSecurityError, { caller, url });
    }
    void uploadEnded(bool succeeded, const URLResponse& response, const std::string& answer) override
    {
        // Held on the stack (the collector scans it) once endUpload let it go.
        FileReferenceObject* owner = m_owner;
        PlayerAvmCore& core = *m_core;
        int32_t status = response.status;
        HTTPStatusFields fields { status, response.redirected, response.url.empty() ? url : response.url,
            response.headerText, "httpResponseStatus" };
        owner->endUpload();
        if (succeeded) {
            dispatchHTTPStatusEvent(core, owner, fields);
            dispatchLoadEvent(core, owner, "complete");
            if (!answer.empty())
                dispatchAnswer(core, owner, answer);
            return;
        }
        if (status > 0) {
            dispatchHTTPStatusEvent(core, owner, fields);
            fields.type = "httpStatus";
            dispatchHTTPStatusEvent(core, owner, fields);
            if (core.events().willTrigger(owner, core.internConstantStringLatin1("httpResponseStatus")))
                dispatchAnswer(core, owner, answer);
        }
        dispatchIOErrorText(core, owner, kUploadIOError, url);
    }
    // "uploadCompleteData" carrying the server's answer as text.
    void dispatchAnswer(PlayerAvmCore& core, pondrak::ScriptObject* target, const std::string& answer)
    {
        dispatchNewLoadEvent(core, target, api::display::ApiClass::DataEvent, "uploadCompleteData", [&](pondrak::Atom* arguments) {
            arguments[0] = core.newStringUTF8(reinterpret_cast<const uint8_t*>(answer.data()), int32_t(answer.size()))->toAtom();
            return 1;
        });
    }

    static constexpr int32_t kUploadIOError = 2038;
    static constexpr int32_t kUploadSecurityError = 2049;

    grumel::GCRootedMember<FileReferenceObject> m_owner;
};

// --- FileReference, class side

pondrak::String* FileReferenceClass::get_permissionStatus()
{
    return core()->internStringLatin1("granted");
}

// --- The checks in front of the transfers

FileReferenceObject::~FileReferenceObject() = default;

SecurityContext& FileReferenceObject::callerContext()
{
    SecurityContext* caller = playerCore()->callerSecurityContext();
    if (!caller)
        throwFileError(BuiltinClassId::SecurityError, kNoSecurityContextError);
    return *caller;
}

void FileReferenceObject::claimOperation(SecurityContext& caller, FileTransferKind kind)
{
    if (caller.contentVersion() < kTransferContentVersion)
        return;
    if (m_operation != FileTransferKind::None)
        throwFileError(BuiltinClassId::IllegalOperationError, kOneFileTransferError);
    m_operation = kind;
}

void FileReferenceObject::endOperation()
{
    m_operation = FileTransferKind::None;
}

void FileReferenceObject::dialogCancelled()
{
    endOperation();
    dispatchLoadEvent(*playerCore(), this, "cancel");
}

// --- Browse, download, save

bool FileReferenceObject::browse(pondrak::ArrayObject* typeFilter)
{
    PlayerAvmCore& core = *playerCore();
    if (core.isWorkerCore())
        return false;
    SecurityContext& caller = callerContext();
    if (neturl::isNetworkingDisabled(caller))
        throwSecurityError(core, neturl::kVerdictNetworkingDisabled, "FileReference.browse", caller.url().c_str(), "", "none");
    if (administratorRefuses(core, caller, Refusal::BrowseOrUpload))
        throwFileError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError);
    if (!neturl::isUserActionAllowed(caller))
        throwFileError(BuiltinClassId::IllegalOperationError, kUserActionRequiredError);
    if (isFileDialogOpen(transferPlayer(core)))
        throwFileError(BuiltinClassId::IllegalOperationError, kOneFileBrowseSessionError);
    claimOperation(caller, FileTransferKind::UploadOrBrowse);
    // The filters go to the host's dialog; this host shows none, but a malformed list is
    // still refused, and the operation stays claimed until cancel.
    if (typeFilter && typeFilter->get_length() != 0) {
        bool converted = false;
        {
            std::vector<FileTypeFilter> filters;
            converted = convertFileFilters(typeFilter, filters);
        }
        if (!converted)
            playerCore()->toplevel()->throwArgumentError(kFileFilterFormatError);
    }
    openFileDialog(transferPlayer(core), this, [this] { dialogCancelled(); });
    return true;
}

void FileReferenceObject::download(URLRequestObject* request, pondrak::String* defaultFileName)
{
    PlayerAvmCore& core = *playerCore();
    if (core.isWorkerCore())
        throwFileError(BuiltinClassId::IllegalOperationError, kNotAvailableInContextError);
    SecurityContext& caller = callerContext();
    if (administratorRefuses(core, caller, Refusal::Download))
        throwFileError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError);
    if (!request)
        core.toplevel()->throwNullArgumentError("request");
    if (!neturl::isUserActionAllowed(caller))
        throwFileError(BuiltinClassId::IllegalOperationError, kUserActionRequiredError);
    if (isByteArrayValue(request->get_data()))
        core.toplevel()->throwArgumentError(kPostDataByteArrayError);
    if (isFileDialogOpen(transferPlayer(core)))
        throwFileError(BuiltinClassId::IllegalOperationError, kOneFileBrowseSessionError);
    claimOperation(caller, FileTransferKind::Download);
    request->readLoadingURL(m_requestURL);
    if (defaultFileName && !isValidFileName(defaultFileName)) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kDownloadFileNameError);
    }
    int verdict = core.security().checkLoadURL(caller, m_requestURL, neturl::AccessKind::Data);
    if (verdict != kAccessAllowed) {
        endOperation();
        throwSecurityError(core, verdict, "FileReference.download", caller.url().c_str(), m_requestURL.c_str());
    }
    // The device's transfer manager answers: nothing is downloaded, and the operation ends.
    if (deviceDownloadAnswer(core, caller, m_requestURL) == -2) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kRemoteProtocolError);
    }
    endOperation();
}

void FileReferenceObject::_save(pondrak::ByteArrayObject* data, pondrak::String* defaultFileName)
{
    PlayerAvmCore& core = *playerCore();
    SecurityContext& caller = callerContext();
    if (caller.contentVersion() < kTransferContentVersion)
        throwFileError(BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError);
    if (administratorRefuses(core, caller, Refusal::Save)) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError);
    }
    if (!neturl::isUserActionAllowed(caller))
        throwFileError(BuiltinClassId::IllegalOperationError, kUserActionRequiredError);
    if (m_operation != FileTransferKind::None)
        throwFileError(BuiltinClassId::IllegalOperationError, kOneFileTransferError);
    m_operation = FileTransferKind::Save;
    if (defaultFileName && !isValidFileName(defaultFileName)) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kDownloadFileNameError);
    }
    (void)data;
    // The dialog that chooses where the data goes: while another is open none is asked for.
    // None is shown here, so nothing is written and the save ends with "cancel".
    openFileDialog(transferPlayer(core), this, [this] { dialogCancelled(); });
}

// --- Upload

void FileReferenceObject::upload(URLRequestObject* request, pondrak::String* uploadDataFieldName, bool)
{
    uploadWith(request, uploadDataFieldName, false);
}

void FileReferenceObject::uploadUnencoded(URLRequestObject* request)
{
    uploadWith(request, nullptr, true);
}

// The multipart upload sends the file as a form field of the name given, by POST (a GET
// request becomes one); the unencoded one sends the file as the body, by any method but GET.
void FileReferenceObject::uploadWith(URLRequestObject* request, pondrak::String* fieldName, bool unencoded)
{
    PlayerAvmCore& core = *playerCore();
    SecurityContext& caller = callerContext();
    if (administratorRefuses(core, caller, Refusal::BrowseOrUpload))
        throwFileError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError);
    if (!request)
        core.toplevel()->throwNullArgumentError("request");
    pondrak::String* method = request->get_method();
    bool get = method && method->equalsLatin1("GET");
    bool post = method && method->equalsLatin1("POST");
    if (unencoded) {
        if (!method || get)
            core.toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    } else {
        if (!fieldName)
            core.toplevel()->throwNullArgumentError("uploadDataFieldName");
        if (fieldName->length() == 0)
            core.toplevel()->throwArgumentError(pondrak::kEmptyStringParameterError, "uploadDataFieldName");
        if (!get && !post)
            core.toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    }
    if (isByteArrayValue(request->get_data()))
        core.toplevel()->throwArgumentError(kPostDataByteArrayError);
    claimOperation(caller, FileTransferKind::UploadOrBrowse);
    if (!m_hasPath || !(m_info.flags & storage::kFilePermissionUpload)) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
    }
    request->readLoadingURL(m_requestURL);
    if (!unencoded)
        request->setMethod(core.internStringLatin1("POST"));
    int verdict = core.security().checkLoadURL(caller, m_requestURL, neturl::AccessKind::Data);
    if (verdict != kAccessAllowed) {
        endOperation();
        throwSecurityError(core, verdict, "FileReference.upload", caller.url().c_str(), m_requestURL.c_str());
    }
    if (!isHttpTarget(core, caller, m_requestURL)) {
        endOperation();
        dispatchIOErrorText(core, this, kRemoteProtocolError, m_requestURL);
        return;
    }
    startUpload(request, fieldName, unencoded, get);
}

// The request's fields are read into the load the object keeps (a throw there leaves nothing of
// the native's own); the form is built around the file, whose bytes the host reads as the load
// goes out. A file that is gone or unreadable fails with "ioError" 2038; one of 4 GiB or more
// is streamed like any other.
void FileReferenceObject::startUpload(URLRequestObject* request, pondrak::String* fieldName, bool unencoded, bool wasGet)
{
    PlayerAvmCore& core = *playerCore();
    std::optional<uint64_t> size = uploadFileLength(m_info.path);
    bool readable = size.has_value();
    m_upload = std::make_shared<FileUploadLoad>(*this, size.value_or(0));
    FileUploadLoad& load = *m_upload;
    load.url = m_requestURL;
    request->readFields(load.request);
    LoaderRequest& sent = load.request;
    bool formed = true;
    if (unencoded) {
        // The bare file, with the request's own content type and method.
        sent.body.clear();
        sent.bodyFile = m_info.path;
    } else {
        std::string variables = wasGet ? std::string() : std::string(sent.body.begin(), sent.body.end());
        formed = load.formUpload(m_info.path, PlayerAvmCore::utf8(fieldName), variables);
    }
    m_keepAlive = this;
    if (!readable || !formed || !load.open(core, callerContext(), false))
        failFromTheNextDelivery(m_messages, transferPlayer(core), m_upload);
}

void FileReferenceObject::endUpload()
{
    letGoOfLoad(m_upload);
    endOperation();
    m_keepAlive = nullptr;
}

// --- Load

pondrak::ByteArrayObject* FileReferenceObject::get_data()
{
    if (callerContext().contentVersion() < kTransferContentVersion)
        throwFileError(BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError);
    return m_loadState == 2 ? m_loaded.get() : nullptr;
}

void FileReferenceObject::_load(pondrak::ByteArrayObject* data)
{
    PlayerAvmCore& core = *playerCore();
    SecurityContext& caller = callerContext();
    if (caller.contentVersion() < kTransferContentVersion)
        throwFileError(BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError);
    if (administratorRefuses(core, caller, Refusal::Load)) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError);
    }
    if (m_operation != FileTransferKind::None)
        throwFileError(BuiltinClassId::IllegalOperationError, kOneFileTransferError);
    m_operation = FileTransferKind::Load;
    // A file chosen or named by path may be loaded (the flag every File carries).
    if (!m_hasPath || !(m_info.flags & 2) || m_loadState == 1) {
        endOperation();
        throwFileError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError);
    }
    m_reader.reset();
    m_loadState = 1;
    m_loadedBytes = 0;
    m_loadOpened = false;
    m_loaded = data;
    m_keepAlive = this;
    m_messages.open(transferPlayer(core));
    m_reader = std::make_unique<storage::FileLoadReader>(
        m_info.path, m_messages, [this](storage::FileLoadHandOver& handed) { takeLoadHandOver(handed); });
    if (!m_reader->start()) {
        m_messages.postHere(transferPlayer(core), [this] {
            storage::FileLoadHandOver failed;
            failed.failed = true;
            takeLoadHandOver(failed);
        });
    }
}

void FileReferenceObject::takeLoadHandOver(storage::FileLoadHandOver& handed)
{
    PlayerAvmCore& core = *playerCore();
    pondrak::ByteArrayObject* target = m_loaded;
    bool fits = !handed.failed && target;
    if (fits && !m_loadOpened)
        fits = target->store().setLength(uint32_t(handed.fileSize)) == pondrak::bytes::ByteFault::None;
    if (fits && !handed.bytes.empty()) {
        uint64_t end = m_loadedBytes + handed.bytes.size();
        fits = target->get_length() >= end
            || target->store().setLength(uint32_t(end)) == pondrak::bytes::ByteFault::None;
        if (fits)
            std::memcpy(target->store().data() + m_loadedBytes, handed.bytes.data(), handed.bytes.size());
    }
    if (!fits) {
        endLoad();
        m_loadState = 0;
        dispatchFileErrorEvent(core, this, kFileIOError);
        m_keepAlive = nullptr;
        return;
    }
    if (!m_loadOpened) {
        m_loadOpened = true;
        dispatchLoadEvent(core, this, "open");
    }
    m_loadedBytes += handed.bytes.size();
    if (handed.fileSize != 0)
        dispatchProgressEvent(core, this, double(m_loadedBytes), double(handed.fileSize));
    if (m_loadedBytes == handed.fileSize && m_loadState == 1) {
        endLoad();
        m_loadState = 2;
        dispatchLoadEvent(core, this, "complete");
        m_keepAlive = nullptr;
    }
}

void FileReferenceObject::endLoad()
{
    endOperation();
    if (m_reader)
        m_reader->stop();
}

// --- Cancel and permission

void FileReferenceObject::cancel()
{
    m_reader.reset();
    letGoOfLoad(m_upload);
    if (m_loadState == 1)
        m_loadState = 0;
    m_keepAlive = nullptr;
    SecurityContext* caller = playerCore()->callerSecurityContext();
    if (!caller || caller->contentVersion() >= kTransferContentVersion)
        endOperation();
}

// Storage needs no asking here: the answer is granted at once.
void FileReferenceObject::requestPermission()
{
    PlayerAvmCore& core = *playerCore();
    dispatchNewLoadEvent(core, this, api::display::ApiClass::PermissionEvent, "permissionStatus", [&](pondrak::Atom* arguments) {
        arguments[0] = core.internStringLatin1("granted")->toAtom();
        return 1;
    });
}

// --- FileReferenceList

pondrak::ClassClosure* FileReferenceListClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<FileReferenceListClass, FileReferenceListObject>(cvtable);
}

FileReferenceListObject::FileReferenceListObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

pondrak::ArrayObject* FileReferenceListObject::get_fileList()
{
    return m_fileList;
}

bool FileReferenceListObject::browse(pondrak::ArrayObject* typeFilter)
{
    auto& core = *static_cast<PlayerAvmCore*>(this->core());
    if (core.isWorkerCore())
        return false;
    SecurityContext* caller = core.callerSecurityContext();
    if (!caller)
        core.throwFormattedError(BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    if (neturl::isNetworkingDisabled(*caller))
        throwSecurityError(core, neturl::kVerdictNetworkingDisabled, "FileReferenceList.browse", caller->url().c_str(), "", "none");
    if (administratorRefuses(core, *caller, Refusal::BrowseOrUpload))
        core.throwFormattedError(BuiltinClassId::IllegalOperationError, kFileTransferSettingError, {});
    if (!neturl::isUserActionAllowed(*caller))
        core.throwFormattedError(BuiltinClassId::IllegalOperationError, kUserActionRequiredError, {});
    if (isFileDialogOpen(transferPlayer(core)))
        core.throwFormattedError(BuiltinClassId::IllegalOperationError, kOneFileBrowseSessionError, {});
    m_fileList = static_cast<pondrak::ArrayClass*>(core.toplevel()->builtinClass(BuiltinClassId::Array))->newArray(0);
    if (typeFilter && typeFilter->get_length() != 0) {
        bool converted = false;
        {
            std::vector<FileTypeFilter> filters;
            converted = convertFileFilters(typeFilter, filters);
        }
        if (!converted)
            core.toplevel()->throwArgumentError(kFileFilterFormatError);
    }
    openFileDialog(transferPlayer(core), this, [this] { dispatchLoadEvent(*static_cast<PlayerAvmCore*>(this->core()), this, "cancel"); });
    return true;
}

// --- FileFilter

pondrak::ClassClosure* FileFilterClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<FileFilterClass, FileFilterObject>(cvtable);
}

FileFilterObject::FileFilterObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

pondrak::String* FileFilterObject::get_description()
{
    return m_description;
}

void FileFilterObject::set_description(pondrak::String* value)
{
    m_description = value;
}

pondrak::String* FileFilterObject::get_extension()
{
    return m_extension;
}

void FileFilterObject::set_extension(pondrak::String* value)
{
    m_extension = value;
}

pondrak::String* FileFilterObject::get_macType()
{
    return m_macType;
}

void FileFilterObject::set_macType(pondrak::String* value)
{
    m_macType = value;
}

namespace {

bool hasText(pondrak::String* text)
{
    return text && text->length() > 0;
}

std::string filterText(pondrak::String* text)
{
    return text ? PlayerAvmCore::utf8(text) : std::string();
}

} // namespace

bool convertFileFilters(pondrak::ArrayObject* filters, std::vector<FileTypeFilter>& out)
{
    constexpr uint32_t kMostFilters = 0x100000;
    uint32_t count = std::min(filters->get_length(), kMostFilters);
    out.clear();
    auto filterAt = [&](uint32_t index) { return dynamic_cast<FileFilterObject*>(api::display::objectOfAtom(filters->getUintProperty(index))); };
    FileFilterObject* first = count ? filterAt(0) : nullptr;
    if (!first)
        return false;
    bool withMacTypes = hasText(first->get_macType());
    for (uint32_t i = 0; i < count; ++i) {
        FileFilterObject* filter = filterAt(i);
        if (!filter || !hasText(filter->get_description()) || !hasText(filter->get_extension()))
            break;
        if (hasText(filter->get_macType()) != withMacTypes) {
            out.clear();
            return false;
        }
        out.push_back({ filterText(filter->get_description()), filterText(filter->get_extension()), filterText(filter->get_macType()) });
    }
    return !out.empty();
}

} // namespace player
