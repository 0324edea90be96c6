// The welcome tutorial of a first launch.
package {
    import glimt.display.MovieClip;
    import glimt.events.Event;
    import glimt.events.TouchEvent;

    // The welcome tutorial: one long clip laid over the laboratory. It waits on frame 1 for a
    // tap anywhere, plays its introduction, starts the controller on frame 42 and waits there
    // for the next tap; then it stops on each step until the controller or the shelf does what
    // the step teaches, and takes itself off the display on its last frame.
    public class iWelcome extends MovieClip {
        public function iWelcome();
        public function added(event:Event):void;
        public function btnd(event:TouchEvent):void;
        public function goOn(event:TouchEvent):void;
        public function frame42():void;
        public function frameStep():void;
        public function frame546():void;
    }
}
