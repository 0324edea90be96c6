package glimt.automation {
    import glimt.display.BitmapData;
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // The settings a test harness gave the process: its automation text ("" when none was
    // given). No device configuration is kept: it reads null and a new one is ignored.
    public final class Configuration {
        public static function get testAutomationConfiguration():String;
        [answer(null)] public static function get deviceConfiguration():String;
        [answer] public static function set deviceConfiguration(value:String):void;
    }

    // Replays recorded input: this player generates none, so the actions are dropped.
    public class ActionGenerator {
        [answer] public function generateActions(actions:Array):void;
    }

    // Captures of the stage for a test harness: this player takes none. Every setting is
    // ignored and reads null (capturePTS 0), and capture and cancel do nothing.
    public class StageCapture extends EventDispatcher {
        public function StageCapture();
        [answer] public function capture(type:String = null):void;
        [answer] public function cancel():void;
        [answer(null)] public function get fileNameBase():String;
        [answer] public function set fileNameBase(value:String):void;
        [answer(null)] public function get clipRect():Rectangle;
        [answer] public function set clipRect(value:Rectangle):void;
        [answer(null)] public function get captureSource():String;
        [answer] public function set captureSource(value:String):void;
        [answer(0)] public function get capturePTS():Number;
        [answer] public function set capturePTS(value:Number):void;
        [answer(null)] public function captureBitmapData():BitmapData;
    }
}
