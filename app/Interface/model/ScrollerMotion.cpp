/*
 * Computes, frame by frame, where a paged strip of content stands while it is dragged, released
 * and pulled back. The bounds must be set first, since the other member methods measure against
 * them. A drag feeds pointer samples to addSample, fingerSpeed turns them into a release speed,
 * and settle picks rest, a tween or the spring that acceleration and freeMotionFrame carry out.
 */
#include "app/Interface/model/ScrollerMotion.h"

#include "app/Interface/model/Motion.h"

#include <algorithm>
#include <cmath>

namespace lab {

void ScrollerMotion::setBounds(double contentWidth, double divWidth, double leftPadding, double rightPadding)
{
    m_rightBound = leftPadding;
    m_sectionWidth = contentWidth / 3;
    // The minimum keeps the left bound from passing the right one, so the range can shrink to a
    // point but never invert.
    m_leftBound = std::min(m_sectionWidth - divWidth - rightPadding + leftPadding, m_rightBound);
}

int32_t ScrollerMotion::pageAt(double x) const
{
    return int32_t(toUint32(roundHalfUp(-x / m_sectionWidth)));
}

double ScrollerMotion::dragged(double initX, double mouseX, double initMouseX) const
{
    // Both damped branches meet the undamped one at the bound, so nothing jumps there: with a
    // right bound of 10, a raw x of 40 gives 20.
    double x = initX + (mouseX - initMouseX);
    if (x > m_rightBound)
        return m_rightBound + (x - m_rightBound) / kDamp;
    if (x < m_leftBound)
        return m_leftBound - (m_leftBound - x) / kDamp;
    return x;
}

void ScrollerMotion::addSample(std::deque<double>& samples, double mouseX)
{
    samples.push_back(mouseX);
    while (samples.size() > kSampleSize)
        samples.pop_front();
}

double ScrollerMotion::fingerSpeed(const std::deque<double>& samples)
{
    if (samples.size() < kSampleSize)
        return 0;
    return roundHalfUp((samples[kSampleSize - 1] - samples[0]) * kSpeedReduceRatio);
}

ScrollerMotion::Settle ScrollerMotion::settle(double x, double speed) const
{
    if (x < m_leftBound || x > m_rightBound)
        return { Settle::Kind::Spring };
    // Where a constant deceleration would stop the content.
    double projected = x;
    // Slow speeds are ignored, which also keeps 0 / 0 out of the sign term; a speed of 10 projects
    // 50 units ahead.
    if (std::fabs(speed) > kConstantAcc * 0.5)
        projected += speed * speed * 0.5 / kConstantAcc * (speed / std::fabs(speed));
    double target = roundHalfUp((projected - m_rightBound) / m_sectionWidth) * m_sectionWidth + m_rightBound;
    // Never more than one page away: whole pages are taken off at once, as many as stepping
    // page by page would, so that a content a few units wide does not step for ages.
    if (target - x > m_sectionWidth)
        target -= (std::ceil((target - x) / m_sectionWidth) - 1) * m_sectionWidth;
    if (x - target > m_sectionWidth)
        target += (std::ceil((x - target) / m_sectionWidth) - 1) * m_sectionWidth;
    if (target >= m_leftBound && target <= m_rightBound && x != target) {
        // Slowing evenly to a stop averages half the speed, hence the factor 2: 100 units at speed
        // 20 take 10 + 1 = 11 frames.
        double frames = speed != 0 ? std::fabs(roundHalfUp((target - x) / speed * 2)) + 1 : kSettleWithoutSpeed;
        return { Settle::Kind::Tween, target, std::clamp(frames, kShortestSettle, kLongestSettle) };
    }
    if (x == target)
        return { Settle::Kind::Rest };
    return { Settle::Kind::Spring };
}

double ScrollerMotion::acceleration(double x, double speed) const
{
    if (x < m_leftBound)
        return (m_leftBound - x) * kAccToPosRatio;
    if (x > m_rightBound)
        return (m_rightBound - x) * kAccToPosRatio;
    if (speed > 0)
        return -kConstantAcc;
    if (speed < 0)
        return kConstantAcc;
    return 0;
}

bool ScrollerMotion::freeMotionFrame(double& x, double& speed, double& bounceTarget) const
{
    // Taken before x moves, so the pull belongs to the frame's starting position.
    double acc = acceleration(x, speed);
    x += speed;
    speed = roundHalfUp(speed + acc);
    if (x < m_leftBound && speed >= -1) {
        bounceTarget = m_leftBound;
        return true;
    }
    if (x > m_rightBound && speed <= 1) {
        bounceTarget = m_rightBound;
        return true;
    }
    return false;
}

} // namespace lab
