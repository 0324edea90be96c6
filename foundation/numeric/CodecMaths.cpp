/*
 * Forwards five functions to the standard maths library under C linkage, so C code can call them.
 */
#include "foundation/numeric/CodecMaths.h"

extern "C" {

double codecAcos(double x)
{
    return std::acos(x);
}

double codecExp(double x)
{
    return std::exp(x);
}

double codecCos(double x)
{
    return std::cos(x);
}

double codecAtan(double x)
{
    return std::atan(x);
}

double codecLog(double x)
{
    return std::log(x);
}
}
