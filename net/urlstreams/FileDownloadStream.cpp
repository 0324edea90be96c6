/*
 * Carries a download from a URL stream provider to a file writer and reports its course to the
 * requester. Starting resolves the URL, asks for permission when needed and opens the provider,
 * whose callbacks then either fill the hold buffer or write to the file. A registry shared by the
 * whole process lets a permission answer reach its stream by operation id. The cancelled and
 * finished flags guard the callbacks, so events after the end are dropped. The second half saves
 * through a temporary file that is renamed on success.
 */
#include "net/urlstreams/FileDownloadStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace urlstream {

namespace {

// The live download streams by operation id, where permission answers find them: an answer
// for a stream that is gone finds nothing.
struct DownloadStreamRegistry {
    std::mutex lock;
    std::unordered_map<int64_t, FileDownloadStream*> streams;
};

DownloadStreamRegistry& downloadStreams()
{
    // Made on first use and never deleted, so a stream destroyed late in program exit still finds
    // a valid lock and map.
    static auto* made = new DownloadStreamRegistry();
    return *made;
}

// The query of a URL text, "?" included; empty when it has none. A fragment ends it.
std::string queryOfURL(const std::string& url)
{
    size_t question = url.find('?');
    if (question == std::string::npos)
        return std::string();
    size_t hash = url.find('#', question);
    return url.substr(question, hash == std::string::npos ? std::string::npos : hash - question);
}

// The URL text with its query replaced by the one given (a fragment stays at the end).
std::string withQuery(const std::string& url, const std::string& query)
{
    size_t hash = url.find('#');
    std::string fragment = hash == std::string::npos ? std::string() : url.substr(hash);
    std::string head = hash == std::string::npos ? url : url.substr(0, hash);
    size_t question = head.find('?');
    if (question != std::string::npos)
        head.resize(question);
    return head + query + fragment;
}

} // namespace

// The queue, requester and permission checker are not owned and must stay valid as long as the
// stream uses them; the writer factory is owned.
FileDownloadStream::FileDownloadStream(URLStreamRequest request, PlayerMessageQueue& queue, FileDownloadRequester* requester,
    std::unique_ptr<DownloadWriterFactory> writerFactory, DownloadPermissionChecker* permissions, int64_t operationId, bool statusOnly)
    : m_request(std::move(request))
    , m_queue(queue)
    , m_requester(requester)
    , m_writerFactory(std::move(writerFactory))
    , m_permissions(permissions)
    , m_operationId(operationId)
    , m_statusOnly(statusOnly)
{
    // Error bodies reach the file too: a transfer that ends on another status than 200 wrote
    // its bytes and then fails.
    m_request.requesterVersion = std::max(m_request.requesterVersion, 10);
    // Registering here, before start, lets an answer given from inside requestPermission find the
    // stream. A later stream with the same id takes over the entry.
    DownloadStreamRegistry& registry = downloadStreams();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.streams[m_operationId] = this;
}

FileDownloadStream::~FileDownloadStream()
{
    {
        // The block releases the lock before the provider is torn down. The entry is erased only
        // if it still points to this stream, so a newer stream with the same id keeps its own.
        DownloadStreamRegistry& registry = downloadStreams();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.streams.find(m_operationId);
        if (found != registry.streams.end() && found->second == this)
            registry.streams.erase(found);
    }
    // The provider's thread ends first, so nothing more arrives.
    m_provider.reset();
    // The writer is closed and gone before the factory is asked about a partial file, so no open
    // file is deleted.
    if (m_writer)
        m_writer->close();
    m_writer.reset();
    if (m_writerFactory && m_writerFactory->cleanUp())
        m_writerFactory->deletePartialFile();
}

bool FileDownloadStream::start(const std::string& urlText)
{
    // A stream cancelled before its start counts as started: there is no failure to report.
    if (m_cancelled)
        return true;
    std::string text = urlText;
    std::string query = queryOfURL(m_request.url);
    if (!query.empty())
        text = withQuery(text, query);
    if (neturl::startsWithNoCase(text, 0, "mhtml:")) {
        text = text.substr(6);
        size_t bang = text.find('!');
        if (bang != std::string::npos)
            text.resize(bang);
    }
    m_resolved = neturl::UrlResolution(text);
    std::string requesterURL = m_requester ? m_requester->requesterURL() : std::string();
    // Without a requester URL or a checker no permission is asked, and bytes go straight to the
    // writer. The waiting flag must be set before the request, because an immediate answer reads
    // and clears it.
    if (!requesterURL.empty() && m_permissions) {
        // The load goes on while the answer is pending; its bytes wait in the buffer.
        m_waitingForPermission = true;
        DownloadPermissionRequest asked;
        asked.requesterURL = requesterURL;
        asked.url = m_resolved.url;
        asked.originalURL = urlText;
        asked.operationId = m_operationId;
        m_permissions->requestPermission(asked);
        // An answer given at once may have refused the load already.
        if (m_cancelled)
            return true;
        if (m_failed)
            return false;
    }
    return openProvider();
}

bool FileDownloadStream::openProvider()
{
    // Both start and an allowing answer come here, so this check prevents a second provider. Ended
    // streams also return true, since nothing new has failed.
    if (m_provider || m_cancelled || m_failed)
        return true;
    // The provider gets a copy, with the resolved URL in place of the one the request came with.
    URLStreamRequest request = m_request;
    request.url = m_resolved.url;
    m_provider = std::make_unique<URLStreamProvider>(std::move(request), *this, m_queue);
    if (m_provider->start())
        return true;
    streamFailed();
    return false;
}

void FileDownloadStream::cancel()
{
    // The flag goes up before the provider is stopped, so callbacks during the stop are ignored. A
    // cancelled stream does not count as finished.
    m_cancelled = true;
    endLoad();
}

bool FileDownloadStream::answerPermission(int64_t operationId, bool allowed)
{
    FileDownloadStream* stream = nullptr;
    {
        DownloadStreamRegistry& registry = downloadStreams();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.streams.find(operationId);
        if (found == registry.streams.end())
            return false;
        // Only the lookup is done under the lock. The answer can call the requester, and if that
        // destroys the stream, the destructor takes the same lock, which is not recursive. The
        // pointer stays valid because answers come on the stream's own thread.
        stream = found->second;
    }
    stream->permissionAnswered(allowed);
    return true;
}

void FileDownloadStream::permissionAnswered(bool allowed)
{
    // An answer that comes after the end changes nothing.
    if (m_finished)
        return;
    if (!allowed) {
        m_waitingForPermission = false;
        m_buffer.reset();
        m_bufferCapacity = m_bufferLength = 0;
        if (FileDownloadRequester* requester = m_requester) {
            requester->clearTransfer();
            requester->reportStatus(FileTransferStatus::Error, kFileTransferSecurityError);
        }
        // Dropping the requester makes the security error the last thing it hears. The finished
        // flag is set before the load is ended, so callbacks from the cancel are ignored.
        m_requester = nullptr;
        m_failed = true;
        m_finished = true;
        endLoad();
        return;
    }
    if (!m_waitingForPermission) {
        openProvider();
        return;
    }
    m_waitingForPermission = false;
    // What arrived meanwhile goes first, whether or not the load is over: later bytes follow it.
    std::unique_ptr<uint8_t[]> held = std::move(m_buffer);
    // The members are reset before the write, because a failing write runs failTransfer, which
    // clears them too. The local pointer keeps the bytes alive meanwhile.
    uint32_t length = m_bufferLength;
    m_bufferCapacity = m_bufferLength = 0;
    if (length)
        writeBytes(held.get(), length);
    // Writing the held bytes may have failed the transfer, and then it must not be finished a
    // second time.
    if (m_completedWhileWaiting && !m_finished)
        finishTransfer();
}

void FileDownloadStream::streamOpened(int64_t expectedLength)
{
    // The first positive length is kept. An unknown length leaves the total at 0.
    if (expectedLength > 0 && m_totalLength == 0)
        m_totalLength = uint64_t(expectedLength);
    if (m_openReported || m_cancelled || m_finished)
        return;
    m_openReported = true;
    report(FileTransferStatus::Open);
}

void FileDownloadStream::setResponseHeaders(const std::string&, int status)
{
    m_httpStatus = status;
}

void FileDownloadStream::dataReceived(const char* bytes, size_t length)
{
    if (m_cancelled || m_finished || length == 0)
        return;
    // A status known to the provider replaces the stored one; 0 means none is known.
    if (m_provider && m_provider->status())
        m_httpStatus = m_provider->status();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes);
    // Bytes that cannot be held end the transfer, since the file would otherwise have a gap.
    if (m_waitingForPermission) {
        if (!holdBack(data, length))
            failTransfer(kFileTransferIOError);
        return;
    }
    writeBytes(data, length);
}

bool FileDownloadStream::holdBack(const uint8_t* bytes, size_t length)
{
    // The sum is made in 64 bits so that it cannot wrap before it is compared with the 32-bit
    // limit.
    uint64_t needed = uint64_t(m_bufferLength) + length;
    if (needed > std::numeric_limits<uint32_t>::max())
        return false;
    if (needed > m_bufferCapacity) {
        uint64_t capacity = m_bufferCapacity ? m_bufferCapacity : kFirstBufferCapacity;
        // A first block of 100000 bytes grows the capacity from 65536 to 81920 and then to 102400.
        // The cap below cannot fall under the needed size, which was checked against the same
        // limit.
        while (capacity < needed)
            capacity = capacity * 5 / 4;
        capacity = std::min<uint64_t>(capacity, std::numeric_limits<uint32_t>::max());
        // The non-throwing form turns a lack of memory into a failed transfer, and the old buffer
        // is still intact at that point.
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
        if (!grown)
            return false;
        if (m_bufferLength)
            std::memcpy(grown.get(), m_buffer.get(), m_bufferLength);
        m_buffer = std::move(grown);
        m_bufferCapacity = uint32_t(capacity);
    }
    std::memcpy(m_buffer.get() + m_bufferLength, bytes, length);
    m_bufferLength = uint32_t(needed);
    return true;
}

void FileDownloadStream::writeBytes(const uint8_t* bytes, size_t length)
{
    if (!m_requester || !m_writerFactory)
        return;
    bool written = false;
    // The writer is made with the first bytes. The lambda captures locals by reference and its
    // result is read right after, so timeWrite must run it before returning.
    m_requester->timeWrite(m_operationId, [&] {
        if (!m_writer)
            m_writer = m_writerFactory->makeWriter();
        written = m_writer && m_writer->write(bytes, length);
    });
    if (!m_writer)
        return;
    if (!written) {
        // The file misses bytes: the transfer ends here rather than completing without them.
        failTransfer(kFileTransferIOError);
        return;
    }
    // Only blocks written in full are counted.
    m_written += length;
    reportProgress();
}

void FileDownloadStream::reportProgress()
{
    // Without statusOnly, progress starts once more than 11 bytes are written: 11 reports nothing,
    // 12 does.
    bool due = m_statusOnly ? m_httpStatus == 200 : m_written > 11;
    if (due && m_requester)
        m_requester->markProgress(m_written, m_totalLength);
}

void FileDownloadStream::streamComplete()
{
    if (m_cancelled || m_finished)
        return;
    // The end is only remembered here; an allowing answer writes the held bytes first and then
    // finishes.
    if (m_waitingForPermission) {
        m_completedWhileWaiting = true;
        return;
    }
    finishTransfer();
}

void FileDownloadStream::finishTransfer()
{
    if (m_provider && m_provider->status())
        m_httpStatus = m_provider->status();
    // A load that never had a status, such as one without HTTP, counts as 200.
    int32_t status = m_httpStatus ? m_httpStatus : 200;
    m_finished = true;
    // Any other status is an error, 404 and 206 alike. What was written stays in the partial file
    // until the destructor removes it.
    if (status != 200 || !m_requester || !m_writerFactory) {
        report(FileTransferStatus::Error, kFileTransferIOError);
        return;
    }
    // An empty answer makes an empty file.
    if (!m_writer)
        m_writer = m_writerFactory->makeWriter();
    // The save is handed the result of the close and is called even when that failed, so the
    // factory can drop its partial file.
    bool closed = m_writer && m_writer->close();
    m_writer.reset();
    std::string requesterURL = m_requester->requesterURL();
    if (!m_writerFactory->finishSave(m_resolved.url, requesterURL, closed)) {
        report(FileTransferStatus::Error, kFileTransferIOError);
        return;
    }
    m_requester->completeTransfer();
    report(FileTransferStatus::Complete);
}

void FileDownloadStream::streamFailed()
{
    if (m_cancelled || m_finished)
        return;
    failTransfer(kFileTransferIOError);
}

void FileDownloadStream::failTransfer(int32_t detail)
{
    // Asked before anything is torn down; a requester that is going away gets no report. The flags
    // are set before the load is ended, so callbacks from the cancel return early.
    bool going = m_requester && m_requester->isGoing();
    m_failed = true;
    m_finished = true;
    m_waitingForPermission = false;
    m_buffer.reset();
    m_bufferCapacity = m_bufferLength = 0;
    endLoad();
    if (!going)
        report(FileTransferStatus::Error, detail);
}

void FileDownloadStream::report(FileTransferStatus status, int32_t detail)
{
    // After a refusal there is no requester, and reports go nowhere.
    if (m_requester)
        m_requester->reportStatus(status, detail);
}

void FileDownloadStream::endLoad()
{
    if (m_provider)
        m_provider->cancel();
}

// --- The temporary file's writer

class TemporaryFileWriterFactory::Writer final : public DownloadFileWriter {
public:
    // Takes over the descriptor, which is closed once, either by close or by the destructor.
    explicit Writer(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Writer() override { close(); }

    bool write(const uint8_t* bytes, size_t length) override
    {
        if (m_descriptor < 0)
            return false;
        // The system may take fewer bytes than offered: if 4096 of 10000 are taken, the loop goes
        // on with the remaining 5904. A call interrupted by a signal is repeated; other errors, or
        // no bytes taken, end the write as failed.
        while (length > 0) {
            ssize_t done = ::write(m_descriptor, bytes, length);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            bytes += done;
            length -= size_t(done);
        }
        return true;
    }
    bool close() override
    {
        if (m_descriptor < 0)
            return false;
        // The data is flushed before the file can be renamed. The descriptor is closed even when
        // the flush fails, and -1 makes a second close return false without touching it.
        bool synced = ::fsync(m_descriptor) == 0;
        bool closed = ::close(m_descriptor) == 0;
        m_descriptor = -1;
        return synced && closed;
    }

private:
    int m_descriptor;
};

TemporaryFileWriterFactory::TemporaryFileWriterFactory(std::string chosenFile)
    : m_chosenFile(std::move(chosenFile))
{
}

TemporaryFileWriterFactory::~TemporaryFileWriterFactory()
{
    // After a finished save the path is empty, so nothing is deleted.
    deletePartialFile();
}

std::unique_ptr<DownloadFileWriter> TemporaryFileWriterFactory::makeWriter()
{
    // One temporary file at a time: while a path is set, no second writer is made.
    if (!m_temporaryPath.empty() || m_chosenFile.empty())
        return nullptr;
    // Lying beside the chosen file keeps both in one directory, so the rename can replace the
    // target in a single step instead of copying.
    std::string pattern = m_chosenFile + ".download-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
        return nullptr;
    m_temporaryPath = name.data();
    return std::make_unique<Writer>(descriptor);
}

bool TemporaryFileWriterFactory::finishSave(const std::string&, const std::string&, bool writerClosed)
{
    if (m_temporaryPath.empty())
        return false;
    // A failed close skips the rename, so the chosen file is replaced only by a complete one.
    if (!writerClosed || std::rename(m_temporaryPath.c_str(), m_chosenFile.c_str()) != 0) {
        deletePartialFile();
        return false;
    }
    // Forgetting the path keeps the destructor from trying to delete a file that has been renamed.
    m_temporaryPath.clear();
    return true;
}

void TemporaryFileWriterFactory::deletePartialFile()
{
    if (!m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
    // The path is cleared whether or not the deletion worked, so repeated calls do nothing.
    m_temporaryPath.clear();
}

} // namespace urlstream
