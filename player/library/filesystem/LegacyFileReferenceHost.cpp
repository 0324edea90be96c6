/*
 * Serves a legacy movie's FileReference calls by turning them into settings checks, the player's
 * file dialog and multipart uploads. Questions about permission and addresses go to shared helpers
 * together with the movie's security context. startUpload makes a LegacyFileUpload, keeps it in
 * m_uploads and opens it; the stream's reports then pass to the legacy events until the upload
 * ends, is refused or is cancelled. An empty events pointer is what marks an upload as over, and
 * the next startUpload sweeps such entries out.
 */
#include "player/library/filesystem/LegacyFileReferenceHost.h"

#include "player/core/CorePlayer.h"
#include "player/library/filesystem/FileTransfers.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"

#include <algorithm>
#include <utility>

namespace player {

// An upload of a legacy FileReference: what the stream tells goes to the legacy object's events
// until the object lets go.
class LegacyFileUpload final : public FileUploadStream {
public:
    LegacyFileUpload(const std::shared_ptr<legacy::FileUploadEvents>& events, uint64_t fileSize)
        : FileUploadStream(fileSize)
        , m_events(events)
    {
    }
    legacy::FileUploadEvents* events() const { return m_events.get(); }
    bool ended() const { return !m_events; }
    // The object lets go: nothing more reaches it and the platform load stops.
    void detach()
    {
        // The load is cancelled while the events are still held; clearing them afterwards makes
        // listening() false.
        cancel();
        m_events.reset();
    }

private:
    bool listening() const override { return m_events != nullptr; }
    void uploadOpened() override { m_events->uploadOpened(); }
    void uploadProgress(uint64_t sent, uint64_t total) override { m_events->uploadProgress(sent, total); }
    void uploadEnded(bool succeeded, const URLResponse& response, const std::string& answer) override
    {
        // The events are told last: what they run may start the next upload.
        std::shared_ptr<legacy::FileUploadEvents> events = std::exchange(m_events, nullptr);
        // A negative status is reported as 0, so the failure event gets 0 or more.
        if (succeeded)
            events->uploadCompleted(response.status, answer);
        else
            events->uploadFailed(std::max(response.status, 0));
    }
    void uploadRefused() override
    {
        std::shared_ptr<legacy::FileUploadEvents> events = std::exchange(m_events, nullptr);
        events->uploadRefused();
    }

    std::shared_ptr<legacy::FileUploadEvents> m_events;
};

LegacyFileReferenceHost::LegacyFileReferenceHost(PlayerAvmCore& core, SecurityContext& movie)
    : m_core(core)
    , m_movie(movie)
    , m_alive(std::make_shared<bool>(true))
{
}

LegacyFileReferenceHost::~LegacyFileReferenceHost()
{
    *m_alive = false;
    // Detached and not just released: another shared pointer could keep an upload alive, and it
    // would go on reporting.
    for (auto& upload : m_uploads)
        upload->detach();
}

bool LegacyFileReferenceHost::downloadsBlocked()
{
    return fileTransferSettings(m_core, m_movie).downloadsBlocked;
}

bool LegacyFileReferenceHost::uploadsBlocked()
{
    return fileTransferSettings(m_core, m_movie).uploadsBlocked;
}

bool LegacyFileReferenceHost::localFileReadDisabled()
{
    return fileTransferSettings(m_core, m_movie).localFileReadDisabled;
}

bool LegacyFileReferenceHost::networkingDisabled()
{
    return neturl::isNetworkingDisabled(m_movie);
}

bool LegacyFileReferenceHost::userActionAllowed()
{
    return neturl::isUserActionAllowed(m_movie);
}

std::string LegacyFileReferenceHost::resolveURL(const std::string& url)
{
    return m_core.resolveLoadURL(url, m_movie.url());
}

bool LegacyFileReferenceHost::isWebURL(const std::string& resolved)
{
    return neturl::UrlResolution(resolved).kind == neturl::UrlKind::Http;
}

bool LegacyFileReferenceHost::mayLoad(const std::string& resolved)
{
    return m_core.security().checkLoadURL(m_movie, resolved, neturl::AccessKind::Data) == kAccessAllowed;
}

// The device shows no dialog (the filters would go to it): the browse ends with no file picked.
bool LegacyFileReferenceHost::browse(bool, const std::vector<legacy::FileTypeFilter>&,
    std::function<void(const std::vector<std::string>& paths)> chosen)
{
    std::weak_ptr<bool> alive = m_alive;
    // The answer may come after this host is gone, so the callback holds only a weak pointer and
    // passes an empty path list if the host still lives.
    return openFileDialog(m_core.corePlayer(), nullptr, [alive, chosen = std::move(chosen)] {
        if (std::shared_ptr<bool> living = alive.lock(); living && *living)
            chosen({});
    });
}

int32_t LegacyFileReferenceHost::startDownload(const std::string& url, const std::string&)
{
    // -1 while the dialog is open, before the address is looked at.
    if (isFileDialogOpen(m_core.corePlayer()))
        return -1;
    return deviceDownloadAnswer(m_core, m_movie, url);
}

// A file that is gone or unreadable fails; one of 4 GiB or more is streamed like any other.
void LegacyFileReferenceHost::startUpload(const legacy::FileUploadRequest& request, const std::shared_ptr<legacy::FileUploadEvents>& events)
{
    std::erase_if(m_uploads, [](const auto& upload) { return upload->ended(); });
    std::optional<uint64_t> size = uploadFileLength(request.path);
    bool readable = size.has_value();
    // Made even for an unreadable file, with size 0, so that the failure has an upload to be told
    // through.
    auto upload = std::make_shared<LegacyFileUpload>(events, size.value_or(0));
    upload->url = request.url;
    bool formed = upload->formUpload(request.path, request.fieldName, request.variables);
    m_uploads.push_back(upload);
    // Opened only when readable and formed; each other case falls through to a failure that is
    // told later, not inside this call.
    if (readable && formed && upload->open(m_core, m_movie, false))
        return;
    failFromTheNextDelivery(m_messages, m_core.corePlayer(), upload);
}

void LegacyFileReferenceHost::cancelUpload(legacy::FileUploadEvents& events)
{
    // Matched by the address of the events object; an upload that has ended holds null and so does
    // not match.
    std::erase_if(m_uploads, [&events](const auto& upload) {
        if (upload->events() != &events)
            return false;
        upload->detach();
        return true;
    });
}

} // namespace player
