#pragma once

// The table of number operations on edge values computed by Node.js (ArithmeticTables.inc, made
// by gen_arithmetic_tables.js), for the tests of the atom arithmetic and of the interpreter's
// arithmetic instructions, and the check of a result against it.

#include "vm/core/AvmCore.h"
#include "vm/exec/interpreter/AtomArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace pondrak::testing::arithmetic {

struct Value {
    double number;
    char kind; // 'i': an integer atom, 'd': a double atom
};

inline const Value values[] = {
#define ARITHMETIC_VALUES
#include "vm/exec/tests/ArithmeticTables.inc"
#undef ARITHMETIC_VALUES
};

struct Case {
    const char* op;
    int a;
    int b;
    bool isBoolean;
    uint64_t expected; // the bits of the double, or 0 and 1 for a boolean
};

inline const Case binaryCases[] = {
#define ARITHMETIC_BINARY
#include "vm/exec/tests/ArithmeticTables.inc"
#undef ARITHMETIC_BINARY
};

inline const Case unaryCases[] = {
#define ARITHMETIC_UNARY
#include "vm/exec/tests/ArithmeticTables.inc"
#undef ARITHMETIC_UNARY
};

// A number result equals the table's (NaN as NaN, -0 as -0), and every int32 other than -0
// comes as an integer atom.
inline void expectNumber(AvmCore* core, const Case& c, Atom result, const std::string& what)
{
    ASSERT_TRUE(interp::isIntAtom(result) || interp::isDoubleAtom(result)) << what;
    double number = core->atomToNumber(result);
    double expected;
    std::memcpy(&expected, &c.expected, sizeof expected);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(number)) << what;
        return;
    }
    EXPECT_EQ(number, expected) << what;
    EXPECT_EQ(std::signbit(number), std::signbit(expected)) << what;
    if (expected >= INT32_MIN && expected <= INT32_MAX && expected == std::trunc(expected) && !std::signbit(expected))
        EXPECT_TRUE(interp::isIntAtom(result)) << what;
}

} // namespace pondrak::testing::arithmetic
