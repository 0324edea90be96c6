package glimt.display {
    import glimt.events.EventDispatcher;

    // A button: one of its state objects is its one child, chosen by the pointer. A timeline's
    // button builds its states from its character's records; a script gives them.
    public class SimpleButton extends InteractiveObject {
        private var _upState:DisplayObject;
        private var _overState:DisplayObject;
        private var _downState:DisplayObject;
        private var _hitTestState:DisplayObject;
        private var _enabled:Boolean;
        private var _useHandCursor:Boolean;
        private var _trackAsMenu:Boolean;
        public function SimpleButton(upState:DisplayObject = null, overState:DisplayObject = null,
            downState:DisplayObject = null, hitTestState:DisplayObject = null);
        public function get upState():DisplayObject;
        public function set upState(value:DisplayObject):void;
        public function get overState():DisplayObject;
        public function set overState(value:DisplayObject):void;
        public function get downState():DisplayObject;
        public function set downState(value:DisplayObject):void;
        public function get hitTestState():DisplayObject;
        public function set hitTestState(value:DisplayObject):void;
        public function get enabled():Boolean;
        public function set enabled(value:Boolean):void;
        public function get useHandCursor():Boolean;
        public function set useHandCursor(value:Boolean):void;
        public function get trackAsMenu():Boolean;
        public function set trackAsMenu(value:Boolean):void;
        public function get soundTransform():Object;
        public function set soundTransform(value:Object):void;
        private function _updateButton():void;
    }

    // A label of a clip's timeline: its name and its 1-based frame in its scene. A label of a
    // placed clip's timeline knows the clip and where its scene starts, and dispatches
    // "frameLabel" when the clip's playhead enters its frame.
    public final class FrameLabel extends EventDispatcher {
        private var _name:String;
        private var _frame:int;
        private var _clip:Object;
        private var _offset:int;
        public function FrameLabel(name:String, frame:int);
        public function get name():String;
        public function get frame():int;
    }

    // A scene of a clip's timeline: its name, its labels and its frame count.
    public final class Scene {
        private var _name:String;
        private var _labels:Array;
        private var _numFrames:int;
        public function Scene(name:String, labels:Array, numFrames:int);
        public function get name():String;
        public function get labels():Array;
        public function get numFrames():int;
    }
}
