// The program of the HTML field movie: its main timeline's class makes a text field 300 by 50
// pixels at (10, 5), sets its HTML text (a centred paragraph of DejaVu Sans at 24 pixels with a
// bold and an italic word), puts it on the stage and traces the field's plain text.
package glimt.htmlfield {
    import glimt.display.MovieClip;

    public const PAGE:String = "<p align='center'><font face='DejaVu Sans' size='24'>Hello <b>bold</b> <i>world</i></font></p>";

    public class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict glimt.text.TextField
            constructprop glimt.text.TextField, 0
            coerce_a
            setlocal1
            getlocal1
            pushbyte 10
            setproperty x
            getlocal1
            pushbyte 5
            setproperty y
            getlocal1
            pushshort 300
            setproperty width
            getlocal1
            pushbyte 50
            setproperty height
            getlocal1
            pushtrue
            setproperty multiline
            getlocal1
            pushtrue
            setproperty wordWrap
            getlocal1
            getlex glimt.htmlfield.PAGE
            setproperty htmlText
            getlocal0
            getlocal1
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "field"
            getlocal1
            getproperty text
            callpropvoid trace, 2
            returnvoid
        }
    }
}
