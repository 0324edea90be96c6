#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace lab {

// The motion of a horizontal paging container: its bounds and page size, the rubber band
// beyond its ends while dragged, the finger's speed at the release, the page it settles on and
// the spring that pulls it back from beyond an end. Positions are the container's x; speeds
// and accelerations are units of x per frame.
class ScrollerMotion {
public:
    static constexpr double kDamp = 3;
    static constexpr double kAccToPosRatio = 1;
    static constexpr double kSpeedReduceRatio = 0.8;
    static constexpr double kConstantAcc = 1;
    static constexpr size_t kSampleSize = 2;
    // A settling animation lasts from 6 to 12 frames; one without speed lasts 9.
    static constexpr double kShortestSettle = 6;
    static constexpr double kLongestSettle = 12;
    static constexpr double kSettleWithoutSpeed = 9;
    // The bounce back onto an end lasts 0.3 seconds.
    static constexpr double kBounceSeconds = 0.3;

    // What the release leads to.
    struct Settle {
        enum class Kind { Rest, Tween, Spring } kind;
        double target = 0; // for a tween
        double frames = 0; // for a tween
    };

    // Bounds from the content's width and the box (its width and side paddings): the right end
    // is the left padding; the left end shows the last page, never right of the right end.
    void setBounds(double contentWidth, double divWidth, double leftPadding, double rightPadding);
    // The same from bounds computed earlier (a script object keeps them in its fields).
    void setBounds(double leftBound, double rightBound, double sectionWidth)
    {
        m_leftBound = leftBound;
        m_rightBound = rightBound;
        m_sectionWidth = sectionWidth;
    }
    double leftBound() const { return m_leftBound; }
    double rightBound() const { return m_rightBound; }
    double sectionWidth() const { return m_sectionWidth; }

    // The page at a position, rounded halves upwards, as the language converts it to an
    // integer (0 when there is no page size).
    int32_t pageAt(double x) const;

    // Where a drag puts the content: followed by the finger inside the ends, a third of the
    // finger's travel beyond them.
    double dragged(double initX, double mouseX, double initMouseX) const;

    // The latest pointer samples, oldest first: at most kSampleSize kept.
    static void addSample(std::deque<double>& samples, double mouseX);
    // The finger's speed from the samples, rounded; 0 without enough of them.
    static double fingerSpeed(const std::deque<double>& samples);

    // The release at x with the finger's speed: a spring back from beyond an end; an eased
    // settle onto the page boundary nearest where the speed would carry the content (never more
    // than one page away); or rest when already there.
    Settle settle(double x, double speed) const;

    // The acceleration at x: towards the end beyond which the content is, else a constant
    // deceleration of the speed.
    double acceleration(double x, double speed) const;

    // One frame of free motion: moves x by the speed and updates the speed. Whether the
    // content then bounces onto an end: it returns true with the end in bounceTarget when it is
    // beyond an end and no longer moving outwards.
    bool freeMotionFrame(double& x, double& speed, double& bounceTarget) const;

private:
    double m_leftBound = 0;
    double m_rightBound = 0;
    double m_sectionWidth = 0;
};

} // namespace lab
