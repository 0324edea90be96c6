// The program of the text-lines movie: its main timeline's class breaks a paragraph into lines
// 200 pixels wide, puts each on the stage 18 pixels below the one before and traces where each
// begins and how long it is, then shows one line in the movie's compact font.
package glimt.textlines {
    import glimt.display.MovieClip;

    public const PARAGRAPH:String = "The laboratory notebook lists מים water and ماء in three columns, then נחושת copper and نحاس beside the balance, and the גופרית sulfur with كبريت for the last test.";

    public function formatOf(name:*, lookup:*, size:*):* asm {
        findpropstrict glimt.text.engine.ElementFormat
        findpropstrict glimt.text.engine.FontDescription
        getlocal1
        pushstring "normal"
        pushstring "normal"
        getlocal2
        constructprop glimt.text.engine.FontDescription, 4
        getlocal3
        constructprop glimt.text.engine.ElementFormat, 2
        returnvalue
    }

    public class Main extends MovieClip {
        public function Main() asm {
            getlocal0
            pushscope
            getlocal0
            constructsuper 0
            findpropstrict glimt.text.engine.TextBlock
            findpropstrict glimt.text.engine.TextElement
            getlex glimt.textlines.PARAGRAPH
            findpropstrict glimt.textlines.formatOf
            pushstring "DejaVu Sans"
            pushstring "device"
            pushbyte 12
            callproperty glimt.textlines.formatOf, 3
            constructprop glimt.text.engine.TextElement, 2
            constructprop glimt.text.engine.TextBlock, 1
            coerce_a
            setlocal1
            pushnull
            coerce_a
            setlocal2
            pushbyte 0
            setlocal3
        next:
            label
            getlocal1
            getlocal2
            pushshort 200
            callproperty createTextLine, 2
            coerce_a
            setlocal 4
            getlocal 4
            pushnull
            ifstricteq done
            getlocal 4
            pushbyte 10
            setproperty x
            getlocal 4
            pushbyte 20
            getlocal3
            pushbyte 18
            multiply
            add
            setproperty y
            getlocal0
            getlocal 4
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "line"
            getlocal 4
            getproperty textBlockBeginIndex
            getlocal 4
            getproperty rawTextLength
            callpropvoid trace, 3
            getlocal 4
            setlocal2
            inclocal_i 3
            jump next
        done:
            findpropstrict glimt.text.engine.TextBlock
            findpropstrict glimt.text.engine.TextElement
            pushstring "Hello CFF world, AVA"
            findpropstrict glimt.textlines.formatOf
            pushstring "Lab Sans"
            pushstring "embeddedCFF"
            pushbyte 24
            callproperty glimt.textlines.formatOf, 3
            constructprop glimt.text.engine.TextElement, 2
            constructprop glimt.text.engine.TextBlock, 1
            pushnull
            pushshort 1000
            callproperty createTextLine, 2
            coerce_a
            setlocal 4
            getlocal 4
            pushbyte 10
            setproperty x
            getlocal 4
            pushshort 150
            setproperty y
            getlocal0
            getlocal 4
            callpropvoid addChild, 1
            findpropstrict trace
            pushstring "lines"
            getlocal0
            getproperty numChildren
            callpropvoid trace, 2
            returnvoid
        }
    }
}
