// The shared-lab catalogue of the laboratory's world.
package {
    import glimt.events.EventDispatcher;
    import glimt.net.URLLoader;
    import glimt.net.URLRequest;
    import glimt.utils.ByteArray;

    // The catalogue's file name and version, and the controller and database it serves. Its
    // fetch does nothing, so no catalogue is applied and its loader and request stay null.
    public class cCloudLab {
        // The cloud-lab server's scheme and host ("https://..."), a setting: empty until the
        // application sets it, and then nothing is shared or fetched.
        public static var serverAddress:String;
        private const URL:String;
        private var Version:String;
        public var myPan:*;
        public var myDb:cDb;
        public var cDbLoader:URLLoader;
        public var cDbReq:URLRequest;
        public function cCloudLab();
        public function iSetPan(pan:*, db:cDb):void;
        public function cLoad():void;
        // Applies the loaded catalogue, once read and checked whole. Public so that the
        // compiled methods can bind it as the loader's listener by name.
        public function cDbLoaded(event:*):void;
    }

    // The identifier a published lab is stored under: a version-4 UUID from the system's random
    // source, in upper case.
    public class UIDUtil {
        public static function createUID():String;
    }

    // A multipart/form-data body built in a byte array.
    public class MsMultiPartFormData {
        public var Boundary:String;
        private var formData:ByteArray;
        public function MsMultiPartFormData();
        public function AddFormField(name:String, value:String):void;
        public function AddFile(partName:String, fileName:String, data:ByteArray, contentType:String):void;
        public function AddStreamFile(partName:String, fileName:String, data:ByteArray):void;
        public function PrepareFormData():void;
        public function GetFormData():ByteArray;
    }

    // Sends a lab's code to the cloud-lab server (cCloudLab.serverAddress, HTTPS only) as the
    // fields of a multipart POST. evts tells the end of a send: Event.COMPLETE, or an
    // IOErrorEvent whose text says why it failed (no server set, not HTTPS, an I/O or security
    // error, an HTTP status of 400 or more).
    public class Uploader {
        public static var evts:EventDispatcher;
        private static var SendRequest:URLRequest;
        private static var SendLoader:URLLoader;
        private static var SendStatus:Number;
        public static function iSend(content:String, object:String):void;
        // Public so that the compiled methods can bind them as the loader's listeners by name.
        public static function cmp(event:*):void;
        public static function failed(event:*):void;
        public static function status(event:*):void;
        // The bench drawn on white at 1024 x 768, as a JPEG of quality 80 in a multipart POST to
        // "/CloudLab/LabThumb.aspx" with the name escaped; its loader kept, a failure traced.
        public static function iUploadThumb(source:*, name:String):void;
        public static function thumbFailed(event:*):void;
        private static var ThumbLoader:URLLoader;
    }
}
