#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Game controllers as the script side sees them: each connected controller is a device with a
// fixed, numbered set of controls (pause, d-pad directions, face and shoulder buttons, stick
// axes, triggers), announced once per frame, whose value changes are forwarded each frame and
// whose chosen controls can be sampled into a buffer that scripts read in bulk. The platform
// (SDL's game controllers on the desktop) feeds connections and raw values in.
namespace hostios {

class CTGameInputDevice;

// One control of a device.
class CTGameInputControl {
public:
    enum class Kind { Button, Axis, DirectionPad };
    const std::string& id() const { return m_id; }
    uint32_t position() const { return m_position; }
    Kind kind() const { return m_kind; }
    // The value the last frame reported, and the latest raw one.
    double value() const { return m_value; }
    double current() const { return m_current; }
    double minValue() const { return m_min; }
    double maxValue() const { return m_max; }
    bool isEnabled() const { return m_enabled; }
    CTGameInputDevice& device() const { return *m_device; }

private:
    friend class CTGameInputDevice;
    CTGameInputDevice* m_device { nullptr };
    uint32_t m_position { 0 };
    std::string m_id;
    Kind m_kind { Kind::Button };
    double m_value { 0 };
    double m_current { 0 };
    double m_min { 0 };
    double m_max { 1 };
    bool m_changed { false };
    bool m_enabled { false };
};

// What the script side is told.
class GameInputListener {
public:
    virtual ~GameInputListener() = default;
    virtual void deviceAdded(CTGameInputDevice&) = 0;
    virtual void deviceRemoved(CTGameInputDevice&) = 0;
    virtual void controlChanged(CTGameInputControl&) { }
};

class CTGameInputDevice {
public:
    // 2: an extended gamepad (17 controls), 1: a gamepad (11), 0: neither (7).
    CTGameInputDevice(int64_t controllerKey, const std::string& vendorName, int32_t type, uint32_t connection);
    ~CTGameInputDevice();

    const std::string& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    int64_t controllerKey() const { return m_controllerKey; }
    int32_t type() const { return m_type; }
    uint32_t numControls() const { return static_cast<uint32_t>(m_controls.size()); }
    CTGameInputControl* getControlAt(int32_t index) const;
    bool isConnected() const { return m_connected; }

    bool isEnabled() const { return m_enabled; }
    // Only a connected device changes; its controls follow.
    void setEnabled(bool enabled);

    // A raw value of the platform for the control at the index (pause excepted): d-pad up and
    // left and the Y axes are negated, so that up reads negative.
    void valueChanged(uint32_t index, double raw);
    // The pause button: reads 1 from then on.
    void paused();

    // False on a disabled device or when an id matches no control (nothing stays selected).
    bool startCachingSamples(uint32_t numSamples, const std::vector<std::string>& ids);
    void stopCachingSamples();
    uint32_t sampleInterval() const { return m_sampleInterval; }
    // Milliseconds; negative values become 0 (a sample each frame). The owner's timer calls
    // takeSample at this interval.
    void setSampleInterval(int32_t interval) { m_sampleInterval = interval < 0 ? 0 : static_cast<uint32_t>(interval); }
    void takeSample();
    // Writes the rows taken since the last read as doubles (row by row, column order) into the
    // byte array at its end (append) or in place of its contents; position is left at the start
    // of what was written. Answers the rows written: 0 without new data.
    uint32_t getCachedSamples(std::vector<uint8_t>& bytes, size_t& position, bool append);
    uint32_t samplesTaken() const { return m_samplesTaken; }

    // The frame's changes: values copied, listeners told, a sample taken each frame.
    void dispatchChanges(GameInputListener* listener);

private:
    friend class CTGameInput;
    void detach();

    int64_t m_controllerKey;
    std::string m_name;
    std::string m_id;
    int32_t m_type;
    std::vector<std::unique_ptr<CTGameInputControl>> m_controls;
    bool m_enabled { false };
    bool m_connected { false };
    bool m_newData { false };
    std::vector<CTGameInputControl*> m_sampled;
    std::vector<double> m_samples;
    uint32_t m_numSamples { 0 };
    uint32_t m_sampleInterval { 0 };
    uint32_t m_samplesTaken { 0 };
};

class CTGameInput {
public:
    // Devices are supported from API level 56 on.
    static bool isSupported(int apiLevel) { return apiLevel > 55; }
    // The device name of a vendor's: control characters become spaces, "/" a "-", and bytes
    // from 127 on "?"; no name gives "MFi Device".
    static std::string deviceName(const std::u16string& vendorName, bool hasName);

    void setListener(GameInputListener* listener) { m_listener = listener; }
    // A controller connected: its device waits for the next frame to be announced.
    CTGameInputDevice& connect(int64_t controllerKey, const std::u16string& vendorName, bool hasName, int32_t type);
    void disconnect(int64_t controllerKey);
    // The connected device of a controller, announced or not; null when none.
    CTGameInputDevice* deviceFor(int64_t controllerKey) const;

    uint32_t numDevices() const { return static_cast<uint32_t>(m_devices.size()); }
    CTGameInputDevice* getDeviceAt(int32_t index) const;
    // Once per frame: announcements, removals, value changes.
    void process();

private:
    GameInputListener* m_listener { nullptr };
    std::vector<std::unique_ptr<CTGameInputDevice>> m_devices;
    std::vector<std::unique_ptr<CTGameInputDevice>> m_pendingAdded;
    // Controllers of detached devices whose removal the next frame announces.
    std::vector<int64_t> m_removedKeys;
};

} // namespace hostios
