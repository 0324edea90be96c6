// The compiled methods of glimt.sensors: the constructors, which make the sensor objects of
// application content; every other member is native (SensorObjects.h).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/sensors/SensorObjects.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

void makeSensorClasses(ClassMaker& maker)
{
    // The dispatcher, base of all three classes, and the PermissionError class below are fetched
    // with made, so both must have been made before this runs.
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_sensors_Accelerometer, dispatcher, ApiClass::Accelerometer);
    auto* geolocation = static_cast<player::GeolocationClass*>(
        maker.make(classIndex_glimt_sensors_Geolocation, dispatcher, ApiClass::Geolocation));
    // Instances pass this class on when location access is refused; if it were left unset,
    // checkPermission would pass null instead.
    geolocation->setPermissionErrorClass(maker.made(classIndex_glimt_errors_PermissionError));
    maker.make(classIndex_glimt_sensors_DeviceRotation, dispatcher, ApiClass::DeviceRotation);
}

namespace {

// The dispatcher first, then the sensor's own checks.
Atom constructSensor(player::SensorObject* receiver, ApiClass kind, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // The class is looked up for this receiver, and its serviceSensors is what later polls the
    // object. The cast holds only for kinds whose class derives from SensorClass, as the three
    // below do. prepare may throw, which then ends the construction.
    receiver->prepare(static_cast<player::SensorClass*>(eventsOf(env).apiClassFor(kind, receiver)));
    return undefinedAtom;
}

} // namespace

Atom glimt_sensors_Accelerometer_iinit(player::AccelerometerObject* receiver, MethodEnv* env)
{
    return constructSensor(receiver, ApiClass::Accelerometer, env);
}

Atom glimt_sensors_Geolocation_iinit(player::GeolocationObject* receiver, MethodEnv* env)
{
    return constructSensor(receiver, ApiClass::Geolocation, env);
}

Atom glimt_sensors_DeviceRotation_iinit(player::DeviceRotationObject* receiver, MethodEnv* env)
{
    return constructSensor(receiver, ApiClass::DeviceRotation, env);
}

} // namespace pondrak::playerlib
