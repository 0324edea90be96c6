// The effect clips of the main movie: smoke, the igniter's smoke and sparks, a water burst,
// precipitate particles, a narrowing growth effect, mist, the tool dots and bubbles. No code makes
// them: the timelines of other symbols place them. Their frame scripts, registered by each
// constructor under the frame's index from 0, give every copy a random look on its first frame,
// loop a tail of the animation or stop it, and move the tool dots onto the tool's tip.
package Alembra_doc {
    import glimt.display.MovieClip;

    // A smoke puff: a random start among the first 36 frames and a random width; it then repeats
    // frames 35 to 78.
    public class Smoke_115 extends MovieClip {
        public function Smoke_115();
        public function frame1():void;
        public function frame78():void;
    }

    // A shorter puff: as Smoke_115, repeating frames 35 to 67.
    public class Smoke2_116 extends MovieClip {
        public function Smoke2_116();
        public function frame1():void;
        public function frame67():void;
    }

    // A smoke star: a new random start, size, aspect and transparency on every pass through
    // frame 1 (the clip wraps by itself).
    public class SmokeStar_117 extends MovieClip {
        public function SmokeStar_117();
        public function frame1():void;
    }

    // The igniter's smoke: as Smoke_115, and on the stage it moves over the igniter's flame at
    // the start of every cycle.
    public class SmokeFlame_166 extends MovieClip {
        public function SmokeFlame_166();
        public function frame1():void;
        public function frame78():void;
    }

    // The igniter's larger flame: repeats frames 5 to 13, catching up with the igniter once a cycle.
    public class MoreIgnEffect_167 extends MovieClip {
        public function MoreIgnEffect_167();
        public function frame1():void;
        public function frame13():void;
    }

    // A water burst: a random mirror, size and start; it plays once and stays on frame 27.
    public class WaterExp_118 extends MovieClip {
        public function WaterExp_118();
        public function frame1():void;
        public function frame27():void;
    }

    // A precipitate particle: a random tilt, size and aspect; it settles and stays on frame 371.
    public class PrecipitationBall_332 extends MovieClip {
        public function PrecipitationBall_332();
        public function frame1():void;
        public function frame371():void;
    }

    // A growing foam: narrows during frames 34 to 65 while wider than 1.5; stays on frame 237.
    public class Elephant_119 extends MovieClip {
        public function Elephant_119();
        public function frameNarrow():void;
        public function frame237():void;
    }

    // A substance's mist: hidden and stopped on frame 1 (its rest); its owner plays it from
    // frame 2, and after frame 60 it returns to rest by itself.
    public class Mist_321 extends MovieClip {
        public function Mist_321();
        public function frame1():void;
        public function frame60():void;
    }

    // The igniter's flame tip: a random start and tilt; it repeats frames 10 to 19 and moves to
    // the igniter on frame 10 while on the stage.
    public class iFlameDot_163 extends MovieClip {
        public function iFlameDot_163();
        public function frame1():void;
        public function frame10():void;
        public function frame19():void;
    }

    // The flame going out: a random start and tilt; it jumps to the touch point on frame 11 and
    // stays on frame 41.
    public class iFlameDotExt_164 extends MovieClip {
        public function iFlameDotExt_164();
        public function frame1():void;
        public function frame11():void;
        public function frame41():void;
    }

    // The flame blown up by a gas: at the touch point; on frame 7 it sends its parent back to
    // frame 2 (the igniter lit again).
    public class iFlameDotBlast_165 extends MovieClip {
        public function iFlameDotBlast_165();
        public function frame1():void;
        public function frame7():void;
    }

    // The freezer's spray tip: a random start and a wider tilt; it repeats frames 10 to 19 and
    // moves below the freezer on frame 10.
    public class iFreezeDot_174 extends MovieClip {
        public function iFreezeDot_174();
        public function frame1():void;
        public function frame10():void;
        public function frame19():void;
    }

    // A bubble: every pass through frame 15 skips ahead by a random 0 to 10 frames.
    public class 泡泡_328 extends MovieClip {
        public function 泡泡_328();
        public function frame15():void;
    }

    // A rising bubble: a random start and tilt; on frame 30 it starts again (mostly) or skips
    // ahead, and off the stage it comes to rest on frame 1.
    public class 泡泡2_329 extends MovieClip {
        public function 泡泡2_329();
        public function frame1():void;
        public function frame30():void;
    }
}
