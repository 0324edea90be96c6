#pragma once

// The report share pane's plain parts: the mail link with its subject and body percent-encoded,
// and where the report screen lands in its picture.

#include <string>

namespace lab {

// Every byte of the UTF-8 text but the unreserved ones (letters, digits, "-", ".", "_", "~") as
// "%XX", so that "&", "=", "#", "%", "?" and line breaks of a report stay in the body.
std::string percentEncoded(const std::string& text);

// "mailto:?subject=...&body=..." with both parts percent-encoded.
std::string mailtoLink(const std::string& subject, const std::string& body);

// The report's picture: 2048 x 1536, the screen drawn at twice its size with the top of its
// bounds on the picture's top edge.
struct ReportPicture {
    static constexpr int kWidth = 2048;
    static constexpr int kHeight = 1536;
    static constexpr double kScale = 2;
    // The matrix's vertical translation for a screen whose bounds start at top.
    static double translateY(double top) { return -top * kScale; }
};

} // namespace lab
