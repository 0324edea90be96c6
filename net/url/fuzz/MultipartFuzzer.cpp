// Scans request bodies against content types: the first line of the input is the content
// type, the rest the body.
#include "net/url/MultipartBody.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    std::string type = split == std::string::npos ? "multipart/form-data; boundary=b" : text.substr(0, split);
    std::string body = split == std::string::npos ? text : text.substr(split + 1);
    neturl::checkMultipartBody(type.c_str(), body.data(), body.size());
    return 0;
}
