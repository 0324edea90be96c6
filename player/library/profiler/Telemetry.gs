package glimt.profiler {
    import glimt.events.EventDispatcher;

    // What a script says to the profiler the player streams telemetry to: its own metrics and
    // spans, and handlers for the commands the profiler sends by name. Everything is static;
    // without a profiler configured nothing is sent and nothing is connected.
    public final class Telemetry extends EventDispatcher {
        public function Telemetry();
        // The session clock in microseconds; 0 without an active session.
        public static function get spanMarker():Number;
        public static function get connected():Boolean;
        // Sent only once the movie started detailed metrics; names starting with '.' are the
        // player's own (ArgumentError 2004).
        public static function sendMetric(metric:String, value:*):void;
        public static function sendSpanMetric(metric:String, startSpanMarker:Number, value:* = null):void;
        // A second handler for a name is refused (false); the first stays.
        public static function registerCommandHandler(commandName:String, handler:Function):Boolean;
        public static function unregisterCommandHandler(commandName:String):Boolean;
    }
}
