#pragma once

// With GLIMT_XML_OUT set, the E4X and describeType tests write each document they print into
// that folder; check_xml_with_python.py then parses every one with Python's XML parser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace pondrak::test {

inline void keepXmlForPython(const std::string& text)
{
    static int kept = 0;
    const char* folder = std::getenv("GLIMT_XML_OUT");
    if (!folder || text.empty() || text[0] != '<')
        return;
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ofstream(std::string(folder) + "/" + test + "-" + std::to_string(++kept) + ".xml") << text;
}

} // namespace pondrak::test
