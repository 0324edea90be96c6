package glimt.net {
    // The answers of SharedObject.flush.
    public final class SharedObjectFlushStatus {
        public static const FLUSHED:String = "flushed";
        public static const PENDING:String = "pending";
    }
}

package glimt.net {
    import glimt.events.EventDispatcher;

    // A named store of script values kept between runs in a file of the application's storage
    // folder: getLocal finds or makes it, data holds its values, flush writes them. getRemote
    // finds or makes an object a server shares, which connect binds to a NetConnection to that
    // server: its changes go to the server and the server's come back as "sync" events.
    public class SharedObject extends EventDispatcher {
        private var _data:Object;
        private var _objectEncoding:uint;
        private var _client:Object;
        // The number of the native record in the player's list; 0 for none.
        private var _core:int;
        public function SharedObject();
        [field("_data")] public function get data():Object;
        public function connect(myConnection:Object, params:String = null):void;
        public function close():void;
        public function flush(minDiskSpace:int = 0):String;
        public function get size():uint;
        public function set fps(updatesPerSecond:Number):void;
        public function send(...args):void;
        public function clear():void;
        public function get objectEncoding():uint;
        public function set objectEncoding(value:uint):void;
        public function get client():Object;
        public function set client(object:Object):void;
        public function setDirty(propertyName:String):void;
        public function setProperty(propertyName:String, value:Object = null):void;
        public static function getLocal(name:String, localPath:String = null, secure:Boolean = false):SharedObject;
        public static function getRemote(name:String, remotePath:String = null, persistence:Object = false,
            secure:Boolean = false):SharedObject;
        public static function deleteAll(url:String):int;
        public static function getDiskUsage(url:String):int;
        public static function get defaultObjectEncoding():uint;
        public static function set defaultObjectEncoding(value:uint):void;
        public static function get preventBackup():Boolean;
        public static function set preventBackup(value:Boolean):void;
    }
}
