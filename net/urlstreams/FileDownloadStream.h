#pragma once

#include "net/url/UrlResolution.h"
#include "net/urlstreams/URLStreamProvider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A download straight into a file the user chose: a URL stream with no movie behind it, whose
// bytes go through a file writer and whose open, progress, completion and failures go to the
// file reference that asked. While the URL permission of the requester is being decided the
// stream loads on, holding the bytes back in a buffer, and writes them once the answer allows
// it; a refusal discards them and cancels the load.
namespace urlstream {

// What a download reports to its file reference.
enum class FileTransferStatus : int32_t { Open = 3, Error = 4, Complete = 5 };
// The detail of an error report.
constexpr int32_t kFileTransferSecurityError = -6;
constexpr int32_t kFileTransferIOError = -7;

// The open destination of a download.
class DownloadFileWriter {
public:
    virtual ~DownloadFileWriter() = default;
    // True when every byte was written.
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
    // Closes the file; true when everything written is kept.
    virtual bool close() = 0;
};

// Makes the writer of a download and ends its file: the save finished, or the partial file
// deleted.
class DownloadWriterFactory {
public:
    virtual ~DownloadWriterFactory() = default;
    // Null when no file can be made.
    virtual std::unique_ptr<DownloadFileWriter> makeWriter() = 0;
    // The closed writer's file becomes the chosen file; false when it could not, or when the
    // writer's close failed.
    virtual bool finishSave(const std::string& loadedURL, const std::string& requesterURL, bool writerClosed) = 0;
    // Called as the stream goes: true when a partial file is left.
    virtual bool cleanUp() = 0;
    virtual void deletePartialFile() = 0;
};

// The file reference behind a download, as the stream sees it.
class FileDownloadRequester {
public:
    virtual ~FileDownloadRequester() = default;
    virtual void reportStatus(FileTransferStatus status, int32_t detail) = 0;
    // New progress to report: bytes written so far, of the expected length (0 when unknown).
    virtual void markProgress(uint64_t loaded, uint64_t total) = 0;
    // The file reference's own step once the file is saved, before "complete" is reported.
    virtual void completeTransfer() { }
    // A refused permission clears the file reference's transfer before its security error.
    virtual void clearTransfer() { }
    // The URL of the requester's security context; empty without one, and then no permission
    // is asked.
    virtual std::string requesterURL() const = 0;
    // Whether the requester's player is quitting or shutting down, or the file reference is
    // closed: a failure then reports nothing.
    virtual bool isGoing() const { return false; }
    // Each write of downloaded bytes, timed under the operation id by the requester's profiler.
    virtual void timeWrite(int64_t operationId, const std::function<void()>& write)
    {
        (void)operationId;
        write();
    }
};

// The URL permission a download asks for before its bytes may be written.
struct DownloadPermissionRequest {
    std::string requesterURL;
    // The URL loaded, and the text the stream was started with, before its query changed.
    std::string url;
    std::string originalURL;
    int64_t operationId { 0 };
    bool strict { false };
};

// Decides a download's permission: the answer goes to FileDownloadStream::answerPermission with
// the operation id, now or later, on the stream's thread.
class DownloadPermissionChecker {
public:
    virtual ~DownloadPermissionChecker() = default;
    virtual void requestPermission(const DownloadPermissionRequest& request) = 0;
};

class FileDownloadStream final : public URLStreamCallback {
public:
    // The request gives the method, body and headers; its URL's query, when it has one,
    // replaces the query of the URL the stream is started with. With statusOnly progress is
    // reported only after a status of 200.
    FileDownloadStream(URLStreamRequest request, PlayerMessageQueue& queue, FileDownloadRequester* requester,
        std::unique_ptr<DownloadWriterFactory> writerFactory, DownloadPermissionChecker* permissions, int64_t operationId,
        bool statusOnly = false);
    ~FileDownloadStream() override;
    FileDownloadStream(const FileDownloadStream&) = delete;
    FileDownloadStream& operator=(const FileDownloadStream&) = delete;

    // Starts the load of the URL and, when the requester has a security context, asks its
    // permission; false when the load could not start (a failure already reported).
    bool start(const std::string& urlText);
    // Stops the load: nothing more is reported.
    void cancel();
    // The answer to the permission of the stream with the operation id; false when no such
    // stream exists any more.
    static bool answerPermission(int64_t operationId, bool allowed);

    int64_t operationId() const { return m_operationId; }
    const neturl::UrlResolution& resolved() const { return m_resolved; }
    bool isWaitingForPermission() const { return m_waitingForPermission; }
    // Ended by completion, failure or refusal.
    bool isFinished() const { return m_finished; }
    uint32_t bufferLength() const { return m_bufferLength; }
    uint32_t bufferCapacity() const { return m_bufferCapacity; }
    uint64_t written() const { return m_written; }
    int32_t httpStatus() const { return m_httpStatus; }

    // URLStreamCallback
    void streamOpened(int64_t expectedLength) override;
    void setResponseHeaders(const std::string& headerText, int status) override;
    void dataReceived(const char* bytes, size_t length) override;
    void streamComplete() override;
    void streamFailed() override;

    // The first capacity of the hold buffer, and its growth: five quarters at a time.
    static constexpr uint32_t kFirstBufferCapacity = 65536;

private:
    void permissionAnswered(bool allowed);
    bool openProvider();
    // Holds bytes back while the permission is pending; false when they cannot be held.
    bool holdBack(const uint8_t* bytes, size_t length);
    void writeBytes(const uint8_t* bytes, size_t length);
    void reportProgress();
    void finishTransfer();
    void failTransfer(int32_t detail);
    void report(FileTransferStatus status, int32_t detail = 0);
    void endLoad();

    URLStreamRequest m_request;
    PlayerMessageQueue& m_queue;
    FileDownloadRequester* m_requester;
    std::unique_ptr<DownloadWriterFactory> m_writerFactory;
    DownloadPermissionChecker* m_permissions;
    int64_t m_operationId;
    bool m_statusOnly;

    std::unique_ptr<URLStreamProvider> m_provider;
    std::unique_ptr<DownloadFileWriter> m_writer;
    neturl::UrlResolution m_resolved;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_bufferCapacity { 0 };
    uint32_t m_bufferLength { 0 };
    uint64_t m_written { 0 };
    uint64_t m_totalLength { 0 };
    int32_t m_httpStatus { 0 };
    bool m_waitingForPermission { false };
    bool m_completedWhileWaiting { false };
    bool m_openReported { false };
    bool m_cancelled { false };
    bool m_failed { false };
    bool m_finished { false };
};

// A writer factory over a temporary file beside the chosen one ("<file>.download-XXXXXX"),
// flushed to the disk and renamed over the chosen file only when the save finishes: a failed,
// refused or cut download leaves nothing under the chosen name, and an earlier file of that
// name stays.
class TemporaryFileWriterFactory final : public DownloadWriterFactory {
public:
    explicit TemporaryFileWriterFactory(std::string chosenFile);
    ~TemporaryFileWriterFactory() override;

    std::unique_ptr<DownloadFileWriter> makeWriter() override;
    bool finishSave(const std::string& loadedURL, const std::string& requesterURL, bool writerClosed) override;
    bool cleanUp() override { return !m_temporaryPath.empty(); }
    void deletePartialFile() override;

    const std::string& temporaryPath() const { return m_temporaryPath; }

private:
    class Writer;
    std::string m_chosenFile;
    std::string m_temporaryPath;
};

} // namespace urlstream
