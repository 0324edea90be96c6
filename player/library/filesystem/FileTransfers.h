#pragma once

// What the FileReference classes of both script engines share: the administrator's settings, the
// player's one file dialog, the device's answer to downloads and uploads through the host's read
// streams.

#include "player/library/filesystem/FileMessages.h"
#include "player/script/ScriptURLLoad.h"
#include "player/security/SecurityForward.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pondrak {
class ScriptObject;
}

namespace player {

class CorePlayer;
class PlayerAvmCore;

// The administrator's settings as they apply to code of a context (application content and
// content with the runtime's privileges stand above them): local files unreadable; uploads and
// downloads disabled; and blocked, disabled unless the context's host is an enabled domain.
struct FileTransferSettings {
    bool localFileReadDisabled { false };
    bool uploadsDisabled { false };
    bool downloadsDisabled { false };
    bool uploadsBlocked { false };
    bool downloadsBlocked { false };
};
FileTransferSettings fileTransferSettings(PlayerAvmCore& core, const SecurityContext& caller);

// The player's file dialog, at most one at a time: false while one is open. The host shows none:
// the dialog ends as cancelled when the player next delivers its messages, and cancelled runs
// then, unless the player went first. The target (the script object that asked, or null) is held
// until then.
bool openFileDialog(CorePlayer& player, pondrak::ScriptObject* target, std::function<void()> cancelled);
bool isFileDialogOpen(CorePlayer& player);

// The device's answer to a download, as its transfer manager gives it: a web address (http or
// https, also relative to a web base) shows the error alert "Download Error" / "File downloads
// not supported." and starts nothing (0); any other address answers -2 without an alert.
int32_t deviceDownloadAnswer(PlayerAvmCore& core, const SecurityContext& caller, const std::string& url);

// The length of a file to upload; empty when the file is gone or its length cannot be read. A
// file of any length may be uploaded: the host streams the body from the file.
std::optional<uint64_t> uploadFileLength(const std::string& path);

// An upload of a file through the host's read streams, which read the file as the load starts,
// once the caller's code may upload to the target (its server's policy files decide what the
// sandbox rules leave open). What the stream tells reaches the derived upload, while it listens:
// opened, once, before anything else; the file's bytes sent (up to the file's size, each count
// once); then ended, with the response and the server's answer (succeeded for a status of 200 to
// 299), or refused.
class FileUploadStream : public ScriptURLLoad {
public:
    explicit FileUploadStream(uint64_t fileSize)
        : m_fileSize(fileSize)
    {
    }

    // The request sends the file as the field of the name in a multipart form, after a part per
    // request variable (URL-encoded name=value pairs), by POST. False when no boundary could be
    // drawn: the upload then fails as an unreadable file does.
    bool formUpload(const std::string& path, const std::string& fieldName, const std::string& variables);

    // URLReadSink
    bool mayOpen() override;
    void streamOpened(int64_t) override { tellOpened(); }
    void responseStatus(int status, const std::string& responseURL) override;
    void responseReceived(const URLResponse& response) override { m_response = response; }
    void dataReceived(const uint8_t* bytes, size_t length) override { m_answer.append(reinterpret_cast<const char*>(bytes), length); }
    void bytesSent(uint64_t count) override;
    void streamCompleted() override { end(m_response.status >= 200 && m_response.status <= 299); }
    void streamFailed(int) override { end(false); }

protected:
    // False once no one hears the upload: nothing more is told.
    virtual bool listening() const = 0;
    virtual void uploadOpened() = 0;
    virtual void uploadProgress(uint64_t sent, uint64_t total) = 0;
    virtual void uploadEnded(bool succeeded, const URLResponse& response, const std::string& answer) = 0;
    virtual void uploadRefused() = 0;

private:
    bool tellOpened();
    void refuse(const URLPermissionAsk&);
    void end(bool succeeded);

    uint64_t m_fileSize;
    uint64_t m_progressTold { 0 };
    bool m_openTold { false };
    URLResponse m_response;
    std::string m_answer;
};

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

} // namespace player
