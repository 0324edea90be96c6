package glimt.events {
    // The entries of a folder, listed by File.getDirectoryListingAsync.
    public class FileListEvent extends Event {
        public static const DIRECTORY_LISTING:String = "directoryListing";
        public static const SELECT_MULTIPLE:String = "selectMultiple";
        public var files:Array;
        public function FileListEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            files:Array = null);
    }
}

package glimt.net {
    import glimt.events.EventDispatcher;
    import glimt.utils.ByteArray;

    // One file a user chose or a script named: its attributes, its bytes loaded into memory,
    // bytes saved to a file the user picks, uploads and downloads. Picking goes through the
    // host's file dialogs; where the host shows none, browse, save and download end with
    // "cancel". File (below) names files by path and carries what its path tells.
    [native(cls="::player::FileReferenceClass", instance="::player::FileReferenceObject", methods="auto")]
    [Event(name="select", type="glimt.events.Event")]
    [Event(name="cancel", type="glimt.events.Event")]
    [Event(name="open", type="glimt.events.Event")]
    [Event(name="progress", type="glimt.events.ProgressEvent")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    [Event(name="securityError", type="glimt.events.SecurityErrorEvent")]
    [Event(name="permissionStatus", type="glimt.events.PermissionEvent")]
    public class FileReference extends EventDispatcher {
        public function FileReference();
        public native function get name():String;
        public native function get size():Number;
        public native function get modificationDate():Date;
        public native function get creationDate():Date;
        public native function get type():String;
        public native function get creator():String;
        public native function get extension():String;
        public native function get data():ByteArray;
        public native function cancel():void;
        public native function download(request:URLRequest, defaultFileName:String = null):void;
        public native function upload(request:URLRequest, uploadDataFieldName:String = "Filedata",
            testUpload:Boolean = false):void;
        public native function uploadUnencoded(request:URLRequest):void;
        public native function browse(typeFilter:Array = null):Boolean;
        public native function requestPermission():void;
        // Loads the chosen file's bytes into data.
        public function load():void;
        // Saves a String (UTF-8), an XML object (its XML text), a ByteArray (all of it) or the
        // text of any other value to a file the user picks.
        public function save(data:*, defaultFileName:String = null):void;
        private native function _load(data:ByteArray):void;
        private native function _save(data:ByteArray, defaultFileName:String):void;
        public static native function get permissionStatus():String;
    }

    // The files chosen in one browse for several files.
    [native(cls="::player::FileReferenceListClass", instance="::player::FileReferenceListObject", methods="auto")]
    [Event(name="select", type="glimt.events.Event")]
    [Event(name="cancel", type="glimt.events.Event")]
    public class FileReferenceList extends EventDispatcher {
        public function FileReferenceList();
        public native function get fileList():Array;
        public native function browse(typeFilter:Array = null):Boolean;
    }

    // One entry of a browse's type filter: a description and the extensions it shows
    // ("*.jpg;*.png"), with Macintosh file types for hosts that have them.
    [native(cls="::player::FileFilterClass", instance="::player::FileFilterObject", methods="auto")]
    public final class FileFilter {
        public function FileFilter(description:String, extension:String, macType:String = null);
        public native function get description():String;
        public native function set description(value:String):void;
        public native function get extension():String;
        public native function set extension(value:String):void;
        public native function get macType():String;
        public native function set macType(value:String):void;
    }
}

package glimt.filesystem {
    import glimt.net.FileReference;

    // A file or folder named by its absolute path. Paths are kept normalised; files of the
    // application folder ("app:") and of its storage folder ("app-storage:") keep their
    // folder as a protected root, which resolving never leaves, and the application folder
    // is read-only. The "Async" operations run on the player's file worker and report
    // "complete", "directoryListing" or "ioError" here.
    [native(cls="::player::FileClass", instance="::player::FileObject", methods="auto")]
    [Event(name="complete", type="glimt.events.Event")]
    [Event(name="directoryListing", type="glimt.events.FileListEvent")]
    [Event(name="ioError", type="glimt.events.IOErrorEvent")]
    public class File extends FileReference {
        public function File(path:String = null);
        public native function get exists():Boolean;
        public native function get isHidden():Boolean;
        public native function get isDirectory():Boolean;
        public native function get isPackage():Boolean;
        public native function get isSymbolicLink():Boolean;
        public native function get nativePath():String;
        public native function set nativePath(path:String):void;
        public native function get url():String;
        public native function set url(value:String):void;
        public native function get parent():File;
        public native function get spaceAvailable():Number;
        public native function get preventBackup():Boolean;
        public native function set preventBackup(value:Boolean):void;
        public native function get icon():Object;
        public native function get downloaded():Boolean;
        public native function set downloaded(value:Boolean):void;
        public native function resolvePath(path:String):File;
        public native function getRelativePath(ref:FileReference, useDotDot:Boolean = false):String;
        public native function canonicalize():void;
        public native function clone():File;
        override public native function cancel():void;
        public native function openWithDefaultApplication():void;
        public native function browseForOpen(title:String, typeFilter:Array = null):void;
        public native function browseForOpenMultiple(title:String, typeFilter:Array = null):void;
        public native function browseForSave(title:String):void;
        public native function browseForDirectory(title:String):void;
        override public native function requestPermission():void;
        public native function createDirectory():void;
        public native function deleteFile():void;
        public native function deleteFileAsync():void;
        public native function deleteDirectory(deleteDirectoryContents:Boolean = false):void;
        public native function deleteDirectoryAsync(deleteDirectoryContents:Boolean = false):void;
        public native function copyTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function copyToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveTo(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToAsync(newLocation:FileReference, overwrite:Boolean = false):void;
        public native function moveToTrash():void;
        public native function moveToTrashAsync():void;
        public native function getDirectoryListing():Array;
        public native function getDirectoryListingAsync():void;
        public static native function get systemCharset():String;
        public static native function get separator():String;
        public static native function get lineEnding():String;
        public static native function get userDirectory():File;
        public static native function get documentsDirectory():File;
        public static native function get desktopDirectory():File;
        public static native function get cacheDirectory():File;
        public static native function get applicationDirectory():File;
        public static native function get applicationStorageDirectory():File;
        public static native function createTempFile():File;
        public static native function createTempDirectory():File;
        public static native function getRootDirectories():Array;
    }
}

package glimt.filesystem {
    import glimt.events.EventDispatcher;

    // A mounted storage volume. No volume is ever handed out here.
    public final class StorageVolume {
    }

    // Mounted volumes and their mount and unmount events: this device has no removable
    // volumes, so it reports none and never dispatches those events.
    public class StorageVolumeInfo extends EventDispatcher {
        public function StorageVolumeInfo();
        [answer(false)] public static function get isSupported():Boolean;
        [answer(null)] public static function get storageVolumeInfo():StorageVolumeInfo;
        // No volume list at all, not an empty one.
        [answer(null)] public function getStorageVolumes():Vector.<StorageVolume>;
    }
}
