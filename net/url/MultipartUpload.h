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

// The boundary: ten '-' and thirty letters and digits from the kernel's generator, so that a
// value sent in the form cannot be made to hold the boundary and end its part early (a boundary
// from the clock could be foreseen). Empty when the kernel gives no random bytes.
std::string uploadBoundary();

// The body around a file of that name sent as the field of that name. The variables text holds
// URL-encoded "name=value" pairs joined by '&' ("+" and %XX escapes decoded); a pair whose name
// or value decodes empty is left out. Values go in as they are; in names and the file name a
// quotation mark, carriage return and line feed are written as %22, %0D and %0A, so that no name
// ends its header line or its quoted text and adds headers or parts of its own.
MultipartUpload buildMultipartUpload(const std::string& boundary, const std::string& fileName,
    const std::string& fieldName, const std::string& variablesText, const std::string& furtherHeaderText);

} // namespace neturl
