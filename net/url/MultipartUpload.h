#pragma once

#include <cstdint>
#include <string>

namespace neturl {

// The multipart/form-data body of a file upload, as a form with a file field would send it: a
// "Filename" part naming the file, one part per request variable, the file part, and a closing
// part that stands for the form's submit button. The file's bytes go between head and tail.
struct MultipartUpload {
    // "multipart/form-data; boundary=" and the boundary, then the request's further header text.
    std::string contentType;
    std::string head;
    std::string tail;
};

// The boundary: ten '-' and thirty characters made from the noise value, three for each three of
// its bits from the lowest (a letter from 'a' or 'D', one from 'e' or 'F', a digit 0-7).
std::string uploadBoundary(uint32_t noise);

// The body around a file of that name sent as the field of that name. The variables text holds
// URL-encoded "name=value" pairs joined by '&' ("+" and %XX escapes decoded); a pair whose name
// or value decodes empty is left out. Names, values and the file name go in as they are.
MultipartUpload buildMultipartUpload(const std::string& boundary, const std::string& fileName,
    const std::string& fieldName, const std::string& variablesText, const std::string& furtherHeaderText);

} // namespace neturl
