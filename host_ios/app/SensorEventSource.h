#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The process-wide event source of one kind of sensor: it owns the hardware subscription,
// keeps the latest reading in its record and knows which script sensor objects listen.
// The device-rotation source turns attitude quaternions into pitch, yaw and roll in the
// interface's frame. A desktop has no motion hardware: a motion source of our own (fed
// by tests or a settings file) stands in for it.
namespace hostios {

// A script sensor object as the source sees it.
struct SensorObject {
    double requestedIntervalMillis { 1000 };
    bool hasPlayer { true };
};

class SensorEventSource {
public:
    static constexpr double kNoListenerInterval = 86400000.0;

    // available: the globals' sensor registry's answer; unregister: called when the last
    // listener leaves.
    SensorEventSource(std::function<bool()> available, std::function<void()> unregister);
    virtual ~SensorEventSource() = default;

    void addListener(SensorObject*, const std::string& eventType);
    void removeListener(SensorObject*);
    virtual bool isMuted() const { return isPlatformMuted() || isUnavailable(); }
    double updateInterval() const { return m_interval; }
    size_t listenerCapacity() const { return m_capacity; }
    const std::vector<SensorObject*>& listeners() const { return m_listeners; }

protected:
    virtual void start() { }
    virtual void stop() { }
    virtual void applyInterval() { }
    virtual bool isPlatformMuted() const { return false; }
    bool isUnavailable() const { return !m_available(); }
    void recomputeInterval();

private:
    std::function<bool()> m_available;
    std::function<void()> m_unregister;
    std::vector<SensorObject*> m_listeners;
    size_t m_capacity { 0 };
    double m_interval { kNoListenerInterval };
};

// One reading of the device's attitude.
struct MotionSample {
    double timestampSeconds;
    double x, y, z, w; // attitude quaternion
};

// The motion hardware: samples arrive on its own thread through the handler.
class MotionSource {
public:
    virtual ~MotionSource() = default;
    virtual void start(unsigned intervalMillis, std::function<void(const MotionSample&)> handler) = 0;
    virtual void setInterval(unsigned intervalMillis) = 0;
    virtual void stop() = 0;
};

struct DeviceRotationRecord {
    // timestamp (ms), pitch, yaw, roll (degrees), quaternion w, x, y, z; NaN until read.
    std::array<double, 8> values;
    DeviceRotationRecord() { reset(); }
    void reset();
};

// Pitch, yaw and roll of an attitude in the frame of the device orientation (1 portrait,
// 2 upside down, 3 landscape left, 4 landscape right; others as portrait).
DeviceRotationRecord deviceRotationFromSample(const MotionSample&, int deviceOrientation);

class CTDeviceRotationEventSource : public SensorEventSource {
public:
    using Post = std::function<void(std::function<void()>)>;
    CTDeviceRotationEventSource(std::unique_ptr<MotionSource>, Post post, std::function<int()> deviceOrientation,
        std::function<bool()> available, std::function<void()> unregister);
    ~CTDeviceRotationEventSource() override;

    bool isMuted() const override;
    const DeviceRotationRecord& eventRecord() const { return m_record; }
    bool isStarted() const { return m_started; }

protected:
    void start() override;
    void stop() override;
    void applyInterval() override;

private:
    void update(const MotionSample&);

    std::unique_ptr<MotionSource> m_motion;
    Post m_post;
    std::function<int()> m_deviceOrientation;
    DeviceRotationRecord m_record;
    // Cleared when the source stops: samples already on their way find no source.
    std::shared_ptr<CTDeviceRotationEventSource*> m_self;
    bool m_started { false };
};

} // namespace hostios
