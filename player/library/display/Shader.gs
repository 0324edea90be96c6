package glimt.display {
    import glimt.events.EventDispatcher;

    // The bytecode of a display shader. Its parameters and inputs would come from the
    // bytecode's program, which the player does not compile: the bytecode is kept for the step
    // that would compile it, which answers no program.
    public final dynamic class ShaderData {
        public function ShaderData(byteCode:Object);
        private var _byteCode:Object;
        private function _setByteCode(byteCode:Object):void;
    }

    // A shader: its data and the precision its program is asked for ("full" or "fast").
    public class Shader {
        private var _data:ShaderData;
        private var _precision:int;
        public function Shader(code:Object = null);
        [field("_data")] public function get data():ShaderData;
        [field("_data")] public function set data(value:ShaderData):void;
        public function set byteCode(code:Object):void;
        public function get precisionHint():String;
        public function set precisionHint(value:String):void;
    }

    // Runs a shader's program over a BitmapData, a ByteArray or a Vector.<Number> in the
    // background, and reports "complete" with a ShaderEvent when the target is filled.
    [native(cls="::player::ShaderJobClass", instance="::player::ShaderJobObject", methods="auto")]
    public class ShaderJob extends EventDispatcher {
        private var _shader:Shader;
        private var _target:Object;
        // The target the running job fills (the target property reads null once started).
        private var _output:Object;
        public function ShaderJob(shader:Shader = null, target:Object = null, width:int = 0, height:int = 0);
        [field("_shader")] public function get shader():Shader;
        [field("_shader")] public function set shader(value:Shader):void;
        [field("_target")] public function get target():Object;
        [field("_target")] public function set target(value:Object):void;
        public native function get width():int;
        public native function set width(value:int):void;
        public native function get height():int;
        public native function set height(value:int):void;
        public native function get progress():Number;
        public native function start(waitForCompletion:Boolean = false):void;
        public native function cancel():void;
    }
}
