/*
 * Turns a platform's controller events into per-frame reports for a listener. The platform calls
 * connect, disconnect, valueChanged and paused between frames, and these only record what
 * happened; process then announces new devices, drops detached ones and lets each enabled device
 * report its changed controls, in that order. Raw input lands in a control's current value and
 * reaches its reported value in dispatchChanges, so several changes within one frame become one
 * report. Sampling runs beside this: takeSample copies current values into a buffer that
 * getCachedSamples empties.
 */
#include "platform/gamepad/CTGameInput.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace hostios {

namespace {

// The range is descriptive: it is copied into the control for readers, and valueChanged does not
// clamp to it.
struct ControlRow {
    const char* id;
    CTGameInputControl::Kind kind;
    double min, max;
};

using Kind = CTGameInputControl::Kind;

// Index order is the script side's numbering.
const ControlRow kControls[] = {
    { "Pause Button", Kind::Button, 0, 1 },
    { "DirectionPad Up", Kind::DirectionPad, -1, 0 },
    { "DirectionPad Down", Kind::DirectionPad, 0, 1 },
    { "DirectionPad Left", Kind::DirectionPad, -1, 0 },
    { "DirectionPad Right", Kind::DirectionPad, 0, 1 },
    { "Button A", Kind::Button, 0, 1 },
    { "Button X", Kind::Button, 0, 1 },
    { "Button B", Kind::Button, 0, 1 },
    { "Button Y", Kind::Button, 0, 1 },
    { "Left Shoulder", Kind::Button, 0, 1 },
    { "Right Shoulder", Kind::Button, 0, 1 },
    { "Left Thumbstick X Axis", Kind::Axis, -1, 1 },
    { "Left Thumbstick Y Axis", Kind::Axis, -1, 1 },
    { "Right Thumbstick X Axis", Kind::Axis, -1, 1 },
    { "Right Thumbstick Y Axis", Kind::Axis, -1, 1 },
    { "Left Trigger", Kind::Button, 0, 1 },
    { "Right Trigger", Kind::Button, 0, 1 },
};

// Each type gets a prefix of kControls, so the table's order decides what a device has: 7 ends at
// "Button X", 11 at "Right Shoulder", 17 takes every row. A row inserted in the middle would shift
// these prefixes and the indexes in isNegated.
uint32_t controlCount(int32_t type)
{
    return type == 2 ? 17 : type == 1 ? 11 : 7;
}

// Up and left read negative, as the script side expects.
bool isNegated(uint32_t index)
{
    return index == 1 || index == 3 || index == 12 || index == 14;
}

// Shared by the whole process, so two controllers of one name get different ids, such as "Pad_0"
// and "Pad_1".
std::atomic<uint32_t> s_connections { 0 };

// A buffer of 2^29 values or more is refused.
constexpr uint64_t kMaxSampleValues = uint64_t(1) << 29;

} // namespace

CTGameInputDevice::CTGameInputDevice(int64_t controllerKey, const std::string& name, int32_t type, uint32_t connection)
    : m_controllerKey(controllerKey)
    , m_name(name)
    , m_id(name + "_" + std::to_string(connection))
    , m_type(type)
{
    // Controls start disabled, like their device, and keep a plain pointer back to it. The device
    // must therefore stay at one address, which holding it by unique_ptr ensures.
    for (uint32_t i = 0; i < controlCount(type); ++i) {
        auto control = std::make_unique<CTGameInputControl>();
        control->m_device = this;
        control->m_position = i;
        control->m_id = kControls[i].id;
        control->m_kind = kControls[i].kind;
        control->m_min = kControls[i].min;
        control->m_max = kControls[i].max;
        m_controls.push_back(std::move(control));
    }
}

CTGameInputDevice::~CTGameInputDevice()
{
    stopCachingSamples();
}

CTGameInputControl* CTGameInputDevice::getControlAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_controls.size()))
        return nullptr;
    return m_controls[index].get();
}

void CTGameInputDevice::setEnabled(bool enabled)
{
    // A device still waiting to be announced is not connected yet, so enabling it before process
    // has run has no effect.
    if (!m_connected)
        return;
    m_enabled = enabled;
    for (auto& control : m_controls)
        control->m_enabled = enabled;
}

void CTGameInputDevice::valueChanged(uint32_t index, double raw)
{
    // Index 0 is the pause button, which is set through paused alone; indexes past this type's
    // controls are dropped.
    if (index == 0 || index >= m_controls.size())
        return;
    CTGameInputControl& control = *m_controls[index];
    // A stick pushed to raw 0.5 on index 12 is stored as -0.5. A raw 0 becomes -0.0, which
    // compares equal to 0.0 and so counts as no change from rest.
    double value = isNegated(index) ? -raw : raw;
    if (value != control.m_current) {
        control.m_current = value;
        control.m_changed = true;
    }
    // Set even when the value is the same: it tells getCachedSamples that input arrived, not that
    // something differs.
    m_newData = true;
}

void CTGameInputDevice::paused()
{
    CTGameInputControl& pause = *m_controls[0];
    // Marked as changed without comparing, so a second press is reported although the value is
    // already 1.
    pause.m_changed = true;
    pause.m_current = 1.0;
    m_newData = true;
}

bool CTGameInputDevice::startCachingSamples(uint32_t numSamples, const std::vector<std::string>& ids)
{
    if (!m_enabled)
        return false;
    // The old selection goes before the ids are checked, so a failure below leaves sampling off
    // instead of continuing with the former controls.
    stopCachingSamples();
    std::vector<CTGameInputControl*> selected;
    for (const std::string& id : ids) {
        auto found = std::find_if(m_controls.begin(), m_controls.end(), [&](const auto& c) { return c->m_id == id; });
        if (found == m_controls.end())
            return false;
        // The order of the ids becomes the column order, and an id given twice gets two columns.
        selected.push_back(found->get());
    }
    // Multiplied in 64 bits so that the product cannot wrap before the check: 2 controls with 2^28
    // samples make exactly 2^29 values and are refused.
    if (uint64_t(selected.size()) * numSamples >= kMaxSampleValues)
        return false;
    m_sampled = std::move(selected);
    m_numSamples = numSamples;
    m_samples.assign(m_sampled.size() * size_t(numSamples), 0.0);
    m_samplesTaken = 0;
    return true;
}

void CTGameInputDevice::stopCachingSamples()
{
    m_sampled.clear();
    m_samples.clear();
    m_numSamples = 0;
    m_samplesTaken = 0;
}

void CTGameInputDevice::takeSample()
{
    if (m_sampled.empty() || m_numSamples == 0)
        return;
    // With 2 controls and 3 rows, the fourth sample finds row 3 past the end: values 2 to 5 move
    // to 0 to 3, and the new row is written at 4 and 5.
    size_t columns = m_sampled.size();
    uint32_t row = m_samplesTaken;
    if (row >= m_numSamples) {
        // The buffer is full: the oldest row goes.
        std::copy(m_samples.begin() + columns, m_samples.end(), m_samples.begin());
        row = m_numSamples - 1;
    }
    for (size_t column = 0; column < columns; ++column)
        m_samples[row * columns + column] = m_sampled[column]->m_current;
    // Keeps counting past the buffer's size, so it tells how many samples were taken since the
    // last read; getCachedSamples limits it to the rows held.
    ++m_samplesTaken;
}

uint32_t CTGameInputDevice::getCachedSamples(std::vector<uint8_t>& bytes, size_t& position, bool append)
{
    if (m_samples.empty())
        return 0;
    if (!append) {
        bytes.clear();
        position = 0;
    }
    // Without a raw value since the last read, the rows stay in the buffer for a later read. A
    // replacing read has already emptied the byte array by then.
    if (!m_newData)
        return 0;
    uint32_t rows = std::min(m_numSamples, m_samplesTaken);
    size_t count = size_t(rows) * m_sampled.size();
    size_t start = bytes.size();
    // Three rows of 2 controls add 48 bytes, in the machine's own byte order.
    bytes.resize(start + count * sizeof(double));
    std::memcpy(bytes.data() + start, m_samples.data(), count * sizeof(double));
    position = start;
    std::fill(m_samples.begin(), m_samples.end(), 0.0);
    m_samplesTaken = 0;
    m_newData = false;
    return rows;
}

void CTGameInputDevice::dispatchChanges(GameInputListener* listener)
{
    for (auto& control : m_controls) {
        // A disabled control keeps its mark, so a change that came meanwhile is reported once it
        // is enabled again.
        if (!control->m_enabled || !control->m_changed)
            continue;
        // Cleared before the listener runs, so a change made during the call stays marked for a
        // later dispatch.
        control->m_changed = false;
        control->m_value = control->m_current;
        if (listener)
            listener->controlChanged(*control);
    }
    // With an interval above 0 the sample is left to the owner's timer; sampling here too would
    // add extra rows.
    if (!m_sampled.empty() && m_sampleInterval == 0)
        takeSample();
}

void CTGameInputDevice::detach()
{
    // Must come before the connection flag is cleared, because setEnabled ignores a device that is
    // not connected.
    setEnabled(false);
    m_connected = false;
}

std::string CTGameInput::deviceName(const std::u16string& vendorName, bool hasName)
{
    if (!hasName)
        return "MFi Device";
    std::string name;
    for (char16_t unit : vendorName) {
        // Only the low byte of each UTF-16 unit counts: U+00E9 gives 0xE9 and becomes "?", while
        // U+0141 gives 0x41 and becomes "A".
        unsigned char low = static_cast<unsigned char>(unit & 0xFF);
        if (low < 32)
            name += ' ';
        else if (low >= 127)
            name += '?';
        else if (low == '/')
            name += '-';
        else
            name += static_cast<char>(low);
    }
    return name;
}

CTGameInputDevice& CTGameInput::connect(int64_t controllerKey, const std::u16string& vendorName, bool hasName, int32_t type)
{
    uint32_t connection = s_connections.fetch_add(1);
    m_pendingAdded.push_back(
        std::make_unique<CTGameInputDevice>(controllerKey, deviceName(vendorName, hasName), type, connection));
    // The reference stays good when process moves the owning pointer into m_devices, but ends when
    // the device is erased.
    return *m_pendingAdded.back();
}

void CTGameInput::disconnect(int64_t controllerKey)
{
    // A controller gone before its device was announced is never announced.
    std::erase_if(m_pendingAdded, [&](const auto& device) { return device->m_controllerKey == controllerKey; });
    for (auto& device : m_devices) {
        if (device->m_controllerKey == controllerKey && device->m_connected) {
            // The device stays listed, detached, until the next frame announces its removal.
            device->detach();
            m_removedKeys.push_back(controllerKey);
        }
    }
}

CTGameInputDevice* CTGameInput::deviceFor(int64_t controllerKey) const
{
    for (const auto* list : { &m_devices, &m_pendingAdded }) {
        for (const auto& device : *list) {
            // A pending device has its connected flag still false, so the flag is tested for
            // announced devices only. This also passes over a detached device whose controller has
            // come back under the same key.
            if (device->m_controllerKey == controllerKey && (list == &m_pendingAdded || device->m_connected))
                return device.get();
        }
    }
    return nullptr;
}

CTGameInputDevice* CTGameInput::getDeviceAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_devices.size()))
        return nullptr;
    // Indexes shift down when process erases an earlier device; a detached one keeps its place
    // until then.
    return m_devices[index].get();
}

void CTGameInput::process()
{
    for (auto& device : m_pendingAdded) {
        // Set before the listener hears of the device, so that the listener can enable it from
        // within deviceAdded.
        device->m_connected = true;
        m_devices.push_back(std::move(device));
        if (m_listener)
            m_listener->deviceAdded(*m_devices.back());
    }
    m_pendingAdded.clear();
    for (int64_t key : m_removedKeys) {
        // The connected test matters when a controller left and returned within one frame: the
        // loop above has just listed the new device under the same key, and only the detached one
        // may go.
        auto found = std::find_if(m_devices.begin(), m_devices.end(),
            [&](const auto& device) { return device->m_controllerKey == key && !device->m_connected; });
        if (found == m_devices.end())
            continue;
        // Holds the device past its removal from the list, so it is alive during deviceRemoved and
        // destroyed right after it.
        std::unique_ptr<CTGameInputDevice> removed = std::move(*found);
        m_devices.erase(found);
        if (m_listener)
            m_listener->deviceRemoved(*removed);
    }
    m_removedKeys.clear();
    for (auto& device : m_devices) {
        if (device->m_enabled)
            device->dispatchChanges(m_listener);
    }
}

} // namespace hostios
