// What the bench and its apparatus use of the rest of the laboratory's interface, as far as
// they use it: the desk and the library's sounds (the formula board is in Notes.gs).
package {
    import glimt.display.MovieClip;
    import glimt.media.Sound;

    // The desk: its picture, its drawn area and its reset control.
    public class iDesk extends MovieClip {
        public var Bmp:MovieClip;
        public var hitObj:MovieClip;
        public var iReset:MovieClip;
        public function iDesk();
    }

    // The library's sounds, kept by the bench in its sound bank.
    public class mLeak extends Sound { public function mLeak(); }
    public class mSLeak extends Sound { public function mSLeak(); }
    public class mWater extends Sound { public function mWater(); }
    public class mDrip extends Sound { public function mDrip(); }
    public class mDrip2 extends Sound { public function mDrip2(); }
    public class mLight extends Sound { public function mLight(); }
    public class mDrop extends Sound { public function mDrop(); }
    public class mDropHeater extends Sound { public function mDropHeater(); }
    public class mIgn extends Sound { public function mIgn(); }
    public class mIr extends Sound { public function mIr(); }
    public class mRing extends Sound { public function mRing(); }
    public class mPreIgn extends Sound { public function mPreIgn(); }
    public class mFrz extends Sound { public function mFrz(); }
    public class mFrzed extends Sound { public function mFrzed(); }
    public class mClear extends Sound { public function mClear(); }
    public class mDelete extends Sound { public function mDelete(); }
    public class mFlame extends Sound { public function mFlame(); }
    public class mFlame2 extends Sound { public function mFlame2(); }
    public class mFreeze extends Sound { public function mFreeze(); }
    public class mReset extends Sound { public function mReset(); }
    public class mAch extends Sound { public function mAch(); }
}
