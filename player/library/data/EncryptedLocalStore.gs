package glimt.data {
    // Named byte arrays kept in the user's protected storage (the desktop keyring), apart from
    // other applications, until removed. Without a keyring the store is not supported: setItem
    // raises an IOError and nothing is written anywhere else.
    [native(cls="::player::EncryptedLocalStoreClass", methods="auto")]
    public class EncryptedLocalStore {
        public static native function get isSupported():Boolean;
        public static native function setItem(name:String, data:Object, stronglyBound:Boolean = false):void;
        public static native function getItem(name:String):Object;
        public static native function removeItem(name:String):void;
        public static native function reset():void;
    }
}
