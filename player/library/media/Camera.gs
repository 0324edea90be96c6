package glimt.media {
    import glimt.display.BitmapData;
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // A camera of the device, handed out by Camera.getCamera (null when there is none): its
    // capture settings, and its frames shown by the Videos it is attached to or drawn into a
    // bitmap, a byte array or a vector (0xAARRGGBB pixels). Capture runs while a Video shows it;
    // "activity" tells when the picture starts or stops moving. The cameras are the system's
    // V4L2 capture devices, or the synthetic camera ("SyntheticCamera" in the configuration). A
    // hardware scan keeps the cameras found again. Loopback compression is not built yet.
    [native(cls="::player::CameraClass", instance="::player::CameraObject", methods="auto")]
    [Event(name="activity", type="glimt.events.ActivityEvent")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public final class Camera extends EventDispatcher {
        public function Camera();
        public static native function get names():Array;
        public static native function get isSupported():Boolean;
        public static native function get permissionStatus():String;
        public static native function getCamera(name:String = null):Camera;
        // Enumerates the cameras and the microphones again: those found again keep their
        // objects, settings and capture and take their new index; those gone stop for good
        // (index -1).
        public static native function _scanHardware():void;
        public native function get width():int;
        public native function get height():int;
        public native function get fps():Number;
        public native function get currentFPS():Number;
        public native function get bandwidth():int;
        public native function get quality():int;
        public native function get motionLevel():int;
        public native function get motionTimeout():int;
        public native function get keyFrameInterval():int;
        public native function get loopback():Boolean;
        public native function get activityLevel():Number;
        public native function get name():String;
        public native function get index():int;
        public native function get muted():Boolean;
        public native function get position():String;
        public native function setMode(width:int, height:int, fps:Number, favorArea:Boolean = true):void;
        public native function setQuality(bandwidth:int, quality:int):void;
        public native function setMotionLevel(motionLevel:int, timeout:int = 2000):void;
        public native function setKeyFrameInterval(keyFrameInterval:int):void;
        public native function setLoopback(compress:Boolean = false):void;
        public native function drawToBitmapData(destination:BitmapData):void;
        public native function requestPermission():void;
        // destination is a ByteArray.
        public function copyToByteArray(rect:Rectangle, destination:Object):void;
        // destination is a Vector.<uint>.
        public function copyToVector(rect:Rectangle, destination:Object):void;
    }

    // Enumerates the cameras and microphones again (Camera._scanHardware).
    public function scanHardware():void;
}
