#pragma once

#include "debug/debugger/tests/DebuggerTestSupport.h"

#include <string>
#include <vector>

namespace debugger::testing {

// A small legacy movie's debug information: the frame script (local 0: lines 1 to 3 at offsets
// 10, 20, 30) and a function (local 1: lines 1 and 2 at 100 and 110), a breakpoint on the first
// line of the frame script, its identifier and the register names of the function.
inline std::vector<uint8_t> smallMovieDebugInfo(uint8_t version = 6)
{
    Body info;
    info.u8('F').u8('T').u8('D').u8(version);
    info.u32(0).u32(0).u32(0).text("frame 1").text("a = 1;\nf();\ntrace(a);");
    info.u32(0).u32(1).u32(0).text("function f").text("function f(x) {\n  return x;\n}");
    info.u32(1).u32(0).u32(1).u32(10);
    info.u32(1).u32(0).u32(2).u32(20);
    info.u32(1).u32(0).u32(3).u32(30);
    info.u32(1).u32(1).u32(1).u32(100);
    info.u32(1).u32(1).u32(2).u32(110);
    info.u32(2).u32((1u << 16) | 0);
    info.u32(3);
    for (uint8_t i = 0; i < 16; ++i)
        info.u8(i);
    info.u32(5).u32(90).u8(1).u8(1).text("x");
    return info;
}

} // namespace debugger::testing
