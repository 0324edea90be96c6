// The settings panel and its controls: the sliding toggle switch and the number slider.
package {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.text.TextField;

    // A number between two buttons: a tap steps it, a press dragged vertically slides it, 300
    // pixels of travel covering the range. Every change is announced by a change event.
    public class iNumberSlider extends MovieClip {
        private var isMove:Boolean;
        public var btnDown:SimpleButton;
        public var btnUp:SimpleButton;
        public var txtN:TextField;
        public var Max:Number;
        public var Min:Number;
        public var N:Number;
        public var Step:Number;
        private var N2:Number;
        private var ty:Number;
        public function iNumberSlider();
        public function SetScale(min:Number, max:Number, step:Number):void;
        public function Set(n:Number):void;
        private function Show():void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function press(e:*):void;
        public function bd(e:*):void;
        public function bu(e:*):void;
        public function bd2(e:*):void;
        public function bu2(e:*):void;
        public function bm(e:*):void;
    }
}

package Alembra_doc {
    import glimt.display.MovieClip;
    import glimt.display.SimpleButton;
    import glimt.text.TextField;

    // The sliding on/off switch: a knob resting at the left (off) or right (on) end of its
    // track, slid across by a tap and dragged by hand; it reports "change" whenever it comes to
    // rest at an end and whenever it is set.
    public class CheckBox_269 extends MovieClip {
        public var movBall:MovieClip;
        public var movBoard:MovieClip;
        private var isMove:Boolean;
        private var _selected:Boolean;
        public function CheckBox_269();
        public function get selected():Boolean;
        public function set selected(value:Boolean):void;
        // Public so that the compiled methods can bind them as listeners by name.
        public function md(e:*):void;
        public function mm(e:*):void;
        public function mu(e:*):void;
        public function timer(e:*):void;
        public function Set():void;
        public function timer2(e:*):void;
        public function frame1():*;
    }

    // The backdrop behind the settings panel on the lab menu's settings page: at rest on 1; from
    // 2 a lighter inner board fades in under an opening page and rests on 5; from 6 it fades
    // out and rests on 1 again.
    public class SettingsBoard extends MovieClip {
        public function SettingsBoard();
        public function frame1():*;
        public function frame5():*;
    }

    // The settings panel of the lab menu: the main page with the sound and explosion switches
    // and the current temperature, atmosphere and speed, and its pages for each of them, the
    // about page and the language page. The settings live in the world (root.myDomain); the
    // controller (root.pPan) stores them.
    public dynamic class movSetting_268 extends MovieClip {
        public var sSound:MovieClip;
        public var sExp:MovieClip;
        public var btnTemp:iBtnCo;
        public var btnGas:iBtnCo;
        public var btnSpeed:iBtnCo;
        public var btnAbout:iBtnCo;
        public var btnLanguage:iBtnCo;
        public var btnShare:iBtnCo;
        public var btnReport:iBtnCo;
        public var btnUserguide:iBtnCo;
        public var txtTemp:TextField;
        public var txtGas:TextField;
        public var txtSpeed:TextField;
        public var btnBack:SimpleButton;
        public var iNTemp:iNumberSlider;
        public var txtK:TextField;
        public var Sel:MovieClip;
        public var btnPure:iBtnCo;
        public var btnProtective:iBtnCo;
        public var btnBasic:iBtnCo;
        public var btnNatural:iBtnCo;
        public var btnH2:iBtnCo;
        public var btnCl2:iBtnCo;
        public var btnCO2:iBtnCo;
        public var btn0:iBtnCo;
        public var btn05:iBtnCo;
        public var btn1:iBtnCo;
        public var btn2:iBtnCo;
        public var btn4:iBtnCo;
        public var btnBack2:SimpleButton;
        public var btnBack3:SimpleButton;
        public var btnen:iBtnCo;
        public var btnszh:iBtnCo;
        public var btnfzh:iBtnCo;
        public var btnja:iBtnCo;
        public var btnru:iBtnCo;
        public var btnth:iBtnCo;
        public var btnfr:iBtnCo;
        public var btndu:iBtnCo;
        public var btnko:iBtnCo;
        public var btnpo:iBtnCo;
        public var btnsp:iBtnCo;
        public var btnge:iBtnCo;
        public var btnno:iBtnCo;
        public var btnit:iBtnCo;
        public var btnsw:iBtnCo;
        public var t:Number;
        // The web host of the user guide ("https://host"), a setting: empty by default, and
        // then the guide opens nothing.
        public static var userGuideAddress:String;
        public function movSetting_268();
        public function frame1():*;
        public function frame11():*;
        public function frame20():*;
        public function frame30():*;
        public function frame39():*;
        public function frame49():*;
        public function frame58():*;
        public function frame68():*;
        public function frame77():*;
        public function frame106():*;
        public function SetAtm(n:Number):void;
        public function SetSpd(n:Number):void;
        public function Goto(n:Number):void;
        public function cg(e:*):void;
        public function d_stsetsave(e:*):void;
        public function d_stsetsavex(e:*):void;
        public function d_kidsave(e:*):void;
        public function l_en(e:*):void;
        public function back2(e:*):void;
        public function back3(e:*):void;
        public function ug(e:*):void;
        // The panel's own page opener does nothing.
        [answer] public function openPage(url:String, target:String, params:Array):void;
        // The buttons' listeners, public so that the compiled methods can bind them by name:
        // a main-page button opens its page or leads on; a sub-page's back button closes it;
        // an atmosphere or speed button chooses its entry.
        public function openSub(e:*):void;
        public function shareReport(e:*):void;
        public function showReport(e:*):void;
        public function back1(e:*):void;
        public function pickAtm(e:*):void;
        public function pickSpd(e:*):void;
    }
}
