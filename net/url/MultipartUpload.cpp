#include "net/url/MultipartUpload.h"

#include "net/url/URLVariablesText.h"

namespace neturl {

std::string uploadBoundary(uint32_t noise)
{
    std::string boundary(10, '-');
    for (int group = 0; group < 10; ++group) {
        char bits = char(noise & 7);
        boundary += char((noise & 1 ? 'D' : 'a') + bits);
        boundary += char((noise & 2 ? 'F' : 'e') + bits);
        boundary += char('0' + bits);
        noise >>= 3;
    }
    return boundary;
}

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
        head += boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--";
    }
    head += boundary + "\r\nContent-Disposition: form-data; name=\"" + fieldName + "\"; filename=\"" + fileName
        + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    upload.tail = "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\nSubmit Query\r\n--"
        + boundary + "--";
    return upload;
}

} // namespace neturl
