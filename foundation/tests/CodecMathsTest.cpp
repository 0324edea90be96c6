#include "foundation/numeric/CodecMaths.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace foundation {

namespace {

bool sameDouble(double a, double b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(CodecMaths, AnswersAsTheMathsLibrary)
{
    struct Function {
        const char* name;
        double (*codec)(double);
        double (*library)(double);
    };
    static const Function functions[] = {
        { "sqrt", codecSqrt, [](double x) { return std::sqrt(x); } },
        { "acos", codecAcos, [](double x) { return std::acos(x); } },
        { "exp", codecExp, [](double x) { return std::exp(x); } },
        { "cos", codecCos, [](double x) { return std::cos(x); } },
        { "atan", codecAtan, [](double x) { return std::atan(x); } },
        { "log", codecLog, [](double x) { return std::log(x); } },
        { "floor", codecFloor, [](double x) { return std::floor(x); } },
        { "fabs", codecFabs, [](double x) { return std::fabs(x); } },
    };
    const double infinity = std::numeric_limits<double>::infinity();
    static const double inputs[] = { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.5, -2.75, 3.141592653589793, 1e-300, 700.0,
        -745.2, 1e308, std::numeric_limits<double>::denorm_min(), infinity, -infinity,
        std::numeric_limits<double>::quiet_NaN() };
    for (const Function& function : functions)
        for (double x : inputs)
            EXPECT_TRUE(sameDouble(function.codec(x), function.library(x))) << function.name << "(" << x << ")";
}

TEST(CodecMaths, DomainEdges)
{
    struct Case {
        const char* name;
        double value;
        double expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "sqrt(-1)", codecSqrt(-1.0), nan },
        { "sqrt(-0)", codecSqrt(-0.0), -0.0 },
        { "acos(2)", codecAcos(2.0), nan },
        { "acos(-1)", codecAcos(-1.0), 3.141592653589793 },
        { "log(0)", codecLog(0.0), -infinity },
        { "log(-1)", codecLog(-1.0), nan },
        { "exp(-inf)", codecExp(-infinity), 0.0 },
        { "atan(inf)", codecAtan(infinity), 1.5707963267948966 },
        { "floor(-0.5)", codecFloor(-0.5), -1.0 },
        { "fabs(-0)", codecFabs(-0.0), 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameDouble(c.value, c.expected)) << c.name << " = " << c.value;
}

} // namespace

} // namespace foundation
