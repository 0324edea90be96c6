/*
 * Supplies the number conversions, colour transforms and easing curves, and a tween that drives
 * one value over time. Each tick enters through nextFrame, which calls setTime; that either ends,
 * loops or rewinds the tween, or stores the time and updates. An update runs the easing function
 * and passes the result to setPosition, which writes the property and emits Change. The tween owns
 * no timer: the attach hook turns the outside timing source on and off.
 */
#include "app/Interface/model/Motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lab {

double roundHalfUp(double value)
{
    // Halves go towards positive infinity, so -2.5 becomes -2, where std::round would give -3.
    return std::floor(value + 0.5);
}

uint32_t toUint32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    // fmod keeps the sign of its input, and casting a negative double to unsigned is undefined; -1
    // wraps to 4294967295.
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return uint32_t(wrapped);
}

void Tint::setTint(uint32_t colour, double strength)
{
    m_tintColor = colour;
    m_tintMultiplier = strength;
    values.redMultiplier = values.greenMultiplier = values.blueMultiplier = 1 - strength;
    // Colour 0xFF8000 at strength 0.5 gives offsets 128, 64 and 0 with multipliers of 0.5. The
    // alpha members are left alone.
    values.redOffset = roundHalfUp(double((colour >> 16) & 0xFF) * strength);
    values.greenOffset = roundHalfUp(double((colour >> 8) & 0xFF) * strength);
    values.blueOffset = roundHalfUp(double(colour & 0xFF) * strength);
}

uint32_t Tint::tintColor() const
{
    return toUint32(m_tintColor);
}

double Tint::brightness() const
{
    // Only red is read. Brightness 0.4 and -0.4 both store multiplier 0.6, and the nonzero offset,
    // here 102, tells the brighter one apart.
    return values.redOffset != 0 && !std::isnan(values.redOffset) ? 1 - values.redMultiplier : values.redMultiplier - 1;
}

void Tint::setBrightness(double v)
{
    if (!std::isnan(v))
        v = std::clamp(v, -1.0, 1.0);
    // This overwrites the tint's effect on the channels, but the stored tint colour and strength
    // stay and are reused by the next setTintColor or setTintMultiplier.
    values.redMultiplier = values.greenMultiplier = values.blueMultiplier = 1 - std::fabs(v);
    double offset = v > 0 ? v * 255 : 0;
    values.redOffset = values.greenOffset = values.blueOffset = offset;
}

uint32_t Tint::interpolateColor(uint32_t from, uint32_t to, double p)
{
    double q = 1 - p;
    auto channel = [&](int shift) {
        double a = double((from >> shift) & 0xFF), b = double((to >> shift) & 0xFF);
        // Fractions are cut off, so halfway from 0 to 255 is 127. Progress must stay within 0 to 1
        // to keep each channel inside its own byte.
        return uint32_t(int32_t(std::trunc(a * q + b * p)));
    };
    return (channel(24) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

ColorValues Tint::interpolateTransform(const ColorValues& from, const ColorValues& to, double p)
{
    double q = 1 - p;
    auto mix = [&](double a, double b) { return a * q + b * p; };
    return { mix(from.redMultiplier, to.redMultiplier), mix(from.greenMultiplier, to.greenMultiplier),
        mix(from.blueMultiplier, to.blueMultiplier), mix(from.alphaMultiplier, to.alphaMultiplier),
        mix(from.redOffset, to.redOffset), mix(from.greenOffset, to.greenOffset), mix(from.blueOffset, to.blueOffset),
        mix(from.alphaOffset, to.alphaOffset) };
}

double Easing::none(double t, double b, double c, double d)
{
    return t * c / d + b;
}

double Easing::regularIn(double t, double b, double c, double d)
{
    double u = t / d;
    return u * (u * c) + b;
}

double Easing::regularOut(double t, double b, double c, double d)
{
    double u = t / d;
    return b - (u * c) * (u - 2);
}

double Easing::regularInOut(double t, double b, double c, double d)
{
    double u = t / (d * 0.5);
    if (u < 1)
        return u * (c * 0.5 * u) + b;
    double v = u - 1;
    // The second half mirrors the first: with begin 0, change 100 and duration 10, time 2.5 gives
    // 12.5 and time 7.5 gives 87.5.
    return (c * -0.5) * (v * (v - 2) - 1) + b;
}

TweenMotion::TweenMotion(Hooks hooks, bool hasProperty, Easing::Function easingFunction, double beginValue,
    double finishValue, double durationValue, bool seconds)
    : easing([](double t, double b, double c, double d) { return c * t / d + b; })
    , m_hooks(std::move(hooks))
    , m_hasProperty(hasProperty)
{
    // begin must be set before setFinish, which derives change from it, and start must come last
    // because it evaluates the easing. The write, dispatch and attach hooks already run during
    // construction, so whatever they use has to be ready by then.
    begin = beginValue;
    setPosition(beginValue);
    setDuration(durationValue);
    useSeconds = seconds;
    if (easingFunction)
        easing = std::move(easingFunction);
    setFinish(finishValue);
    start();
}

void TweenMotion::setDuration(double value)
{
    // An infinite duration is never exceeded, so such a tween does not finish by itself.
    m_duration = value <= 0 ? std::numeric_limits<double>::infinity() : value;
}

double TweenMotion::getPosition(double t) const
{
    if (std::isnan(t))
        t = m_time;
    return easing(t, begin, change, m_duration);
}

void TweenMotion::setPosition(double p)
{
    prevPos = m_position;
    if (m_hasProperty) {
        m_position = p;
        if (m_hooks.write)
            m_hooks.write(p);
    }
    emit(Event::Change);
}

void TweenMotion::setTime(double t)
{
    prevTime = m_time;
    // The comparison is strict: with duration 10 in frames, tick 10 still shows the final value
    // and tick 11 ends the tween.
    if (t > duration()) {
        if (looping) {
            // The surplus is carried into the next round, so time 10.3 of 10 restarts at 0.3.
            rewind(t - m_duration);
            update();
            emit(Event::Loop);
            return;
        }
        if (useSeconds) {
            // Clock time can jump past the end, so the exact final position is written before
            // stopping.
            m_time = m_duration;
            update();
        }
        // Stopping before Finish is emitted lets a Finish handler call start without being
        // switched off again.
        stop();
        emit(Event::Finish);
        return;
    }
    if (t < 0) {
        rewind();
        update();
        return;
    }
    m_time = t;
    update();
}

void TweenMotion::setFps(double value)
{
    // stopEnterFrame clears isPlaying, so the flag is saved first. No Stop or Start event is
    // emitted here.
    bool playing = isPlaying;
    stopEnterFrame();
    m_fps = value;
    if (playing)
        startEnterFrame();
}

void TweenMotion::start()
{
    rewind();
    startEnterFrame();
    emit(Event::Start);
}

void TweenMotion::stop()
{
    stopEnterFrame();
    emit(Event::Stop);
}

void TweenMotion::resume()
{
    // Moving the start time forward keeps the pause from counting as played time.
    fixTime();
    startEnterFrame();
    emit(Event::Resume);
}

void TweenMotion::rewind(double t)
{
    m_time = t;
    fixTime();
    update();
}

void TweenMotion::fforward()
{
    // Time equal to the duration does not count as past it, so this shows the end without emitting
    // Finish.
    setTime(m_duration);
    fixTime();
}

void TweenMotion::nextFrame()
{
    if (useSeconds)
        setTime(((m_hooks.clockMillis ? m_hooks.clockMillis() : 0) - m_startTime) / 1000);
    else
        setTime(m_time + 1);
}

void TweenMotion::prevFrame()
{
    if (!useSeconds)
        setTime(m_time - 1);
}

void TweenMotion::continueTo(double finishValue, double durationValue)
{
    // Starting from the current position avoids a jump, and it must be read before begin and
    // change are replaced.
    begin = position();
    setFinish(finishValue);
    if (!std::isnan(durationValue))
        setDuration(durationValue);
    start();
}

void TweenMotion::yoyo()
{
    // The way back takes as long as was already played: turned at time 4 of 10, it returns to
    // begin in 4.
    continueTo(begin, m_time);
}

void TweenMotion::startEnterFrame()
{
    if (m_hooks.attach)
        m_hooks.attach(true);
    isPlaying = true;
}

void TweenMotion::stopEnterFrame()
{
    if (m_hooks.attach)
        m_hooks.attach(false);
    isPlaying = false;
}

void TweenMotion::fixTime()
{
    if (useSeconds)
        m_startTime = (m_hooks.clockMillis ? m_hooks.clockMillis() : 0) - m_time * 1000;
}

} // namespace lab
