package glimt.events {
    // The application was started, or asked to open something: its arguments, the folder it
    // was started from and why ("standard", "openUrl", "notification"; null when not told).
    public class InvokeEvent extends Event {
        public static const INVOKE:String = "invoke";
        private var _arguments:Array;
        private var _currentDirectory:String;
        private var _reason:String;
        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            dir:String = null, argv:Array = null, reason:String = "standard");
        [field("_arguments")] public function get arguments():Array;
        [field("_currentDirectory")] public function get currentDirectory():String;
        [field("_reason")] public function get reason():String;
        override public function clone():Event;
    }
}

package glimt.desktop {
    import glimt.events.Event;
    import glimt.events.EventDispatcher;
    import glimt.utils.Timer;
    import glimt.display.NativeMenu;
    import glimt.display.NativeWindow;
    import glimt.events.KeyboardEvent;

    // The running application: one object, made on first use. The host dispatches on it the
    // invoke events and the life cycle ("activate", "deactivate", "suspend", "exiting"). A
    // listener added late for "invoke" is handed, on the next timer tick, the invoke events
    // dispatched before it (the most recent 1,000). While "userIdle" listeners exist a timer
    // polls the time since the last input for "userIdle" and "userPresent"; the host's network
    // changes come as one "networkChange" 2,000 ms after the last of a burst. Its own "keyDown"
    // listeners (at the lowest priority, capture and bubble) offer the keys to the menus' key
    // equivalents: this desktop has no application or window menus, so none is ever taken.
    // copy, cut, paste, clear and selectAll send the edit command to the stage's view as its
    // clipboard keys do.
    public final class NativeApplication extends EventDispatcher {
        private static var _nativeApplication:NativeApplication;
        private var _autoExit:Boolean;
        private var _idleThreshold:int;
        private var _systemIdleMode:String;
        private var queuedEvents:Array;
        private var timers:Object;
        private var nextReplay:int;
        private var networkChangeTimer:Timer;
        private var presenceChangeTimer:Timer;
        private var nPresenceListeners:int;
        private var bPresenceUserIsIdle:Boolean;
        private var inDispatchInvokeEvent:Boolean;
        private var networkChangeCallback:Function;
        public function NativeApplication();
        public static function get nativeApplication():NativeApplication;
        // This device has no application menu, default applications or start at login.
        [answer(false)] public static function get supportsMenu():Boolean;
        public static function get supportsDockIcon():Boolean;
        public static function get supportsSystemTrayIcon():Boolean;
        [answer(false)] public static function get supportsDefaultApplication():Boolean;
        [answer(false)] public static function get supportsStartAtLogin():Boolean;
        public function get applicationID():String;
        public function get publisherID():String;
        public function get applicationDescriptor():XML;
        public function get runtimeVersion():String;
        [field("_autoExit")] public function get autoExit():Boolean;
        public function set autoExit(value:Boolean):void;
        [field("_idleThreshold")] public function get idleThreshold():int;
        public function set idleThreshold(value:int):void;
        public function get timeSinceLastUserInput():int;
        public function get systemIdleMode():String;
        public function set systemIdleMode(value:String):void;
        [answer(false)] public function get startAtLogin():Boolean;
        [answer] public function set startAtLogin(value:Boolean):void;
        // No application icon on this device.
        [answer(null)] public function get icon():InteractiveIcon;
        // Null: this desktop has no application menu; a menu set is ignored.
        // No application menu on this device: none reads back, and one set is ignored.
        [answer(null)] public function get menu():NativeMenu;
        [answer] public function set menu(value:NativeMenu):void;
        // False: the desktop takes no key equivalents of its own.
        [answer(false)] public function performKeyEquivalent(event:KeyboardEvent):Boolean;
        public function copy():Boolean;
        public function cut():Boolean;
        public function paste():Boolean;
        public function clear():Boolean;
        public function selectAll():Boolean;
        public function get activeWindow():NativeWindow;
        public function get openedWindows():Array;
        public function activate(window:NativeWindow = null):void;
        public function exit(errorCode:int = 0):void;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
            priority:int = 0, useWeakReference:Boolean = false):void;
        override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        override public function dispatchEvent(event:Event):Boolean;
        // This device sets no default applications: the queries answer nothing and change nothing.
        [answer(null)] public function getDefaultApplication(extension:String):String;
        [answer(false)] public function isSetAsDefaultApplication(extension:String):Boolean;
        [answer] public function setAsDefaultApplication(extension:String):void;
        [answer] public function removeAsDefaultApplication(extension:String):void;
        // The descriptor's file types ("fileTypes"/"fileType", by "extension"): each refuses an
        // extension no file type names, and "qor", with ArgumentError 2004.
        public function verifyKnownExtension(extension:String):void;
        public function getKnownExtensionName(extension:String):String;
        public function getKnownExtensionContentType(extension:String):String;
        public function getKnownExtensionIcons(extension:String):Array;
        private function onNetworkChange():void;
        private function onNetworkChangeTimer(event:Event):void;
        private function onCheckForPresenceChange(event:Event):void;
        private function onReplayTimer(event:Event):void;
        private function _onKeyDownCapture(event:KeyboardEvent):void;
        private function _onKeyDownBubble(event:KeyboardEvent):void;
    }
}

package glimt.events {
    // A web view's page is about to change ("locationChanging", cancelable) or changed.
    public class LocationChangeEvent extends Event {
        public static const LOCATION_CHANGE:String = "locationChange";
        public static const LOCATION_CHANGING:String = "locationChanging";
        public var location:String;
        public function LocationChangeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            location:String = null);
        override public function clone():Event;
    }
}

package glimt.media {
    import glimt.events.EventDispatcher;
    import glimt.events.FocusEvent;
    import glimt.events.KeyboardEvent;
    import glimt.geom.Rectangle;
    import glimt.display.Sprite;
    import glimt.display.Stage;
    import glimt.display.BitmapData;

    // A web page over the stage, outside the display list, in the host's web view. Its page
    // events: "locationChanging", "locationChange", "complete", "error", "focusIn", "focusOut".
    public final class StageWebView extends EventDispatcher {
        private var _view:int;
        private var _stage:Stage;
        public function StageWebView(useNative:Boolean = false, mediaPlaybackRequiresUserAction:Boolean = true);
        [answer(true)] public static function get isSupported():Boolean;
        public function loadURL(url:String):void;
        public function loadString(text:String, mimeType:String = "text/html"):void;
        public function stop():void;
        public function reload():void;
        public function historyBack():void;
        public function historyForward():void;
        public function get location():String;
        public function get title():String;
        public function get isHistoryBackEnabled():Boolean;
        public function get isHistoryForwardEnabled():Boolean;
        public function get viewPort():Rectangle;
        public function set viewPort(value:Rectangle):void;
        public function get stage():Stage;
        public function set stage(value:Stage):void;
        public function assignFocus(direction:String = "none"):void;
        public function drawViewPortToBitmapData(bitmap:BitmapData):void;
        public function get mediaPlaybackRequiresUserAction():Boolean;
        public function set mediaPlaybackRequiresUserAction(value:Boolean):void;
        public function dispose():void;
    }

    // The sprite that stands for a web view inside the display list, so that focus and keys
    // reach it: the back, menu and search keys go to the stage first, whose listeners may keep
    // them from the page; the tab key never takes the focus away, and focus moving to one of
    // its children stays on it.
    public class StageWebViewImpl extends Sprite {
        public function StageWebViewImpl();
        private function onKeyDown(event:KeyboardEvent):void;
        private function onKeyUp(event:KeyboardEvent):void;
        private function onFocusOut(event:FocusEvent):void;
        private function onKeyFocusChange(event:FocusEvent):void;
        // The host's web view is laid over the stage and takes its own focus; no web view is bound to
        // this sprite, and the device's view does nothing here either.
        [answer] private function onNativeFocusOut():void;
    }
}
