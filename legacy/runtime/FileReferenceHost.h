#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

// One entry of a browse's type filter: its description, its extensions ("*.jpg;*.png") and its
// Macintosh types (empty when it has none).
struct FileTypeFilter {
    std::string description;
    std::string extension;
    std::string macType;
};

// What an upload of a legacy FileReference tells, always on the player's thread: opened as its
// body starts going out, the file's bytes sent now and then, then one of completed (the server's
// status, 200 to 299, and its answer), failed (the status a server answered with, 0 when none
// answered or the file could not be read) or refused (the sandbox or the target server's policy
// file refused the upload). Nothing is heard once the upload was cancelled.
class FileUploadEvents {
public:
    virtual ~FileUploadEvents() = default;
    virtual void uploadOpened() = 0;
    virtual void uploadProgress(uint64_t sent, uint64_t total) = 0;
    virtual void uploadCompleted(int status, const std::string& answer) = 0;
    virtual void uploadFailed(int status) = 0;
    virtual void uploadRefused() = 0;
};

// An upload of a selected file as a multipart form: the file as the field of the name, after the
// request variables (URL-encoded name=value pairs), to the URL the host resolved.
struct FileUploadRequest {
    std::string url;
    std::string path;
    std::string fieldName;
    std::string variables;
};

// What the legacy FileReference and FileReferenceList natives ask of the player, for the code of
// the movie the engine plays (CorePlayer::setFileReferenceHost).
class FileReferenceHost {
public:
    virtual ~FileReferenceHost() = default;

    // The administrator's settings as they apply to the movie's code: downloads blocked, uploads
    // blocked (each unless the movie's host is among the enabled domains), local files unreadable.
    virtual bool downloadsBlocked() = 0;
    virtual bool uploadsBlocked() = 0;
    virtual bool localFileReadDisabled() = 0;
    // The movie's networking mode is "none".
    virtual bool networkingDisabled() = 0;
    // A user's action is under way (browse and download need one).
    virtual bool userActionAllowed() = 0;

    // The URL resolved against the movie's; whether it is an http or https address; whether the
    // sandbox lets the movie's code load it.
    virtual std::string resolveURL(const std::string& url) = 0;
    virtual bool isWebURL(const std::string& resolved) = 0;
    virtual bool mayLoad(const std::string& resolved) = 0;

    // The device's dialog that picks a file to open, or several for a list; false while another
    // dialog of the player is open. chosen hears the paths picked (none when the user cancelled)
    // later, on the player's thread, unless the host goes first.
    virtual bool browse(bool multiple, const std::vector<FileTypeFilter>& filters,
        std::function<void(const std::vector<std::string>& paths)> chosen)
        = 0;
    // The device's answer to a download of the resolved URL: 1 when a download started, 0 when
    // the device answered without one, -1 while another dialog is open, -2 for an address that
    // is not http or https.
    virtual int32_t startDownload(const std::string& url, const std::string& defaultName) = 0;

    // Starts an upload: the events hear it until it ends or is cancelled.
    virtual void startUpload(const FileUploadRequest& request, const std::shared_ptr<FileUploadEvents>& events) = 0;
    virtual void cancelUpload(FileUploadEvents& events) = 0;
};

} // namespace legacy
