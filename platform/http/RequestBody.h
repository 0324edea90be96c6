#pragma once

#include "platform/http/HttpClient.h"

#include <cstdint>
#include <cstdio>

namespace platform::http {

// The body of a request as it goes out: the request's body, then the bytes of its body file up to
// the length the file had when it was opened, then the body's tail. The file is read block by
// block, never held whole; offsets are 64-bit, so a body may be longer than 4 GiB.
class RequestBody {
public:
    explicit RequestBody(const HttpRequest& request);
    ~RequestBody();
    RequestBody(const RequestBody&) = delete;
    RequestBody& operator=(const RequestBody&) = delete;

    // Opens the body file; false when it cannot be opened, is no regular file or its length
    // cannot be read. A request without a body file needs no opening.
    bool open();
    uint64_t length() const;
    // The next bytes, at most capacity: their count, 0 at the body's end, -1 when the file ended
    // before its length or could not be read.
    int64_t read(char* buffer, size_t capacity);
    // Goes to an offset of the body (the library rewinds a body it must send again); false past
    // the end or when the file cannot be positioned.
    bool seek(uint64_t offset);

private:
    size_t copyFrom(const std::string& bytes, uint64_t at, char* buffer, size_t capacity);

    const HttpRequest& m_request;
    std::FILE* m_file { nullptr };
    uint64_t m_fileLength { 0 };
    uint64_t m_offset { 0 };
};

} // namespace platform::http
