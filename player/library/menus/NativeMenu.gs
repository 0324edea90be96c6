package glimt.display {
    import glimt.events.EventDispatcher;

    // A menu: its items in order, and the item whose submenu it is. This device shows no menus
    // of its own (isSupported is false and display shows nothing), so a menu is what scripts
    // build and read back. Only the main player makes menus.
    [Event(name="preparing", type="glimt.events.Event")]
    [Event(name="displaying", type="glimt.events.Event")]
    [Event(name="select", type="glimt.events.Event")]
    public class NativeMenu extends EventDispatcher {
        private var _items:Array;
        private var _parent:NativeMenu;
        public function NativeMenu();
        public static function get isSupported():Boolean;
        public function get parent():NativeMenu;
        public function get numItems():int;
        public function get items():Array;
        public function set items(value:Array):void;
        public function addItem(item:NativeMenuItem):NativeMenuItem;
        public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem;
        public function containsItem(item:NativeMenuItem):Boolean;
        public function getItemAt(index:int):NativeMenuItem;
        public function getItemByName(name:String):NativeMenuItem;
        public function removeItem(item:NativeMenuItem):NativeMenuItem;
        public function removeItemAt(index:int):NativeMenuItem;
        public function removeAllItems():void;
        public function getItemIndex(item:NativeMenuItem):int;
        public function setItemIndex(item:NativeMenuItem, index:int):void;
        public function addSubmenu(submenu:NativeMenu, label:String):NativeMenuItem;
        public function addSubmenuAt(submenu:NativeMenu, index:int, label:String):NativeMenuItem;
        public function display(stage:Stage, stageX:Number, stageY:Number):void;
        public function clone():NativeMenu;
        public function dispatchContextMenuSelect(event:Object):Boolean;
        public function willPerformKeyEquivalent(event:Object):Boolean;
        public function performKeyEquivalent(event:Object):Boolean;
    }

    // An item of a menu: a label (or a separator line), its state, the key that chooses it and
    // the submenu it opens.
    [Event(name="preparing", type="glimt.events.Event")]
    [Event(name="displaying", type="glimt.events.Event")]
    [Event(name="select", type="glimt.events.Event")]
    public class NativeMenuItem extends EventDispatcher {
        public var name:String;
        public var checked:Boolean;
        public var enabled:Boolean;
        public var data:Object;
        public var mnemonicIndex:int;
        private var _label:String;
        private var _isSeparator:Boolean;
        private var _menu:NativeMenu;
        private var _submenu:NativeMenu;
        private var _keyEquivalent:String;
        private var _keyEquivalentModifiers:Array;
        public function NativeMenuItem(label:String = "", isSeparator:Boolean = false);
        public function get menu():NativeMenu;
        public function get isSeparator():Boolean;
        public function get label():String;
        public function set label(value:String):void;
        public function get keyEquivalent():String;
        public function set keyEquivalent(value:String):void;
        public function get keyEquivalentModifiers():Array;
        public function set keyEquivalentModifiers(value:Array):void;
        public function get submenu():NativeMenu;
        public function set submenu(value:NativeMenu):void;
        public function clone():NativeMenuItem;
        public function toString():String;
        public function willPerformKeyEquivalent(event:Object):Boolean;
        public function performKeyEquivalent(event:Object):Boolean;
    }
}
