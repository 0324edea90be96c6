// The program of the text-engine movie: functions that lay lines out in the movie's embedded
// fonts and in device fonts, and trace the lines' dumps and the fonts' metrics.
package glimt.textengine {
    // The name the movie gives its compact font.
    public const FONT:String = "Lab & <\"CFF\"> 'Sans'";

    public function describe(name:*, weight:*, lookup:*):* asm {
        findpropstrict glimt.text.engine.FontDescription
        getlocal1
        getlocal2
        pushstring "normal"
        getlocal3
        constructprop glimt.text.engine.FontDescription, 4
        returnvalue
    }

    // The one line a text in the description's font at the size makes.
    public function lineOf(description:*, text:*, size:*):* asm {
        findpropstrict glimt.text.engine.TextBlock
        findpropstrict glimt.text.engine.TextElement
        getlocal2
        findpropstrict glimt.text.engine.ElementFormat
        getlocal1
        getlocal3
        constructprop glimt.text.engine.ElementFormat, 2
        constructprop glimt.text.engine.TextElement, 2
        constructprop glimt.text.engine.TextBlock, 1
        pushnull
        pushdouble 1000
        callproperty createTextLine, 2
        returnvalue
    }

    public function traceDump(name:*, weight:*, lookup:*, text:*):* asm {
        findpropstrict trace
        findpropstrict glimt.textengine.lineOf
        findpropstrict glimt.textengine.describe
        getlocal1
        getlocal2
        getlocal3
        callproperty glimt.textengine.describe, 3
        getlocal 4
        pushdouble 24
        callproperty glimt.textengine.lineOf, 3
        callproperty dump, 0
        callpropvoid trace, 1
        returnvoid
    }

    // Lines in the movie's fonts: by its name, by a list whose first entry names nothing, in a
    // style only found by falling back, by the font file's own family name (which the movie
    // does not use), and by the movie's name looked up among the device's fonts.
    public function embeddedLines():* asm {
        findpropstrict glimt.textengine.traceDump
        getlex glimt.textengine.FONT
        pushstring "normal"
        pushstring "embeddedCFF"
        pushstring "Hello CFF world, AVA"
        callpropvoid glimt.textengine.traceDump, 4
        findpropstrict glimt.textengine.traceDump
        pushstring " No Such Font , "
        getlex glimt.textengine.FONT
        add
        pushstring "normal"
        pushstring "embeddedCFF"
        pushstring "Hello"
        callpropvoid glimt.textengine.traceDump, 4
        findpropstrict glimt.textengine.traceDump
        pushstring "Lab Italic"
        pushstring "bold"
        pushstring "embeddedCFF"
        pushstring "Hello"
        callpropvoid glimt.textengine.traceDump, 4
        findpropstrict glimt.textengine.traceDump
        pushstring "Lab CFF Sans"
        pushstring "normal"
        pushstring "embeddedCFF"
        pushstring "Hello"
        callpropvoid glimt.textengine.traceDump, 4
        findpropstrict glimt.textengine.traceDump
        getlex glimt.textengine.FONT
        pushstring "normal"
        pushstring "device"
        pushstring "Hello"
        callpropvoid glimt.textengine.traceDump, 4
        returnvoid
    }

    // The metrics of a font at 20 pixels: underline, strikethrough and line gap, then the em box.
    public function traceMetrics(name:*, lookup:*):* asm {
        findpropstrict glimt.text.engine.ElementFormat
        findpropstrict glimt.textengine.describe
        getlocal1
        pushstring "normal"
        getlocal2
        callproperty glimt.textengine.describe, 3
        pushbyte 20
        constructprop glimt.text.engine.ElementFormat, 2
        callproperty getFontMetrics, 0
        coerce_a
        setlocal3
        findpropstrict trace
        getlocal3
        getproperty underlineOffset
        getlocal3
        getproperty underlineThickness
        getlocal3
        getproperty strikethroughOffset
        getlocal3
        getproperty strikethroughThickness
        getlocal3
        getproperty lineGap
        getlocal3
        getproperty emBox
        getproperty width
        callpropvoid trace, 6
        returnvoid
    }

    // The movie's font, the machine's DejaVu Sans it was made from, and a name nothing has.
    public function embeddedMetrics():* asm {
        findpropstrict glimt.textengine.traceMetrics
        getlex glimt.textengine.FONT
        pushstring "embeddedCFF"
        callpropvoid glimt.textengine.traceMetrics, 2
        findpropstrict glimt.textengine.traceMetrics
        pushstring "DejaVu Sans"
        pushstring "device"
        callpropvoid glimt.textengine.traceMetrics, 2
        findpropstrict glimt.textengine.traceMetrics
        pushstring "No Such Font"
        pushstring "embeddedCFF"
        callpropvoid glimt.textengine.traceMetrics, 2
        returnvoid
    }

    // A line with an inline graphic between two words, dumped while the graphic's holder is
    // the line's child and again after a script took it away.
    public function graphicDumps():* asm {
        findpropstrict glimt.text.engine.ElementFormat
        findpropstrict glimt.textengine.describe
        pushstring "DejaVu Sans"
        pushstring "normal"
        pushstring "device"
        callproperty glimt.textengine.describe, 3
        pushbyte 12
        constructprop glimt.text.engine.ElementFormat, 2
        coerce_a
        setlocal1
        findpropstrict glimt.text.engine.TextBlock
        findpropstrict glimt.text.engine.GroupElement
        getlex package("__GS3__.vec")::Vector
        getlex glimt.text.engine.ContentElement
        applytype 1
        construct 0
        coerce_a
        setlocal2
        getlocal2
        findpropstrict glimt.text.engine.TextElement
        pushstring "ab "
        getlocal1
        constructprop glimt.text.engine.TextElement, 2
        callpropvoid push, 1
        getlocal2
        findpropstrict glimt.text.engine.GraphicElement
        findpropstrict glimt.display.Sprite
        constructprop glimt.display.Sprite, 0
        pushbyte 10
        pushbyte 8
        getlocal1
        constructprop glimt.text.engine.GraphicElement, 4
        callpropvoid push, 1
        getlocal2
        findpropstrict glimt.text.engine.TextElement
        pushstring " cd"
        getlocal1
        constructprop glimt.text.engine.TextElement, 2
        callpropvoid push, 1
        getlocal2
        getlocal1
        constructprop glimt.text.engine.GroupElement, 2
        constructprop glimt.text.engine.TextBlock, 1
        pushnull
        pushdouble 1000
        callproperty createTextLine, 2
        coerce_a
        setlocal3
        findpropstrict trace
        getlocal3
        callproperty dump, 0
        callpropvoid trace, 1
        getlocal3
        pushbyte 0
        callpropvoid removeChildAt, 1
        findpropstrict trace
        getlocal3
        callproperty dump, 0
        callpropvoid trace, 1
        returnvoid
    }
}
