#include "net/url/MultipartUpload.h"

#include "net/url/URLVariablesText.h"

#include "foundation/numeric/RandomBytes.h"

namespace neturl {

std::string uploadBoundary()
{
    static const char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t kCharacters = sizeof characters - 1;
    uint8_t random[30];
    if (!foundation::generateSecureRandomBytes(random, sizeof random))
        return {};
    std::string boundary(10, '-');
    for (uint8_t byte : random)
        boundary += characters[byte % kCharacters];
    return boundary;
}

namespace {

// A name as it stands between the quotation marks of a Content-Disposition header.
std::string quotedName(const std::string& name)
{
    std::string escaped;
    for (char c : name) {
        if (c == '"')
            escaped += "%22";
        else if (c == '\r')
            escaped += "%0D";
        else if (c == '\n')
            escaped += "%0A";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

MultipartUpload buildMultipartUpload(const std::string& boundary, const std::string& fileName,
    const std::string& fieldName, const std::string& variablesText, const std::string& furtherHeaderText)
{
    MultipartUpload upload;
    upload.contentType = "multipart/form-data; boundary=" + boundary + furtherHeaderText;
    std::string& head = upload.head;
    head = "--" + boundary + "\r\n";
    head += "Content-Disposition: form-data; name=\"Filename\"\r\n\r\n" + fileName + "\r\n--";
    size_t start = 0;
    while (start < variablesText.size()) {
        size_t end = variablesText.find('&', start);
        if (end == std::string::npos)
            end = variablesText.size();
        std::string pair = variablesText.substr(start, end - start);
        start = end + 1;
        size_t equals = pair.find('=');
        std::string name = unescapeURLVariable(pair.substr(0, equals));
        std::string value = equals == std::string::npos ? std::string() : unescapeURLVariable(pair.substr(equals + 1));
        if (name.empty() || value.empty())
            continue;
        head += boundary + "\r\nContent-Disposition: form-data; name=\"" + quotedName(name) + "\"\r\n\r\n" + value + "\r\n--";
    }
    head += boundary + "\r\nContent-Disposition: form-data; name=\"" + quotedName(fieldName) + "\"; filename=\""
        + quotedName(fileName) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    upload.tail = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--"
        + boundary + "--";
    return upload;
}

} // namespace neturl
