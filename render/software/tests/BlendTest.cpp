/*
 * Multiplying a half-grey pixel by opaque white must leave its red at 128.
 */
#include "render/software/Blend.h"

#include <gtest/gtest.h>

using namespace glimt::render;

TEST(Blend, Smoke)
{
    SpanPixel grey { 128, 128, 128, 255 };
    SpanPixel white { 255, 255, 255, 255 };
    EXPECT_EQ(blendPixel(grey, white, kBlendMultiply, nullptr).red, 128);
}
