#include "player/library/sensors/DesktopSensors.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace player {

using platform::sensors::LocationFix;
using platform::sensors::LocationStart;
using platform::sensors::SensorService;
using platform::sensors::SensorServices;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

uint32_t locationServiceAccuracyLevel(int32_t accuracyCode)
{
    // Levels: 4 city, 5 neighbourhood (about a kilometre or two), 6 street, 8 exact. Ten and a
    // hundred metres need the exact level; a street is near enough for a kilometre.
    constexpr uint32_t levels[] = { 8, 8, 8, 8, 6, 5 };
    if (accuracyCode < 0 || accuracyCode >= int32_t(std::size(levels)))
        return 8;
    return levels[accuracyCode];
}

SensorReading gravityReading(const std::string& orientation, double timestamp)
{
    SensorReading reading;
    const struct {
        const char* name;
        double x, y;
    } edges[] = { { "normal", 0, 1 }, { "bottom-up", 0, -1 }, { "left-up", -1, 0 }, { "right-up", 1, 0 } };
    for (const auto& edge : edges) {
        if (orientation == edge.name) {
            reading.values[0] = timestamp;
            reading.values[1] = edge.x;
            reading.values[2] = edge.y;
            reading.values[3] = 0;
        }
    }
    return reading;
}

// The orientation service's accelerometer, claimed while listeners want readings.
class BusAccelerometer final : public AccelerometerSensor {
public:
    explicit BusAccelerometer(DesktopSensors& owner)
        : m_owner(owner)
    {
    }

    bool isMuted() const override { return !m_owner.isSupported(SensorKind::Accelerometer); }

    void orientationChanged(const std::string& orientation)
    {
        m_orientation = orientation;
        if (isRunning())
            sample(m_owner.now());
    }

    // The service came or went, or found or lost its accelerometer.
    void presenceChanged()
    {
        if (isMuted())
            setReading(SensorReading());
        else if (isRunning())
            claim();
    }

    // Listeners hear of a change of the mute state only between frames, never inside the
    // script call that started the sensor.
    void reportState() { reportMuted(isMuted(), false); }

    void sampleIfDue(double now)
    {
        if (isRunning() && !std::isnan(reading().timestamp()) && now - m_lastSample >= hardwareInterval())
            sample(now);
    }

protected:
    void start() override { claim(); }

    void stop() override
    {
        if (SensorServices* services = m_owner.services())
            services->releaseAccelerometer();
        // A sensor started again begins with a fresh reading.
        setReading(SensorReading());
    }

private:
    void claim()
    {
        SensorServices* services = m_owner.services();
        if (!services || !services->claimAccelerometer())
            return;
        m_orientation = services->accelerometerOrientation();
        sample(m_owner.now());
    }

    void sample(double now)
    {
        m_lastSample = now;
        takeReading(gravityReading(m_orientation, now));
    }

    DesktopSensors& m_owner;
    std::string m_orientation { "undefined" };
    double m_lastSample { 0 };
};

// The location service's client, started while listeners want readings. A refused start mutes
// the sensor until a start succeeds.
class BusGeolocation final : public DeviceSensor {
public:
    explicit BusGeolocation(DesktopSensors& owner)
        : m_owner(owner)
    {
    }

    bool isMuted() const override { return m_denied || !m_owner.isSupported(SensorKind::Geolocation); }

    void setDesiredAccuracy(int32_t code) override
    {
        m_level = locationServiceAccuracyLevel(code);
        if (SensorServices* services = m_owner.services())
            services->setLocationAccuracy(m_level);
    }

    void fix(const LocationFix& fix)
    {
        SensorReading reading;
        reading.values = { fix.timestampMillis, fix.latitude, fix.longitude,
            // The service marks an unknown altitude with the lowest double, and gives no
            // vertical accuracy: a negative one says the altitude is not to be relied on.
            fix.altitude <= -DBL_MAX ? kNaN : fix.altitude, fix.accuracy, -1, fix.speed, fix.heading, kNaN };
        setReading(reading);
    }

    void presenceChanged()
    {
        // A service that left took its fixes; one that came back has a client to start.
        if (!m_owner.isSupported(SensorKind::Geolocation))
            setReading(SensorReading());
        else if (isRunning())
            startClient();
    }

    void reportState() { reportMuted(isMuted(), false); }

protected:
    void start() override { startClient(); }

    void stop() override
    {
        if (SensorServices* services = m_owner.services())
            services->stopLocation();
    }

private:
    void startClient()
    {
        SensorServices* services = m_owner.services();
        if (!services)
            return;
        LocationStart started = services->startLocation(m_owner.desktopId(), m_level);
        if (started == LocationStart::Failed)
            return;
        m_denied = started == LocationStart::Denied;
        if (m_denied)
            setReading(SensorReading());
    }

    DesktopSensors& m_owner;
    uint32_t m_level { 8 };
    bool m_denied { false };
};

DesktopSensors::DesktopSensors(std::string busAddress, std::string desktopId, std::function<double()> clock)
    : m_busAddress(std::move(busAddress))
    , m_desktopId(std::move(desktopId))
    , m_clock(std::move(clock))
    , m_accelerometer(std::make_unique<BusAccelerometer>(*this))
    , m_geolocation(std::make_unique<BusGeolocation>(*this))
{
}

DesktopSensors::~DesktopSensors()
{
    // The services release what is still claimed or started as they close.
    m_services.reset();
}

SensorServices* DesktopSensors::services() const
{
    if (!m_joined) {
        m_joined = true;
        std::string error;
        m_services = SensorServices::connect(m_busAddress, error);
        if (m_services)
            m_services->setListener(const_cast<DesktopSensors*>(this));
    }
    return m_services.get();
}

bool DesktopSensors::isSupported(SensorKind kind) const
{
    SensorServices* joined = services();
    if (!joined)
        return false;
    if (kind == SensorKind::Accelerometer)
        return joined->hasAccelerometer();
    if (kind == SensorKind::Geolocation)
        return joined->isPresent(SensorService::Location);
    return false;
}

DeviceSensor* DesktopSensors::sensor(SensorKind kind)
{
    if (kind == SensorKind::Accelerometer)
        return m_accelerometer.get();
    if (kind == SensorKind::Geolocation)
        return m_geolocation.get();
    return nullptr;
}

void DesktopSensors::pump()
{
    if (!m_services)
        return;
    m_services->dispatchPending();
    m_accelerometer->reportState();
    m_geolocation->reportState();
    m_accelerometer->sampleIfDue(now());
}

void DesktopSensors::orientationChanged(const std::string& orientation)
{
    m_accelerometer->orientationChanged(orientation);
}

void DesktopSensors::accelerometerPresenceChanged(bool)
{
    m_accelerometer->presenceChanged();
}

void DesktopSensors::locationChanged(const LocationFix& fix)
{
    m_geolocation->fix(fix);
}

void DesktopSensors::servicePresenceChanged(SensorService service, bool)
{
    if (service == SensorService::Orientation)
        m_accelerometer->presenceChanged();
    else
        m_geolocation->presenceChanged();
}

} // namespace player
