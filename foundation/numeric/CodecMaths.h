#pragma once

#include <cmath>

// The floating-point maths of the embedded speech codec: the platform's maths library,
// except for the power function, which is the script engine's so that the codec and
// scripts share one definition of pow. The script engine's core library defines codecPow.
extern "C" {

inline double codecSqrt(double x)
{
    return std::sqrt(x);
}

inline double codecFloor(double x)
{
    return std::floor(x);
}

inline double codecFabs(double x)
{
    return std::fabs(x);
}

double codecAcos(double x);
double codecExp(double x);
double codecCos(double x);
double codecAtan(double x);
double codecLog(double x);
double codecPow(double base, double exponent);
}
