#pragma once

#include "vm/core/PrintWriter.h"

#include <cstddef>
#include <string>

namespace pondrak::test {

// Console output kept as text for the tests to read.
class CapturedOutput : public OutputStream {
public:
    void write(const char* text) override { this->text += text; }
    void writeN(const char* bytes, size_t count) override { text.append(bytes, count); }
    std::string text;
};

} // namespace pondrak::test
