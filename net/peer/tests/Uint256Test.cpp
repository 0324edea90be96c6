/*
 * Checks 256-bit numbers that wrap around as positions on a ring: arithmetic, arcs between two
 * points and conversion to and from fractions. Operands are written as short hex texts, turned
 * into numbers by one helper and back into 64 digits by another, so a mismatch prints readable
 * digits. Results are mostly compared as that text, which keeps the checks independent of the
 * class's own equality.
 */
#include "net/peer/support/Uint256.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

// Numbers as 64 hex digits; a short text is padded on the left.
Uint256 number(std::string hex)
{
    // The text may have at most 64 digits: a longer one makes the unsigned subtraction wrap to a
    // huge count, and insert throws.
    hex.insert(0, 64 - hex.size(), '0');
    Uint256 n;
    n.setBytes(fromHex(hex).data());
    return n;
}

std::string hexOf(const Uint256& n)
{
    uint8_t bytes[32];
    n.getBytes(bytes);
    return toHex(bytes, 32);
}

const std::string kMaxHex(64, 'f');
const std::string kHalfHex = "8" + std::string(63, '0');

TEST(Uint256, ArithmeticModuloTheRing)
{
    struct Case {
        const char* name;
        void (*operation)(const Uint256&, const Uint256&, Uint256&);
        std::string a;
        std::string b;
        std::string result;
    };
    // Distance is the shorter way round, whichever operand comes first: 0 to max is 1 because the
    // ring closes there, 10 to 3 is 7, and half the ring is the farthest two points can be.
    const Case cases[] = {
        { "max + 1", Uint256::add, kMaxHex, "1", std::string(64, '0') },
        { "carry through words", Uint256::add, "ffffffff", "1", "100000000" },
        { "0 - 1", Uint256::subtract, "0", "1", kMaxHex },
        { "5 - 3", Uint256::subtract, "5", "3", "2" },
        { "distance 0 to max", Uint256::ringDistance, "0", kMaxHex, "1" },
        { "distance max to 0", Uint256::ringDistance, kMaxHex, "0", "1" },
        { "distance 0 to half", Uint256::ringDistance, "0", kHalfHex, kHalfHex },
        { "distance 10 to 3", Uint256::ringDistance, "a", "3", "7" },
    };
    for (const Case& c : cases) {
        Uint256 result;
        c.operation(number(c.a), number(c.b), result);
        EXPECT_EQ(hexOf(result), hexOf(number(c.result))) << c.name;
    }
    Uint256 result;
    Uint256::negate(number("0"), result);
    EXPECT_TRUE(Uint256::isZero(result));
    Uint256::negate(number("1"), result);
    EXPECT_EQ(hexOf(result), kMaxHex);
    // The odd leading 3 halves to 1 and passes its low bit down as an 8 in the next digit; the odd
    // last 3 becomes 1 and its low bit is dropped.
    Uint256::halve(number("3" + std::string(56, '0') + "3"), result);
    EXPECT_EQ(hexOf(result), hexOf(number("18" + std::string(55, '0') + "1")));
    // The larger number has 32 zero low bits, so a comparison that let the low bits decide would
    // get this wrong.
    EXPECT_TRUE(Uint256::lessThan(number("1"), number("100000000")));
    EXPECT_FALSE(Uint256::lessThan(number("5"), number("5")));
    EXPECT_TRUE(Uint256::notEquals(number("5"), number("6")));
}

TEST(Uint256, ArcsIncludeBothEndsAndWrap)
{
    std::string start = std::string(63, 'f') + "b"; // 2^256 - 5
    struct Case {
        std::string start;
        std::string end;
        std::string x;
        bool inside;
    };
    // From 2^256 - 5 up to 10 the arc passes through zero, so 3 is inside and 11 is not. Swapping
    // the ends gives the other way round, which leaves 3 out. Equal ends make an arc of one point,
    // not the whole ring.
    const Case cases[] = {
        { start, "a", "3", true },
        { start, "a", "b", false },
        { start, "a", start, true },
        { start, "a", "a", true },
        { start, "a", kMaxHex, true },
        { "a", start, "3", false },
        { "a", start, "b", true },
        { "5", "5", "5", true },
        { "5", "5", "6", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Uint256::inArc(number(c.start), number(c.end), number(c.x)), c.inside) << c.start << " " << c.end << " " << c.x;
}

TEST(Uint256, FractionsOfTheRing)
{
    Uint256 n;
    n.setFraction(0.5);
    EXPECT_EQ(hexOf(n), kHalfHex);
    EXPECT_EQ(Uint256::toFraction(n), 0.5);
    // 1.0 would be 2^256, which does not fit, so it is held at the largest number; negative
    // fractions are held at zero.
    n.setFraction(1.0);
    EXPECT_EQ(hexOf(n), kMaxHex);
    n.setFraction(-3);
    EXPECT_TRUE(Uint256::isZero(n));
    n.setFraction(0.25);
    EXPECT_EQ(hexOf(n), "4" + std::string(63, '0'));
    EXPECT_EQ(Uint256::toFraction(number(kMaxHex)), 1.0) << "rounds to 1 in a double";
    n.setHalf();
    EXPECT_EQ(hexOf(n), kHalfHex);
    n.setOne();
    EXPECT_EQ(hexOf(n), hexOf(number("1")));
    n.setMax();
    Uint256 copy(n);
    EXPECT_TRUE(Uint256::equals(copy, n));
    std::string bytes = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    EXPECT_EQ(hexOf(number(bytes)), bytes);
}

} // namespace
} // namespace peer
