package glimt.media {
    import glimt.display.BitmapData;
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // The user's photo album: addBitmapData saves a picture there ("complete", or "error" with
    // 3004, 2015 or 2038), browseForImage lets the user pick one ("select", "cancel" or
    // "error"), requestPermission asks for the album ("permissionStatus"). Results always
    // arrive as events after the call that started them.
    [native(cls="::player::CameraRollClass", instance="::player::CameraRollObject", methods="auto")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="error", type="glimt.events.ErrorEvent")]
    [Event(name="select", type="glimt.events.MediaEvent")]
    [Event(name="cancel", type="glimt.events.Event")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public class CameraRoll extends EventDispatcher {
        public function CameraRoll();
        public static native function get supportsAddBitmapData():Boolean;
        public static native function get supportsBrowseForImage():Boolean;
        public static native function get permissionStatus():String;
        public native function addBitmapData(bitmapData:BitmapData):void;
        public native function browseForImage(value:CameraRollBrowseOptions = null):void;
        public native function requestPermission():void;
    }

    // Where a tablet's picker points and how large it is, in points of the application's view.
    [native(cls="::player::CameraRollBrowseOptionsClass", instance="::player::CameraRollBrowseOptionsObject", methods="auto")]
    public class CameraRollBrowseOptions extends EventDispatcher {
        public function CameraRollBrowseOptions();
        public native function get width():Number;
        public native function set width(value:Number):void;
        public native function get height():Number;
        public native function set height(value:Number):void;
        public native function get origin():Rectangle;
        public native function set origin(value:Rectangle):void;
    }

    // A picked or captured medium: an image's bytes come through its InputMediaStream, a
    // video's through its URI.
    [native(cls="::player::MediaPromiseClass", instance="::player::MediaPromiseObject", methods="auto")]
    public class MediaPromise extends EventDispatcher {
        public function MediaPromise();
        public native function get relativePath():String;
        public native function get mediaType():String;
        public native function getURI():String;
        public native function getMediaStreamObject():InputMediaStream;
        // The stream, opened; null for a promise without one.
        public function open():Object;
        public function close():void;
        [answer] public function reportError(e:Object):void;
        public function get isAsync():Boolean;
    }

    // Byte arrays are glimt.utils.ByteArray objects (the core's class).
    // The encoded bytes of a picked image, made readable 8192 at a time while the image is
    // encoded and stepped through: "progress" for each step, then "complete"; "close" after
    // close; "ioError" when the image cannot be encoded.
    [native(cls="::player::InputMediaStreamClass", instance="::player::InputMediaStreamObject", methods="auto")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="close", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    public class InputMediaStream extends EventDispatcher {
        public function InputMediaStream();
        public native function open():void;
        public native function close():void;
        public native function get bytesAvailable():uint;
        public native function get endian():String;
        public native function set endian(type:String):void;
        public native function get objectEncoding():uint;
        public native function set objectEncoding(version:uint):void;
        public native function readBytes(bytes:Object, offset:uint = 0, length:uint = 0):void;
        public native function readBoolean():Boolean;
        public native function readByte():int;
        public native function readUnsignedByte():uint;
        public native function readShort():int;
        public native function readUnsignedShort():uint;
        public native function readInt():int;
        public native function readUnsignedInt():uint;
        public native function readFloat():Number;
        public native function readDouble():Number;
        public native function readMultiByte(length:uint, charSet:String):String;
        public native function readUTF():String;
        public native function readUTFBytes(length:uint):String;
        public native function readObject():*;
    }
}

package glimt.media {
    import glimt.events.EventDispatcher;

    // The kinds of media a camera screen captures.
    public final class MediaType {
        public static const IMAGE:String = "image";
        public static const VIDEO:String = "video";
    }

    // The device's own camera screen: launch takes a picture ("image") or records a video
    // ("video"), which arrives as a MediaEvent "complete" carrying a MediaPromise, or "cancel";
    // a screen that cannot be shown reports "error" ("unavailable" 2014, "busy" 2041, "ioError"
    // 2038). Application content only.
    [native(cls="::player::CameraUIClass", instance="::player::CameraUIObject", methods="auto")]
    [Event(name="complete", type="glimt.events.MediaEvent")]
    [Event(name="cancel", type="glimt.events.Event")]
    [Event(name="error", type="glimt.events.ErrorEvent")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public class CameraUI extends EventDispatcher {
        public function CameraUI();
        public static native function get isSupported():Boolean;
        public static native function get permissionStatus():String;
        // ArgumentError 2004 for anything but MediaType.IMAGE and MediaType.VIDEO.
        public function launch(requestedMediaType:String):void;
        public native function requestPermission():void;
        private native function internalLaunch(mediaType:String):void;
    }
}
