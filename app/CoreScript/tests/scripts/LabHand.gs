// Stand-ins for what the vessel under the user's hand calls on the controller and on a tube:
// they count and keep what they are asked for.
package lab.test {
    import glimt.display.MovieClip;

    // The controller of the pour's tests (which keeps its amount display's calls), in tap mode
    // or not, with a creator panel whose frame the test sets; it counts the panel's closes, the
    // tubes it starts and the magnified views it opens and closes.
    public dynamic class HandPan extends PourPan {
        public var iTap:Boolean;
        public var black1:int;
        public var black2:int;
        public var tubes:int;
        public var zooms:int;
        public var disZooms:int;
        public var zoomed:Object;
        public var zoomTouch:Object;
        // The bench: a new tube sets it waiting for the tube's first vessel.
        public var bench:Object;
        public function HandPan() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            findpropstrict lab.test.CreatorProbe
            constructprop lab.test.CreatorProbe, 0
            setproperty iCreator
            returnvoid
        }

        override public function doblack1(e:*):void asm {
            getlocal0
            getlocal0
            getproperty black1
            increment_i
            setproperty black1
            returnvoid
        }

        override public function doblack2(e:*):void asm {
            getlocal0
            getlocal0
            getproperty black2
            increment_i
            setproperty black2
            returnvoid
        }

        public function cCreateTube(kind:*):void asm {
            getlocal0
            getlocal0
            getproperty tubes
            increment_i
            setproperty tubes
            getlocal0
            getproperty bench
            pushbyte 1
            setproperty iDoLink
            returnvoid
        }

        // The control board's tube button: counted with the tubes.
        public function cCreateTubeSuper():void asm {
            getlocal0
            getlocal0
            getproperty tubes
            increment_i
            setproperty tubes
            returnvoid
        }

        public function iZoomTo2(view:*, e:*):void asm {
            getlocal0
            getlocal0
            getproperty zooms
            increment_i
            setproperty zooms
            getlocal0
            getlocal1
            setproperty zoomed
            getlocal0
            getlocal2
            setproperty zoomTouch
            returnvoid
        }

        public function iDisZoom():void asm {
            getlocal0
            getlocal0
            getproperty disZooms
            increment_i
            setproperty disZooms
            returnvoid
        }
    }

    // The equipment creator panel: the frame it shows is the one the test gives it.
    public class CreatorProbe extends MovieClip {
        public var frame:int;
        public function CreatorProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            getlocal0
            pushbyte 1
            setproperty frame
            returnvoid
        }

        override public function get currentFrame():int asm {
            getlocal0
            getproperty frame
            returnvalue
        }
    }

    // A tube as the bench links it: it keeps the vessels its two ends are put on.
    public class TubeProbe {
        public var first:Object;
        public var second:Object;
        public function TubeProbe() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            returnvoid
        }

        public function iLinkTo1(vessel:*):void asm {
            getlocal0
            getlocal1
            setproperty first
            returnvoid
        }

        public function iLinkTo2(vessel:*):void asm {
            getlocal0
            getlocal1
            setproperty second
            returnvoid
        }
    }
}
