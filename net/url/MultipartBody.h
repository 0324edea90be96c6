#pragma once

#include <cstddef>
#include <string>

namespace neturl {

// Whether a request body needs a permission (or a user action) before it may be sent: true
// unless it is certainly no file upload. Bodies of other content types than multipart ones
// pass; a multipart body passes only with a valid boundary, clean framing and parts whose
// header lines end in CR LF, carry a colon, name no nested multipart content and no file name.
// A pattern that fails on the way counts against the body.
bool checkMultipartBody(const char* contentType, const char* body, size_t length);

} // namespace neturl
