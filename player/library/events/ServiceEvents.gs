// The events that the platform's services raise in scripts: sensors, media, sound and video,
// network streams and sockets, permissions, text input and the display's vsync. Each keeps
// its further fields in public variables, written by its constructor in order and copied by
// clone; toString names them after type, bubbles, cancelable and eventPhase. Byte arrays are
// typed Object: the library's declarations cannot name the core library's ByteArray yet. The player builds
// them through the event system (api::display::ApiClass) with their constructors' arguments.
package glimt.events {
    import glimt.display.BitmapData;

    public class AccelerometerEvent extends Event {
        public static const UPDATE:String = "update";
        public var timestamp:Number;
        public var accelerationX:Number;
        public var accelerationY:Number;
        public var accelerationZ:Number;
        public function AccelerometerEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            timestamp:Number = 0, accelerationX:Number = 0, accelerationY:Number = 0, accelerationZ:Number = 0);
        override public function clone():Event;
        override public function toString():String;
    }

    public class ActivityEvent extends Event {
        public static const ACTIVITY:String = "activity";
        public var activating:Boolean;
        public function ActivityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            activating:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
    }

    // The text of a DataEvent is its data.
    public class DataEvent extends TextEvent {
        public static const DATA:String = "data";
        public static const UPLOAD_COMPLETE_DATA:String = "uploadCompleteData";
        public function DataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, data:String = "");
        public function get data():String;
        public function set data(value:String):void;
        override public function clone():Event;
        override public function toString():String;
    }

    public class DatagramSocketDataEvent extends Event {
        public static const DATA:String = "data";
        public var srcAddress:String;
        public var srcPort:int;
        public var dstAddress:String;
        public var dstPort:int;
        public var data:Object;
        public function DatagramSocketDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            srcAddress:String = "", srcPort:int = 0, dstAddress:String = "", dstPort:int = 0, data:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    // The quaternion is an Array of its four components.
    public class DeviceRotationEvent extends Event {
        public static const UPDATE:String = "update";
        public var timestamp:Number;
        public var roll:Number;
        public var pitch:Number;
        public var yaw:Number;
        public var quaternion:Array;
        public function DeviceRotationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            timestamp:Number = 0, roll:Number = 0, pitch:Number = 0, yaw:Number = 0, quaternion:Array = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class GeolocationEvent extends Event {
        public static const UPDATE:String = "update";
        public var latitude:Number;
        public var longitude:Number;
        public var altitude:Number;
        public var horizontalAccuracy:Number;
        public var verticalAccuracy:Number;
        public var speed:Number;
        public var heading:Number;
        public var timestamp:Number;
        public function GeolocationEvent(type:String = "update", bubbles:Boolean = false, cancelable:Boolean = false,
            latitude:Number = 0, longitude:Number = 0, altitude:Number = 0, hAccuracy:Number = 0,
            vAccuracy:Number = 0, speed:Number = 0, heading:Number = 0, timestamp:Number = 0);
        override public function clone():Event;
        override public function toString():String;
    }

    // The client is the text input that takes the composition (an IIMEClient).
    public class IMEEvent extends TextEvent {
        public static const IME_COMPOSITION:String = "imeComposition";
        public static const IME_START_COMPOSITION:String = "imeStartComposition";
        public var imeClient:Object;
        public function IMEEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false, text:String = "",
            imeClient:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    // The data is the MediaPromise of the picked or captured item.
    public class MediaEvent extends Event {
        public static const COMPLETE:String = "complete";
        public static const SELECT:String = "select";
        public var data:Object;
        public function MediaEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            data:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class NetDataEvent extends Event {
        public static const MEDIA_TYPE_DATA:String = "mediaTypeData";
        public var timestamp:Number;
        public var info:Object;
        public function NetDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            timestamp:Number = 0, info:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    // The stream is the NetStream that was made.
    public class NetMonitorEvent extends Event {
        public static const NET_STREAM_CREATE:String = "netStreamCreate";
        public var netStream:Object;
        public function NetMonitorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            netStream:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class NetStatusEvent extends Event {
        public static const NET_STATUS:String = "netStatus";
        public var info:Object;
        public function NetStatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            info:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class OutputProgressEvent extends Event {
        public static const OUTPUT_PROGRESS:String = "outputProgress";
        public var bytesPending:Number;
        public var bytesTotal:Number;
        public function OutputProgressEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            bytesPending:Number = 0, bytesTotal:Number = 0);
        override public function clone():Event;
        override public function toString():String;
    }

    public class PermissionEvent extends Event {
        public static const PERMISSION_STATUS:String = "permissionStatus";
        public var status:String;
        public function PermissionEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            status:String = "denied");
        override public function clone():Event;
        override public function toString():String;
    }

    public class SampleDataEvent extends Event {
        public static const SAMPLE_DATA:String = "sampleData";
        public var position:Number;
        public var data:Object;
        public function SampleDataEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            theposition:Number = 0, thedata:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    // The socket is the connected glimt.net.Socket of the accepted connection.
    public class ServerSocketConnectEvent extends Event {
        public static const CONNECT:String = "connect";
        public var socket:Object;
        public function ServerSocketConnectEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            socket:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    // The vector is a Vector.<Number> of the job's result.
    public class ShaderEvent extends Event {
        public static const COMPLETE:String = "complete";
        public var bitmapData:BitmapData;
        public var byteArray:Object;
        public var vector:Object;
        public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            bitmap:BitmapData = null, array:Object = null, vector:Object = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class StageVideoEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        public var status:String;
        public var colorSpace:String;
        public var codecInfo:String;
        public function StageVideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            status:String = null, colorSpace:String = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class SyncEvent extends Event {
        public static const SYNC:String = "sync";
        public var changeList:Array;
        public function SyncEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            changeList:Array = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class VideoEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        public static const RENDER_STATUS_ACCELERATED:String = "accelerated";
        public static const RENDER_STATUS_SOFTWARE:String = "software";
        public static const RENDER_STATUS_UNAVAILABLE:String = "unavailable";
        public var status:String;
        public var codecInfo:String;
        public function VideoEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            status:String = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class VideoTextureEvent extends Event {
        public static const RENDER_STATE:String = "renderState";
        public var status:String;
        public var colorSpace:String;
        public var codecInfo:String;
        public function VideoTextureEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            status:String = null, colorSpace:String = null);
        override public function clone():Event;
        override public function toString():String;
    }

    public class VsyncStateChangeAvailabilityEvent extends Event {
        public static const VSYNC_STATE_CHANGE_AVAILABILITY:String = "vsyncStateChangeAvailability";
        public var available:Boolean;
        public function VsyncStateChangeAvailabilityEvent(type:String, bubbles:Boolean = false,
            cancelable:Boolean = false, available:Boolean = false);
        override public function clone():Event;
        override public function toString():String;
    }
}
