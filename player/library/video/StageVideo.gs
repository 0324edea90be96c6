package glimt.events {
    // Whether the stage offers StageVideo planes: "available" or "unavailable".
    public class StageVideoAvailabilityEvent extends Event {
        public static const STAGE_VIDEO_AVAILABILITY:String = "stageVideoAvailability";
        public var availability:String;
        // Why no planes are offered ("noError" when they are); set for content of version 20 on.
        public var reason:String;
        // How the planes are drawn; set for content above version 25.
        public var driverInfo:String;
        public function StageVideoAvailabilityEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
            availability:String = null);
        override public function clone():Event;
    }
}

package glimt.media {
    import glimt.events.EventDispatcher;
    import glimt.geom.Point;
    import glimt.geom.Rectangle;

    // One of the view's video planes: where its video shows on the stage and in which order.
    // The player makes them (Stage.stageVideos); scripts cannot construct them.
    public final class StageVideo extends EventDispatcher {
        private var _index:int;
        // The NetStream or Camera attached last, or null.
        private var _source:Object;
        public function StageVideo();
        public function get viewPort():Rectangle;
        public function set viewPort(value:Rectangle):void;
        // Which part of the zoomed video shows: -1 to 1 from its left (top) edge to its right
        // (bottom) edge, 0 the centre.
        public function get pan():Point;
        public function set pan(value:Point):void;
        // The magnification of the video, 1 to 16 in each direction.
        public function get zoom():Point;
        public function set zoom(value:Point):void;
        public function get depth():int;
        public function set depth(value:int):void;
        public function get videoWidth():int;
        public function get videoHeight():int;
        // A Vector of the colour spaces the plane converts.
        public function get colorSpaces():Object;
        public function attachNetStream(netStream:Object):void;
        public function attachCamera(theCamera:Object):void;
    }
}
