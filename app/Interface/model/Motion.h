#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace lab {

// The eight members of a colour transform, in their order.
struct ColorValues {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;
};

// A colour transform with a tint (a colour mixed in with a strength) and a brightness.
class Tint {
public:
    ColorValues values;

    void setTint(uint32_t colour, double strength);
    uint32_t tintColor() const;
    double tintMultiplier() const { return m_tintMultiplier; }
    void setTintColor(uint32_t colour) { setTint(colour, m_tintMultiplier); }
    void setTintMultiplier(double strength) { setTint(tintColor(), strength); }
    double brightness() const;
    void setBrightness(double value);

    static uint32_t interpolateColor(uint32_t from, uint32_t to, double progress);
    static ColorValues interpolateTransform(const ColorValues& from, const ColorValues& to, double progress);

private:
    double m_tintColor = 0;
    double m_tintMultiplier = 0;
};

// The script language's rounding: floor(v + 0.5).
double roundHalfUp(double value);
// A number as a uint32 the way the language converts it (modulo 2^32; NaN and infinities 0).
uint32_t toUint32(double value);

// Easing functions of (time, begin, change, duration).
struct Easing {
    using Function = std::function<double(double, double, double, double)>;
    static double none(double t, double b, double c, double d);
    static double regularIn(double t, double b, double c, double d);
    static double regularOut(double t, double b, double c, double d);
    static double regularInOut(double t, double b, double c, double d);
};

// One numeric property driven from a begin value by a change over a duration, by frames or by
// seconds of a clock, with its motion events. The timing source (frames or a timer) belongs to
// whoever drives it: it calls onEnterFrame or onTimer while the tween plays.
class TweenMotion {
public:
    enum class Event { Start, Stop, Finish, Change, Resume, Loop };
    struct Hooks {
        std::function<void(double)> write;                  // sets the property
        std::function<void(Event, double, double)> dispatch; // event, time, position
        std::function<double()> clockMillis;                // the player's milliseconds
        std::function<void(bool)> attach;                   // timing source on (true) or off
    };

    TweenMotion(Hooks hooks, bool hasProperty, Easing::Function easing, double begin, double finish, double duration,
        bool useSeconds);

    double time() const { return m_time; }
    void setTime(double t);
    double duration() const { return m_duration; }
    void setDuration(double value);
    double position() const { return getPosition(); }
    void setPosition(double p);
    double getPosition(double t = NAN) const;
    double finish() const { return begin + change; }
    void setFinish(double value) { change = value - begin; }
    double fps() const { return m_fps; }
    void setFps(double value);

    void start();
    void stop();
    void resume();
    void rewind(double t = 0);
    void fforward();
    void nextFrame();
    void prevFrame();
    void continueTo(double finish, double duration);
    void yoyo();
    void onTick() { nextFrame(); }

    bool isPlaying = false;
    bool looping = false;
    bool useSeconds = false;
    double begin = NAN, change = NAN, prevTime = NAN, prevPos = NAN;
    Easing::Function easing;

private:
    void startEnterFrame();
    void stopEnterFrame();
    void fixTime();
    void update() { setPosition(getPosition(m_time)); }
    void emit(Event event) { if (m_hooks.dispatch) m_hooks.dispatch(event, m_time, m_position); }

    Hooks m_hooks;
    bool m_hasProperty;
    double m_duration = NAN, m_time = NAN, m_fps = NAN, m_position = NAN, m_startTime = NAN;
};

} // namespace lab
