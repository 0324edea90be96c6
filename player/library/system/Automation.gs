package glimt.automation {
    import glimt.display.BitmapData;
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // The settings a test harness gave the process: its automation text ("" when none was
    // given). No device configuration is kept: it reads null and a new one is ignored.
    public final class Configuration {
        public static function get testAutomationConfiguration():String;
        public static function get deviceConfiguration():String;
        public static function set deviceConfiguration(value:String):void;
    }

    // Replays recorded input: this player generates none, so the actions are dropped.
    public class ActionGenerator {
        public function ActionGenerator();
        public function generateActions(actions:Array):void;
    }

    // Captures of the stage for a test harness: this player takes none. Every setting is
    // ignored and reads null (capturePTS 0), and capture and cancel do nothing.
    public class StageCapture extends EventDispatcher {
        public function StageCapture();
        public function capture(type:String = null):void;
        public function cancel():void;
        public function get fileNameBase():String;
        public function set fileNameBase(value:String):void;
        public function get clipRect():Rectangle;
        public function set clipRect(value:Rectangle):void;
        public function get captureSource():String;
        public function set captureSource(value:String):void;
        public function get capturePTS():Number;
        public function set capturePTS(value:Number):void;
        public function captureBitmapData():BitmapData;
    }
}
