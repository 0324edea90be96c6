// The shared-lab catalogue of the laboratory's world.
package {
    import glimt.net.URLLoader;
    import glimt.net.URLRequest;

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
    }
}
