package glimt.text {
    import glimt.events.EventDispatcher;
    import glimt.display.Sprite;
    import glimt.display.Stage;
    import glimt.display.BitmapData;
    import glimt.geom.Rectangle;

    // The names of the soft keyboard layouts a stage text may ask for (kept as a property: a
    // desktop has no soft keyboard).
    public final class SoftKeyboardType {
        public static const DEFAULT:String = "default";
        public static const PUNCTUATION:String = "punctuation";
        public static const URL:String = "url";
        public static const NUMBER:String = "number";
        public static const CONTACT:String = "contact";
        public static const EMAIL:String = "email";
        public static const PHONE:String = "phone";
        public static const DECIMAL:String = "decimalpad";
    }

    // When a single-line stage text shows its clear button.
    public final class StageTextClearButtonMode {
        public static const NEVER:String = "never";
        public static const WHILE_EDITING:String = "whileEditing";
        public static const UNLESS_EDITING:String = "unlessEditing";
        public static const ALWAYS:String = "always";
    }

    // What a stage text is made with: one line or many.
    public class StageTextInitOptions {
        private var _multiline:Boolean;
        public function StageTextInitOptions(multiline:Boolean = false);
        [field("_multiline")] public function get multiline():Boolean;
        [field("_multiline")] public function set multiline(value:Boolean):void;
    }

    // The invisible sprite that stands for a stage text on its stage: the player's keyboard
    // focus rests on it while the text is edited.
    public class StageTextImpl extends Sprite {
        private var _owner:Object;
        public function StageTextImpl();
        // The stage's full-screen changes reach the view through the player's focus and display-state
        // hooks on this system: there is nothing to listen to.
        [answer] public function addFullScreenListeners():void;
        [answer] public function removeFullScreenListeners():void;
        public function onNativeFocusOut():void;
        // A desktop has no soft keyboard: its notices change nothing.
        [answer(false)] public function onNativeSoftKeyboardActivating():Boolean;
        [answer] public function onNativeSoftKeyboardActivate():void;
        [answer] public function onNativeSoftKeyboardDeactivate(triggerType:String):void;
        public function onNativeDisplayStateChangeForStage():void;
    }

    // A text input drawn above the stage, outside the display list, over its view port (stage
    // pixels). Its events: "change", "focusIn", "focusOut", "keyDown", "keyUp", "complete" (the
    // view port was applied) and the soft keyboard's.
    public final class StageText extends EventDispatcher {
        private var _text:int;
        private var _companion:StageTextImpl;
        private var _multiline:Boolean;
        private var _left:Number;
        private var _top:Number;
        private var _right:Number;
        private var _bottom:Number;
        public function StageText(initOptions:StageTextInitOptions = null);
        public function get text():String;
        public function set text(value:String):void;
        public function set clearButtonMode(value:String):void;
        public function get fontFamily():String;
        public function set fontFamily(value:String):void;
        public function get fontSize():int;
        public function set fontSize(value:int):void;
        public function get color():uint;
        public function set color(value:uint):void;
        public function get fontWeight():String;
        public function set fontWeight(value:String):void;
        public function get fontPosture():String;
        public function set fontPosture(value:String):void;
        public function get editable():Boolean;
        public function set editable(value:Boolean):void;
        public function get displayAsPassword():Boolean;
        public function set displayAsPassword(value:Boolean):void;
        public function get maxChars():int;
        public function set maxChars(value:int):void;
        [field("_multiline")] public function get multiline():Boolean;
        public function get restrict():String;
        public function set restrict(value:String):void;
        public function get returnKeyLabel():String;
        public function set returnKeyLabel(value:String):void;
        public function get textAlign():String;
        public function set textAlign(value:String):void;
        public function get softKeyboardType():String;
        public function set softKeyboardType(value:String):void;
        public function get autoCapitalize():String;
        public function set autoCapitalize(value:String):void;
        public function get autoCorrect():Boolean;
        public function set autoCorrect(value:Boolean):void;
        public function get locale():String;
        public function set locale(value:String):void;
        public function get stage():Stage;
        public function set stage(value:Stage):void;
        public function get viewPort():Rectangle;
        public function set viewPort(rect:Rectangle):void;
        public function get visible():Boolean;
        public function set visible(value:Boolean):void;
        public function get selectionAnchorIndex():int;
        public function get selectionActiveIndex():int;
        public function assignFocus():void;
        public function selectRange(anchorIndex:int, activeIndex:int):void;
        public function drawViewPortToBitmapData(bitmap:BitmapData):void;
        public function dispose():void;
    }
}
