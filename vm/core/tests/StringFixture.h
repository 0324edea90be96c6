#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "vm/core/String.h"
#include "vm/core/StringCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pondrak::testing {

// A core with only the string part: compatibility flags settable by the tests, and
// ToString of the atoms a test can make (strings, null, undefined).
class TestCore : public StringCore {
public:
    explicit TestCore(grumel::GC* gc);

    uint32_t currentCompatibilityFlags() const override { return compatibilityFlags; }
    String* atomToString(Atom atom) override;

    void takePendingSample() override { }
    bool pushPseudoFrame(const char*) override { return false; }
    void popPseudoFrame() override { }
    uintptr_t stackLimit() const override { return 0; }
    void setStackLimitForCurrentThread() override { }
    void restoreStackLimit(uintptr_t) override { }

    uint32_t compatibilityFlags { 0 };
};

class StringTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    String* latin1(const char* text) { return String::createLatin1(core.get(), text); }
    // A 16-bit string whatever its units.
    String* wide(std::u16string_view text)
    {
        return String::createUTF16(core.get(), text.data(), int32_t(text.size()), String::k16Bit);
    }
    String* utf16(std::u16string_view text)
    {
        return String::createUTF16(core.get(), text.data(), int32_t(text.size()));
    }
    String* utf8(std::string_view text)
    {
        return String::createUTF8(core.get(), reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }

    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    std::unique_ptr<TestCore> core;
};

// The units of a string, widened.
std::u16string unitsOf(const String* string);
// The units of a string as UTF-8 through the print writer.
std::string textOf(const String* string);

} // namespace pondrak::testing
