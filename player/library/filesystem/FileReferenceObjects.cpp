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

#include "foundation/net/NetworkASync.h"
#include "foundation/numeric/NumericUtils.h"
#include "net/url/MultipartUpload.h"
#include "platform/PlatformTime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerPlatform.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/URLRequestObject.h"
#include "player/messages/PlayerErrors.h"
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
        , m_target(grumel::collectorOf(target))
        , m_cancelled(std::move(cancelled))
    {
        m_target = target;
        openDialogs()[&player] = this;
        postMessage(new TaskMessage([this] { answer(); }));
    }
    void onCancel() override { forget(); }

private:
    void answer()
    {
        // The target stays on this frame, where the collector sees it, once the dialog lets go.
        pondrak::ScriptObject* target = m_target;
        std::function<void()> cancelled = std::move(m_cancelled);
        cancel();
        if (target && cancelled)
            cancelled();
    }
    void forget()
    {
        auto found = openDialogs().find(&m_player);
        if (found != openDialogs().end() && found->second == this)
            openDialogs().erase(found);
        m_target = nullptr;
    }

    CorePlayer& m_player;
    grumel::GCRootedMember<pondrak::ScriptObject> m_target;
    std::function<void()> m_cancelled;
};

bool dialogOpen(CorePlayer& player)
{
    return openDialogs().count(&player) != 0;
}

CorePlayer& transferPlayer(PlayerAvmCore& core)
{
    return core.corePlayer();
}

// Application content and content with the runtime's privileges are above the administrator's
// settings.
bool aboveAdministrator(const SecurityContext& caller)
{
    return caller.sandboxType() == SandboxType::Application || caller.securityDomain().hasRuntimePrivileges();
}

enum class Refusal { BrowseOrUpload, Download, Load, Save };

// Whether the administrator's settings refuse the transfer to code of the context.
bool administratorRefuses(PlayerAvmCore& core, const SecurityContext& caller, Refusal kind)
{
    const CTGlobals& globals = transferPlayer(core).globals();
    bool privileged = aboveAdministrator(caller);
    if (globals.isLocalFileReadDisabled(privileged))
        return true;
    const std::string& host = caller.getURL().host;
    switch (kind) {
    case Refusal::BrowseOrUpload:
        return globals.isFileUploadDisabled(privileged) && !globals.isFileUploadDomainEnabled(host.c_str());
    case Refusal::Download:
        return globals.isFileDownloadDisabled(privileged) && !globals.isFileDownloadDomainEnabled(host.c_str());
    case Refusal::Load:
        return globals.isFileUploadDisabled(privileged);
    case Refusal::Save:
        return globals.isFileDownloadDisabled(privileged);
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

// The device's answer to a download, as its transfer manager gives it: a web address (http or
// https, also relative to a web base) shows the error alert "Download Error" / "File downloads
// not supported." and starts nothing (0); any other address answers -2 without an alert.
int32_t deviceDownloadAnswer(PlayerAvmCore& core, const SecurityContext& caller, const std::string& url)
{
    std::string resolved = core.resolveLoadURL(url, caller.url());
    if (neturl::UrlResolution(resolved).kind != neturl::UrlKind::Http)
        return -2;
    transferPlayer(core).platform().showErrorAlert("Download Error", "File downloads not supported.");
    return 0;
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

// A transfer's load that could not open fails from the player's next message delivery, as a
// transfer's failure is told.
template <typename Load> void failFromTheNextDelivery(FileMessages& messages, CorePlayer& player, const std::shared_ptr<Load>& load)
{
    messages.open(player);
    std::weak_ptr<Load> weak = load;
    messages.postHere(player, [weak] {
        if (std::shared_ptr<Load> failed = weak.lock())
            failed->streamFailed(0);
    });
}

// The object lets go of a transfer's load: it reports nothing more and its platform load stops.
template <typename Load> void letGoOfLoad(std::shared_ptr<Load>& load)
{
    if (load)
        load->detach();
    load.reset();
}

} // namespace

// --- The load of uploads

// What a transfer's load keeps: the owner, held until the end, and "open" told once before
// anything else the transfer tells.
class FileTransferLoad : public ScriptURLLoad {
public:
    // The object lets go: nothing more reaches it and the platform load stops.
    void detach()
    {
        cancel();
        m_owner = nullptr;
    }

protected:
    explicit FileTransferLoad(FileReferenceObject& owner)
        : m_owner(grumel::collectorOf(&owner))
    {
    }
    // False once the object let go.
    bool tellOpened()
    {
        FileReferenceObject* owner = m_owner;
        if (owner && !m_openTold) {
            m_openTold = true;
            dispatchLoadEvent(*m_core, owner, "open");
        }
        return m_owner != nullptr;
    }

    grumel::GCRootedMember<FileReferenceObject> m_owner;

private:
    bool m_openTold { false };
};

// --- The upload's load

// An upload of the file: the form (or the bare file) sent through the host's read streams,
// which read the file as the load starts. What the stream tells becomes the object's events:
// "open" as the body starts going out, "progress" with the file's bytes sent, and at the end
// "httpResponseStatus", "complete" and "uploadCompleteData" (the server's answer, when it has
// one), or for a failure "httpResponseStatus" and "httpStatus" (when a server answered) and
// "ioError" 2038 naming the URL. The owner is held until the end.
class FileUploadLoad final : public FileTransferLoad {
public:
    FileUploadLoad(FileReferenceObject& owner, uint64_t fileSize)
        : FileTransferLoad(owner)
        , m_fileSize(fileSize)
    {
        m_owner = &owner;
    }

    // URLReadSink
    // The caller's code must be allowed to upload to the target (its server's policy files
    // decide what the sandbox rules leave open).
    bool mayOpen() override
    {
        auto self = shared_from_this();
        if (!m_owner)
            return false;
        URLPermissionAsk ask;
        ask.target = url;
        ask.upload = true;
        return openWhenAllowed(ask, &FileUploadLoad::refuse);
    }
    void streamOpened(int64_t) override { tellOpened(); }
    void responseStatus(int status, const std::string& responseURL) override
    {
        URLResponse response;
        response.status = status;
        response.url = responseURL;
        responseReceived(response);
    }
    void responseReceived(const URLResponse& response) override { m_response = response; }
    void dataReceived(const uint8_t* bytes, size_t length) override { m_answer.append(reinterpret_cast<const char*>(bytes), length); }
    void bytesSent(uint64_t count) override
    {
        auto self = shared_from_this();
        if (!tellOpened())
            return;
        uint64_t sent = std::min(count, m_fileSize);
        if (sent == 0 || sent == m_progressTold)
            return;
        m_progressTold = sent;
        if (FileReferenceObject* owner = m_owner)
            dispatchProgressEvent(*m_core, owner, double(sent), double(m_fileSize));
    }
    void streamCompleted() override { end(m_response.status >= 200 && m_response.status <= 299); }
    void streamFailed(int) override { end(false); }

private:
    // A refused permission: "securityError" 2049 naming the caller and the target.
    void refuse(const URLPermissionAsk&)
    {
        auto self = shared_from_this();
        cancel();
        FileReferenceObject* owner = m_owner;
        if (!owner)
            return;
        std::string caller = m_caller ? m_caller->url() : std::string();
        owner->endUpload();
        dispatchSecurityErrorEvent(*m_core, owner, kUploadSecurityError, { caller, url });
    }
    void end(bool succeeded)
    {
        auto self = shared_from_this();
        forgetOperation();
        if (!tellOpened())
            return;
        // Held on the stack (the collector scans it) once endUpload let it go.
        FileReferenceObject* owner = m_owner;
        PlayerAvmCore& core = *m_core;
        int32_t status = m_response.status;
        HTTPStatusFields fields { status, m_response.redirected, m_response.url.empty() ? url : m_response.url,
            m_response.headerText, "httpResponseStatus" };
        owner->endUpload();
        if (succeeded) {
            dispatchHTTPStatusEvent(core, owner, fields);
            dispatchLoadEvent(core, owner, "complete");
            if (!m_answer.empty())
                dispatchAnswer(core, owner);
            return;
        }
        if (status > 0) {
            dispatchHTTPStatusEvent(core, owner, fields);
            fields.type = "httpStatus";
            dispatchHTTPStatusEvent(core, owner, fields);
            if (core.events().willTrigger(owner, core.internConstantStringLatin1("httpResponseStatus")))
                dispatchAnswer(core, owner);
        }
        dispatchIOErrorText(core, owner, kUploadIOError, url);
    }
    // "uploadCompleteData" carrying the server's answer as text.
    void dispatchAnswer(PlayerAvmCore& core, pondrak::ScriptObject* target)
    {
        dispatchNewLoadEvent(core, target, api::display::ApiClass::DataEvent, "uploadCompleteData", [&](pondrak::Atom* arguments) {
            arguments[0] = core.newStringUTF8(reinterpret_cast<const uint8_t*>(m_answer.data()), int32_t(m_answer.size()))->toAtom();
            return 1;
        });
    }

    static constexpr int32_t kUploadIOError = 2038;
    static constexpr int32_t kUploadSecurityError = 2049;

    uint64_t m_fileSize;
    uint64_t m_progressTold { 0 };
    URLResponse m_response;
    std::string m_answer;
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
    if (dialogOpen(transferPlayer(core)))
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
    new FileDialog(transferPlayer(core), this, [this] { dialogCancelled(); });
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
    if (dialogOpen(transferPlayer(core)))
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
    if (!dialogOpen(transferPlayer(core)))
        new FileDialog(transferPlayer(core), this, [this] { dialogCancelled(); });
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
// starts. A file that is gone, unreadable or of 4 GiB or more fails with "ioError" 2038.
void FileReferenceObject::startUpload(URLRequestObject* request, pondrak::String* fieldName, bool unencoded, bool wasGet)
{
    PlayerAvmCore& core = *playerCore();
    std::error_code failure;
    uint64_t size = std::filesystem::file_size(m_info.path, failure);
    bool readable = !failure && size < (uint64_t(1) << 32);
    m_upload = std::make_shared<FileUploadLoad>(*this, readable ? size : 0);
    FileUploadLoad& load = *m_upload;
    load.url = m_requestURL;
    request->readFields(load.request);
    LoaderRequest& sent = load.request;
    if (unencoded) {
        // The bare file, with the request's own content type and method.
        sent.body.clear();
    } else {
        std::string variables = wasGet ? std::string() : std::string(sent.body.begin(), sent.body.end());
        neturl::MultipartUpload form = neturl::buildMultipartUpload(
            neturl::uploadBoundary(uint32_t(foundation::integerNoise(platform::platformGetTimer()))), std::filesystem::path(m_info.path).filename().string(),
            PlayerAvmCore::utf8(fieldName), variables, "");
        sent.method = "POST";
        sent.contentType = form.contentType;
        sent.body.assign(form.head.begin(), form.head.end());
        sent.bodyTail.assign(form.tail.begin(), form.tail.end());
    }
    sent.bodyFile = m_info.path;
    m_keepAlive = this;
    if (!readable || !load.open(core, callerContext(), false))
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
    if (dialogOpen(transferPlayer(core)))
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
    new FileDialog(transferPlayer(core), this, [this] { dispatchLoadEvent(*static_cast<PlayerAvmCore*>(this->core()), this, "cancel"); });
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
