// Sharing the lab report as a picture or by mail, and naming a mixture.
package Alembra_doc {
    import glimt.display.BitmapData;
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.media.CameraRoll;
    import glimt.text.TextField;

    // The report screen's share pane: saves a picture of the report to the photo library, mails
    // the report's text, or closes. A picture taken while the library's permission is asked is
    // kept until the answer: saved once granted, dropped and reported when refused.
    public class SharePane_297 extends MovieClip {
        public var btnback:SimpleButton;
        public var btnsa:iBtnCo;
        public var btnse:iBtnCo;
        public var cameraroll:CameraRoll;
        // The picture waiting for the permission's answer; null when none is asked.
        public var pendingPicture:BitmapData;
        public function SharePane_297();
        // Listeners are public so that the bodies can bind them by name.
        public function sa(e:*):void;
        public function addToCameraRoll():void;
        public function cameraRollPermissionStatus(e:*):void;
        public function bk(e:*):void;
        public function se(e:*):void;
        public function frame1():*;
    }

    // The control board's dialog that keeps the shown vessel's contents as a named mixture.
    public class AnmSave_57 extends MovieClip {
        public var btnCancel:SimpleButton;
        public var btnSave:SimpleButton;
        public var movSave:MovieClip;
        public var movTitle:MovieClip;
        public var txtName:TextField;
        public function AnmSave_57();
        public function txtchange(e:*):void;
        public function replash():void;
        public function store(e:*):void;
        public function cancel(e:*):void;
        public function frame1():*;
    }
}
