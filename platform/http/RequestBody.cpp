/*
 * Streams a request body from three sources laid end to end, with one offset across all of them
 * choosing the source of the next block. open() comes first when there is a body file, since
 * length(), read() and seek() count on the file length it fixes. The request is held by reference
 * and must outlive this object.
 */
#include "platform/http/RequestBody.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace platform::http {

RequestBody::RequestBody(const HttpRequest& request)
    : m_request(request)
{
}

RequestBody::~RequestBody()
{
    if (m_file)
        std::fclose(m_file);
}

bool RequestBody::open()
{
    if (m_request.bodyFile.empty())
        return true;
    m_file = std::fopen(m_request.bodyFile.c_str(), "rb");
    struct stat status { };
    // A failure here may leave the file open; the destructor closes it.
    if (!m_file || fstat(fileno(m_file), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    m_fileLength = static_cast<uint64_t>(status.st_size);
    return true;
}

uint64_t RequestBody::length() const
{
    return m_request.body.size() + m_fileLength + m_request.bodyTail.size();
}

int64_t RequestBody::read(char* buffer, size_t capacity)
{
    const std::string& head = m_request.body;
    if (m_offset < head.size())
        return static_cast<int64_t>(copyFrom(head, m_offset, buffer, capacity));
    uint64_t fileEnd = head.size() + m_fileLength;
    if (m_offset < fileEnd) {
        // Stopping at the recorded length keeps bytes appended to the file later out of the body.
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, fileEnd - m_offset));
        size_t n = std::fread(buffer, 1, wanted, m_file);
        if (n == 0)
            return -1;
        m_offset += n;
        return static_cast<int64_t>(n);
    }
    return static_cast<int64_t>(copyFrom(m_request.bodyTail, m_offset - fileEnd, buffer, capacity));
}

bool RequestBody::seek(uint64_t offset)
{
    if (offset > length())
        return false;
    const uint64_t headLength = m_request.body.size();
    if (m_file) {
        // Clamps the offset into the file's range: with a 10-byte body and a 100-byte file, offset
        // 5 gives 0, 50 gives 40 and 115 gives 100.
        uint64_t inFile = std::min(std::max(offset, headLength) - headLength, m_fileLength);
        if (fseeko(m_file, static_cast<off_t>(inFile), SEEK_SET) != 0)
            return false;
    }
    m_offset = offset;
    return true;
}

size_t RequestBody::copyFrom(const std::string& bytes, uint64_t at, char* buffer, size_t capacity)
{
    size_t n = std::min<size_t>(capacity, bytes.size() - static_cast<size_t>(at));
    std::memcpy(buffer, bytes.data() + at, n);
    m_offset += n;
    return n;
}

} // namespace platform::http
