package glimt.sensors {
    import glimt.events.EventDispatcher;

    // The device's acceleration, read at the interval the script asks for: "update" events
    // (AccelerometerEvent) while readings come, "status" events when the sensor is muted or
    // unmuted. Only application content may make one.
    [native(cls="::player::AccelerometerClass", instance="::player::AccelerometerObject", methods="auto")]
    [Event(name="update", type="glimt.events.AccelerometerEvent")]
    [Event(name="status", type="glimt.events.StatusEvent")]
    public class Accelerometer extends EventDispatcher {
        public function Accelerometer();
        public static native function get isSupported():Boolean;
        public native function get muted():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
    }

    // The device's location ("update" events, GeolocationEvent), with the location permission
    // it needs and the accuracy it asks of the device.
    [native(cls="::player::GeolocationClass", instance="::player::GeolocationObject", methods="auto")]
    [Event(name="update", type="glimt.events.GeolocationEvent")]
    [Event(name="status", type="glimt.events.StatusEvent")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public class Geolocation extends EventDispatcher {
        public static const LOCATION_ACCURACY_BEST_FOR_NAVIGATION:String = "locationAccuracyBestForNavigation";
        public static const LOCATION_ACCURACY_BEST:String = "locationAccuracyBest";
        public static const LOCATION_ACCURACY_NEAREST_TEN_METERS:String = "locationAccuracyNearestTenMeters";
        public static const LOCATION_ACCURACY_HUNDRED_METERS:String = "locationAccuracyHundredMeters";
        public static const LOCATION_ACCURACY_KILOMETER:String = "locationAccuracyKilometer";
        public static const LOCATION_ACCURACY_THREE_KILOMETERS:String = "locationAccuracyThreeKilometers";
        public function Geolocation();
        public static native function get isSupported():Boolean;
        public static native function get permissionStatus():String;
        public native function get muted():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
        public native function requestPermission():void;
        public native function get locationAlwaysUsePermission():Boolean;
        public native function set locationAlwaysUsePermission(value:Boolean):void;
        public native function get pausesLocationUpdatesAutomatically():Boolean;
        public native function set pausesLocationUpdatesAutomatically(value:Boolean):void;
        public native function get desiredAccuracy():String;
        public native function set desiredAccuracy(value:String):void;
    }

    // The device's rotation as roll, pitch and yaw with its quaternion ("update" events,
    // DeviceRotationEvent).
    [native(cls="::player::DeviceRotationClass", instance="::player::DeviceRotationObject", methods="auto")]
    [Event(name="update", type="glimt.events.DeviceRotationEvent")]
    [Event(name="status", type="glimt.events.StatusEvent")]
    public class DeviceRotation extends EventDispatcher {
        public function DeviceRotation();
        public static native function get isSupported():Boolean;
        public native function get muted():Boolean;
        public native function setRequestedUpdateInterval(interval:Number):void;
    }
}
