package glimt.display {
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;
    import glimt.desktop.NativeWindowIcon;

    // The kinds of frame a native window has.
    public final class NativeWindowSystemChrome {
        public static const STANDARD:String = "standard";
        public static const NONE:String = "none";
        public static const ALTERNATE:String = "alternate";
        public static const UTILITY:String = "utility";
    }

    public final class NativeWindowType {
        public static const NORMAL:String = "normal";
        public static const UTILITY:String = "utility";
        public static const LIGHTWEIGHT:String = "lightweight";
    }

    public final class NativeWindowDisplayState {
        public static const NORMAL:String = "normal";
        public static const MAXIMIZED:String = "maximized";
        public static const MINIMIZED:String = "minimized";
    }

    // How a native window is made: its frame, kind, transparency, which of minimising,
    // maximising and resizing it allows, its owner and its render mode. The values are codes
    // (type 0 normal, 1 lightweight, 2 utility, 3 modal; chrome 0 standard, 1 alternate,
    // 2 utility, 3 none; render mode 0 auto, 1 cpu, 2 gpu, 3 direct).
    public class NativeWindowInitOptions {
        private var _type:int;
        private var _systemChrome:int;
        private var _renderMode:uint;
        private var _transparent:Boolean;
        private var _minimizable:Boolean;
        private var _maximizable:Boolean;
        private var _resizable:Boolean;
        private var _owner:NativeWindow;
        public function NativeWindowInitOptions();
        public function get systemChrome():String;
        public function set systemChrome(value:String):void;
        public function get type():String;
        public function set type(value:String):void;
        public function get renderMode():String;
        public function set renderMode(value:String):void;
        [field("_transparent")] public function get transparent():Boolean;
        [field("_transparent")] public function set transparent(value:Boolean):void;
        [field("_minimizable")] public function get minimizable():Boolean;
        [field("_minimizable")] public function set minimizable(value:Boolean):void;
        [field("_maximizable")] public function get maximizable():Boolean;
        [field("_maximizable")] public function set maximizable(value:Boolean):void;
        [field("_resizable")] public function get resizable():Boolean;
        [field("_resizable")] public function set resizable(value:Boolean):void;
        [field("_owner")] public function get owner():NativeWindow;
        [field("_owner")] public function set owner(value:NativeWindow):void;
    }

    // A window of the desktop. The application's first window shows the main stage; windows a
    // script makes after it stay empty (no stage, closed), as this desktop has one window. Its
    // events: "closing" (cancelable) and "close", "displayStateChanging" (cancelable) and
    // "displayStateChange", "moving", "move", "resizing", "resize", "activate", "deactivate".
    public class NativeWindow extends EventDispatcher {
        private static var _initialWindow:NativeWindow;
        private var _window:int;
        private var _stage:Stage;
        private var _options:NativeWindowInitOptions;
        private var _icon:NativeWindowIcon;
        public function NativeWindow(initOptions:NativeWindowInitOptions);
        private function _init(initOptions:NativeWindowInitOptions, defaultWindowOnly:Boolean):void;
        public static function get isSupported():Boolean;
        [answer(false)] public static function get supportsMenu():Boolean;
        [answer(false)] public static function get supportsNotification():Boolean;
        [answer(false)] public static function get supportsTransparency():Boolean;
        [field("_stage")] public function get stage():Stage;
        public function get title():String;
        public function set title(value:String):void;
        public function get bounds():Rectangle;
        public function set bounds(value:Rectangle):void;
        public function get x():Number;
        public function set x(value:Number):void;
        public function get y():Number;
        public function set y(value:Number):void;
        public function get width():Number;
        public function set width(value:Number):void;
        public function get height():Number;
        public function set height(value:Number):void;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        public function get closed():Boolean;
        public function get active():Boolean;
        public function get displayState():String;
        public function get systemChrome():String;
        public function get type():String;
        public function get renderMode():String;
        public function get transparent():Boolean;
        public function get minimizable():Boolean;
        public function get maximizable():Boolean;
        public function get resizable():Boolean;
        public function get owner():NativeWindow;
        public function get icon():NativeWindowIcon;
        // This desktop's windows have no menus.
        [answer(null)] public function get menu():NativeMenu;
        [answer] public function set menu(value:NativeMenu):void;
        public function listOwnedWindows():Vector.<NativeWindow>;
        public function activate():void;
        public function minimize():void;
        public function maximize():void;
        public function restore():void;
        public function close():void;
    }
}

package glimt.events {
    import glimt.geom.Rectangle;

    // A native window moved or changed size ("moving" and "resizing" are cancelable).
    public class NativeWindowBoundsEvent extends Event {
        public static const MOVING:String = "moving";
        public static const MOVE:String = "move";
        public static const RESIZING:String = "resizing";
        public static const RESIZE:String = "resize";
        private var _beforeBounds:Rectangle;
        private var _afterBounds:Rectangle;
        public function NativeWindowBoundsEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            beforeBounds:Rectangle = null, afterBounds:Rectangle = null);
        [field("_beforeBounds")] public function get beforeBounds():Rectangle;
        [field("_afterBounds")] public function get afterBounds():Rectangle;
        override public function clone():Event;
    }

    // A native window was minimised, maximised or restored ("displayStateChanging" is cancelable).
    public class NativeWindowDisplayStateEvent extends Event {
        public static const DISPLAY_STATE_CHANGING:String = "displayStateChanging";
        public static const DISPLAY_STATE_CHANGE:String = "displayStateChange";
        private var _beforeDisplayState:String;
        private var _afterDisplayState:String;
        public function NativeWindowDisplayStateEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            beforeDisplayState:String = "", afterDisplayState:String = "");
        [field("_beforeDisplayState")] public function get beforeDisplayState():String;
        [field("_afterDisplayState")] public function get afterDisplayState():String;
        override public function clone():Event;
    }
}

package glimt.desktop {
    import glimt.events.EventDispatcher;
    import glimt.display.NativeMenu;

    // Pictures the system shows for the application: a plain holder of bitmaps, and the icons
    // the system draws and sizes itself (the window's icon; the dock and the tray, which this
    // desktop lacks).
    public class Icon extends EventDispatcher {
        private var _bitmaps:Array;
        public function Icon();
        [field("_bitmaps")] public function get bitmaps():Array;
        [field("_bitmaps")] public function set bitmaps(value:Array):void;
    }

    public class InteractiveIcon extends Icon {
        public function InteractiveIcon();
        override public function get bitmaps():Array;
        override public function set bitmaps(value:Array):void;
        public function get width():int;
        public function get height():int;
    }

    // The icon of a native window: its bitmaps go to the window system, which shows the one
    // nearest its own size.
    public class NativeWindowIcon extends InteractiveIcon {
        private var _window:int;
        private var _iconBitmaps:Array;
        public function NativeWindowIcon();
        [field("_iconBitmaps")] override public function get bitmaps():Array;
        override public function set bitmaps(value:Array):void;
        override public function get width():int;
        override public function get height():int;
    }

    public class DockIcon extends InteractiveIcon {
        private var _menu:NativeMenu;
        public function DockIcon();
        override public function get bitmaps():Array;
        [answer] override public function set bitmaps(value:Array):void;
        [answer(0)] override public function get width():int;
        [answer(0)] override public function get height():int;
        [field("_menu")] public function get menu():NativeMenu;
        [answer] public function set menu(value:NativeMenu):void;
        [answer] public function bounce(priority:String = "informational"):void;
    }

    public class SystemTrayIcon extends InteractiveIcon {
        public static const MAX_TIP_LENGTH:Number = 63;
        private var _menu:NativeMenu;
        private var _tooltip:String;
        public function SystemTrayIcon();
        override public function get bitmaps():Array;
        override public function set bitmaps(value:Array):void;
        override public function get width():int;
        override public function get height():int;
        public function get menu():NativeMenu;
        public function set menu(value:NativeMenu):void;
        [field("_tooltip")] public function get tooltip():String;
        [field("_tooltip")] public function set tooltip(value:String):void;
    }
}
