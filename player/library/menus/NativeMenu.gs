package glimt.display {
    import glimt.events.EventDispatcher;

    // A menu: its items in order, and the item whose submenu it is. This device shows no menus
    // of its own (isSupported is false and display shows nothing), so a menu is what scripts
    // build and read back, and what key equivalents and the player's selections reach. Only
    // the main player makes menus.
    [native(cls="::player::MenuClass", instance="::player::MenuObject", methods="auto")]
    [Event(name="preparing", type="glimt.events.Event")]
    [Event(name="displaying", type="glimt.events.Event")]
    [Event(name="select", type="glimt.events.Event")]
    public class NativeMenu extends EventDispatcher {
        private var _items:Array;
        private var _parent:NativeMenu;
        public function NativeMenu();
        [answer(false)] public static function get isSupported():Boolean;
        [field("_parent")] public function get parent():NativeMenu;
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
        // The device shows no menus of its own.
        [answer] public function display(stage:Stage, stageX:Number, stageY:Number):void;
        public function clone():NativeMenu;
        public function dispatchContextMenuSelect(event:Object):Boolean;
        public function willPerformKeyEquivalent(event:Object):Boolean;
        public function performKeyEquivalent(event:Object):Boolean;
    }

    // An item of a menu: a label (or a separator line), its state, the key that chooses it and
    // the submenu it opens.
    [native(cls="::player::MenuItemClass", instance="::player::MenuItemObject", methods="auto")]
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
        [field("_menu")] public function get menu():NativeMenu;
        [field("_isSeparator")] public function get isSeparator():Boolean;
        [field("_label")] public function get label():String;
        [field("_label")] public function set label(value:String):void;
        [field("_keyEquivalent")] public function get keyEquivalent():String;
        public function set keyEquivalent(value:String):void;
        public function get keyEquivalentModifiers():Array;
        public function set keyEquivalentModifiers(value:Array):void;
        [field("_submenu")] public function get submenu():NativeMenu;
        public function set submenu(value:NativeMenu):void;
        public function clone():NativeMenuItem;
        public function toString():String;
        public function willPerformKeyEquivalent(event:Object):Boolean;
        public function performKeyEquivalent(event:Object):Boolean;
    }
}

package glimt.ui {
    import glimt.display.NativeMenu;
    import glimt.display.NativeMenuItem;
    import glimt.net.URLRequest;

    // The menu of an interactive object, opened with the secondary button: its own items
    // (customItems, the menu's items), the player's items it keeps (builtInItems) and the
    // clipboard items it offers on text (clipboardItems, from content version 10). This device
    // shows no context menus; the player still reports "menuSelect" and item selections.
    [Event(name="menuSelect", type="glimt.events.ContextMenuEvent")]
    public final class ContextMenu extends NativeMenu {
        public var builtInItems:ContextMenuBuiltInItems;
        public var clipboardItems:ContextMenuClipboardItems;
        public var clipboardMenu:Boolean;
        public var link:URLRequest;
        public function ContextMenu();
        [answer(false)] public static function get isSupported():Boolean;
        public function hideBuiltInItems():void;
        public function get customItems():Array;
        public function set customItems(value:Array):void;
        override public function clone():NativeMenu;
    }

    // An item of a context menu: its caption is the item's label; "menuItemSelect" follows its
    // "select" with the object under the pointer and the owner of the menu.
    [Event(name="menuItemSelect", type="glimt.events.ContextMenuEvent")]
    public final class ContextMenuItem extends NativeMenuItem {
        public var separatorBefore:Boolean;
        public var visible:Boolean;
        public function ContextMenuItem(caption:String, separatorBefore:Boolean = false, enabled:Boolean = true,
            visible:Boolean = true);
        public function get caption():String;
        public function set caption(value:String):void;
        override public function clone():NativeMenuItem;
    }

    // Which of the player's own items a context menu shows: all of them until hidden.
    public final class ContextMenuBuiltInItems {
        public var forwardAndBack:Boolean;
        public var loop:Boolean;
        public var play:Boolean;
        public var print:Boolean;
        public var quality:Boolean;
        public var rewind:Boolean;
        public var save:Boolean;
        public var zoom:Boolean;
        public function ContextMenuBuiltInItems();
        public function clone():ContextMenuBuiltInItems;
    }

    // Which clipboard items a context menu on text enables: only "Select All" at first.
    public final class ContextMenuClipboardItems {
        public var cut:Boolean;
        public var copy:Boolean;
        public var paste:Boolean;
        public var clear:Boolean;
        public var selectAll:Boolean;
        public function ContextMenuClipboardItems();
        public function clone():ContextMenuClipboardItems;
    }
}

package glimt.events {
    import glimt.display.InteractiveObject;

    // A context menu opens ("menuSelect", on the menu) or one of its items was chosen
    // ("menuItemSelect", on the item): the interactive object under the pointer and the one
    // whose menu it is.
    public class ContextMenuEvent extends Event {
        public static const MENU_ITEM_SELECT:String = "menuItemSelect";
        public static const MENU_SELECT:String = "menuSelect";
        public var mouseTarget:InteractiveObject;
        public var contextMenuOwner:InteractiveObject;
        public var isMouseTargetInaccessible:Boolean;
        public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            mouseTarget:InteractiveObject = null, contextMenuOwner:InteractiveObject = null);
        override public function clone():Event;
        override public function toString():String;
    }
}
