// The runtime's installer, updater and product downloads, the JPEG loader options and the
// print job's guard. This device installs, updates, downloads and prints nothing: the methods
// answer with fixed values, and the updater tells its listeners so.

package korva.utils {
    import glimt.events.EventDispatcher;

    // Downloads and launches of the runtime's products: none on this device. A download's
    // names are checked before anything is asked.
    public class ProductManager extends EventDispatcher {
        private var m_flag:Boolean;
        public function ProductManager(name:String = null, flag:Boolean = false);
        [answer(true)] public static function get isAllowed():Boolean;
        [answer(false)] public function get running():Boolean;
        [answer(false)] public function get installed():Boolean;
        [answer(null)] public function get installedVersion():String;
        [answer(false)] public function launch(parameters:String = null):Boolean;
        public function download(caption:String = null, fileName:String = null, pathElements:Array = null):Boolean;
        [answer(false)] public function doSelfUpgrade(os:String):Boolean;
        private function validate(name:String):String;
        [answer(false)] private function doDownload(caption:String, path:String):Boolean;
    }
}

package glimt.system {
    import glimt.events.Event;
    import glimt.events.EventDispatcher;
    import glimt.utils.ByteArray;
    import korva.utils.ProductManager;

    // What a system update updates.
    public final class SystemUpdaterType {
        public static const SYSTEM:String = "system";
    }

    // Updates of the runtime: none on this device. An update ends with a "status" event at
    // level "error"; the product manager's events reach the updater's listeners.
    public class SystemUpdater extends EventDispatcher {
        private var _pm:ProductManager;
        public function SystemUpdater();
        public function update(type:String):void;
        // Nothing runs, so nothing is cancelled.
        [answer] public function cancel():void;
        private function onProductManagerEvent(event:Event):void;
    }

    // Installs of applications: none on this device.
    public class ApplicationInstaller extends EventDispatcher {
        private var _strings:XML;
        private var _icon:ByteArray;
        public function ApplicationInstaller();
        [answer] public function install(mode:String = "install_with_shortcuts"):void;
        [answer(false)] public function get isInstalled():Boolean;
        [answer(null)] public static function stringsDigest(strings:XML):ByteArray;
        [answer(null)] public static function iconDigest(icon:ByteArray):ByteArray;
    }

    // A LoaderContext for JPEG images with the strength of their deblocking filter.
    public class JPEGLoaderContext extends LoaderContext {
        public var deblockingFilter:Number;
        public function JPEGLoaderContext(deblockingFilter:Number = 0, checkPolicyFile:Boolean = false,
            applicationDomain:ApplicationDomain = null, securityDomain:SecurityDomain = null);
    }
}

package glimt.printing {
    import glimt.events.EventDispatcher;

    // A print job: only the main player may make one.
    public class PrintJob extends EventDispatcher {
        public function PrintJob();
    }
}
