// The program of the fonts movie: classes bound to its font characters (and one bound to a
// shape, one to nothing), and functions that trace what Font answers for them.
package glimt.fonts {
    import glimt.text.Font;
    import glimt.display.Shape;

    // The error number a function throws when called, or "none".
    public function errorOf(f:*):* asm {
        .catch start, end, caught
    start:
        getlocal1
        pushnull
        call 0
        pop
    end:
        pushstring "none"
        returnvalue
    caught:
        getproperty errorID
        returnvalue
    }

    // One font as "name style type".
    public function line(font:*, index:*, list:*):* asm {
        getlocal1
        getproperty fontName
        pushstring " "
        add
        getlocal1
        getproperty fontStyle
        add
        pushstring " "
        add
        getlocal1
        getproperty fontType
        add
        returnvalue
    }

    // The fonts enumerateFonts lists, joined by ";".
    public function listFonts(device:*):* asm {
        findpropstrict trace
        getlex glimt.text.Font
        getlocal1
        callproperty enumerateFonts, 1
        getlex glimt.fonts.line
        callproperty map, 1
        pushstring ";"
        callproperty join, 1
        callpropvoid trace, 1
        returnvoid
    }

    public function listEmbedded():* asm {
        findpropstrict glimt.fonts.listFonts
        pushfalse
        callpropvoid glimt.fonts.listFonts, 1
        returnvoid
    }

    public function listAll():* asm {
        findpropstrict glimt.fonts.listFonts
        pushtrue
        callpropvoid glimt.fonts.listFonts, 1
        returnvoid
    }

    // A font's name, style, type and whether it has glyphs for the text.
    public function facts(font:*, text:*):* asm {
        findpropstrict trace
        getlocal1
        getproperty fontName
        getlocal1
        getproperty fontStyle
        getlocal1
        getproperty fontType
        getlocal1
        getlocal2
        callproperty hasGlyphs, 1
        callpropvoid trace, 4
        returnvoid
    }

    public function factsOf(cls:*, text:*):* asm {
        findpropstrict glimt.fonts.facts
        getlocal1
        construct 0
        getlocal2
        callpropvoid glimt.fonts.facts, 2
        returnvoid
    }

    // The fonts bound to classes, each with a text it has glyphs for and one it has not.
    public function describeClasses():* asm {
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Alpha
        pushstring "ABBA"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Alpha
        pushstring "ABC"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Alpha
        pushstring ""
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Alpha
        pushstring "Ł"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Beta
        pushstring "a中a"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Beta
        pushstring "ab"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Gamma
        pushstring "C"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Eta
        pushstring "EĬ"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Eta
        pushstring "F"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Unbound
        pushstring "A"
        callpropvoid glimt.fonts.factsOf, 2
        returnvoid
    }

    // Compact fonts, one with a font file and one without, each with texts it has glyphs for
    // and ones it has not.
    public function describeCompact():* asm {
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Zeta
        pushstring "Hello world"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Zeta
        pushstring "Hellz"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Zeta
        pushstring ""
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Zeta
        pushstring "o中"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Theta
        pushstring "A"
        callpropvoid glimt.fonts.factsOf, 2
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Theta
        pushstring ""
        callpropvoid glimt.fonts.factsOf, 2
        returnvoid
    }

    // The fonts the movie lists answer through the movie's table by their key.
    public function describeListed():* asm {
        getlex glimt.text.Font
        pushfalse
        callproperty enumerateFonts, 1
        setlocal1
        findpropstrict glimt.fonts.facts
        getlocal1
        callproperty shift, 0
        pushstring "BA"
        callpropvoid glimt.fonts.facts, 2
        findpropstrict glimt.fonts.facts
        getlocal1
        callproperty pop, 0
        pushstring "Hello"
        callpropvoid glimt.fonts.facts, 2
        findpropstrict glimt.fonts.facts
        getlocal1
        callproperty pop, 0
        pushstring "D"
        callpropvoid glimt.fonts.facts, 2
        returnvoid
    }

    public function alphaFacts():* asm {
        findpropstrict glimt.fonts.factsOf
        getlex glimt.fonts.Alpha
        pushstring "A"
        callpropvoid glimt.fonts.factsOf, 2
        returnvoid
    }

    // What TextField and FontDescription answer to isFontCompatible for the movie's fonts.
    public function compatibility():* asm {
        findpropstrict trace
        getlex glimt.text.TextField
        pushstring "Alpha"
        pushstring "regular"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "Alpha"
        pushnull
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "Alpha"
        pushstring "bold"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "beta"
        pushstring "boldItalic"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "beta"
        pushstring "italic"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "Delta"
        pushstring "anything"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "Embedded Sans"
        pushstring "regular"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring ""
        pushnull
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushnull
        pushstring "bold"
        callproperty isFontCompatible, 2
        getlex glimt.text.TextField
        pushstring "Nobody"
        pushstring "regular"
        callproperty isFontCompatible, 2
        callpropvoid trace, 10
        findpropstrict trace
        getlex glimt.text.engine.FontDescription
        pushstring "Embedded Sans"
        pushstring "normal"
        pushstring "normal"
        callproperty isFontCompatible, 3
        getlex glimt.text.engine.FontDescription
        pushstring "Embedded Sans"
        pushstring "bold"
        pushstring "normal"
        callproperty isFontCompatible, 3
        getlex glimt.text.engine.FontDescription
        pushstring "Hollow"
        pushstring "bold"
        pushstring "normal"
        callproperty isFontCompatible, 3
        getlex glimt.text.engine.FontDescription
        pushstring "Alpha"
        pushstring "normal"
        pushstring "normal"
        callproperty isFontCompatible, 3
        getlex glimt.text.engine.FontDescription
        pushstring ""
        pushstring "heavy"
        pushnull
        callproperty isFontCompatible, 3
        callpropvoid trace, 5
        returnvoid
    }

    public function registerAlpha():* asm {
        getlex glimt.text.Font
        getlex glimt.fonts.Alpha
        callpropvoid registerFont, 1
        returnvoid
    }

    public function registerNull():* asm {
        getlex glimt.text.Font
        pushnull
        callpropvoid registerFont, 1
        returnvoid
    }

    public function registerShape():* asm {
        getlex glimt.text.Font
        getlex glimt.fonts.Square
        callpropvoid registerFont, 1
        returnvoid
    }

    public function registerUnbound():* asm {
        getlex glimt.text.Font
        getlex glimt.fonts.Unbound
        callpropvoid registerFont, 1
        returnvoid
    }

    public function registerPlain():* asm {
        getlex glimt.text.Font
        getlex glimt.fonts.Plain
        callpropvoid registerFont, 1
        returnvoid
    }

    public function glyphsOfNull():* asm {
        getlex glimt.fonts.Alpha
        construct 0
        pushnull
        callpropvoid hasGlyphs, 1
        returnvoid
    }

    public function checkErrors():* asm {
        findpropstrict trace
        pushstring "errors"
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.registerNull
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.registerShape
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.registerUnbound
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.registerPlain
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.glyphsOfNull
        callproperty glimt.fonts.errorOf, 1
        callpropvoid trace, 6
        returnvoid
    }

    // TextRenderer's settings as "antiAliasType maxLevel displayMode".
    public function rendererFacts():* asm {
        findpropstrict trace
        getlex glimt.text.TextRenderer
        getproperty antiAliasType
        getlex glimt.text.TextRenderer
        getproperty maxLevel
        getlex glimt.text.TextRenderer
        getproperty displayMode
        callpropvoid trace, 3
        returnvoid
    }

    // Each setting in turn, traced after each change.
    public function changeRenderer():* asm {
        findpropstrict glimt.fonts.rendererFacts
        callpropvoid glimt.fonts.rendererFacts, 0
        getlex glimt.text.TextRenderer
        pushstring "advanced"
        setproperty antiAliasType
        getlex glimt.text.TextRenderer
        pushbyte 5
        setproperty maxLevel
        getlex glimt.text.TextRenderer
        pushstring "lcd"
        setproperty displayMode
        findpropstrict glimt.fonts.rendererFacts
        callpropvoid glimt.fonts.rendererFacts, 0
        getlex glimt.text.TextRenderer
        pushstring "on"
        setproperty antiAliasType
        getlex glimt.text.TextRenderer
        pushbyte 7
        setproperty maxLevel
        getlex glimt.text.TextRenderer
        pushnull
        setproperty displayMode
        findpropstrict glimt.fonts.rendererFacts
        callpropvoid glimt.fonts.rendererFacts, 0
        getlex glimt.text.TextRenderer
        pushstring "default"
        setproperty antiAliasType
        getlex glimt.text.TextRenderer
        pushbyte 3
        setproperty maxLevel
        findpropstrict glimt.fonts.rendererFacts
        callpropvoid glimt.fonts.rendererFacts, 0
        returnvoid
    }

    public function maxLevelSeven():* asm {
        getlex glimt.text.TextRenderer
        pushbyte 7
        setproperty maxLevel
        returnvoid
    }

    public function csm(size:*, inside:*, outside:*):* asm {
        findpropstrict glimt.text.CSMSettings
        getlocal1
        getlocal2
        getlocal3
        constructprop glimt.text.CSMSettings, 3
        returnvalue
    }

    // Two light records for bold Alpha, none for regular Alpha; a null table stores nothing.
    public function setTables():* asm {
        getlex glimt.text.TextRenderer
        pushstring "Alpha"
        pushstring "bold"
        pushstring "light"
        findpropstrict glimt.fonts.csm
        pushbyte 12
        pushdouble 0.5
        pushdouble -0.5
        callproperty glimt.fonts.csm, 3
        findpropstrict glimt.fonts.csm
        pushbyte 24
        pushbyte 1
        pushbyte -1
        callproperty glimt.fonts.csm, 3
        newarray 2
        callpropvoid setAdvancedAntiAliasingTable, 4
        getlex glimt.text.TextRenderer
        pushstring "Alpha"
        pushstring "regular"
        pushstring "dark"
        newarray 0
        callpropvoid setAdvancedAntiAliasingTable, 4
        getlex glimt.text.TextRenderer
        pushstring "Beta"
        pushstring "regular"
        pushstring "dark"
        pushnull
        callpropvoid setAdvancedAntiAliasingTable, 4
        returnvoid
    }

    public function tableWithPlainObject():* asm {
        getlex glimt.text.TextRenderer
        pushstring "Alpha"
        pushstring "bold"
        pushstring "dark"
        findpropstrict glimt.fonts.csm
        pushbyte 8
        pushbyte 0
        pushbyte 0
        callproperty glimt.fonts.csm, 3
        newobject 0
        newarray 2
        callpropvoid setAdvancedAntiAliasingTable, 4
        returnvoid
    }

    public function nullAntiAlias():* asm {
        getlex glimt.text.TextRenderer
        pushnull
        setproperty antiAliasType
        returnvoid
    }

    public function tableNullName():* asm {
        getlex glimt.text.TextRenderer
        pushnull
        pushstring "bold"
        pushstring "dark"
        pushnull
        callpropvoid setAdvancedAntiAliasingTable, 4
        returnvoid
    }

    public function tableNullStyle():* asm {
        getlex glimt.text.TextRenderer
        pushstring "Alpha"
        pushnull
        pushnull
        pushnull
        callpropvoid setAdvancedAntiAliasingTable, 4
        returnvoid
    }

    public function tableNullColor():* asm {
        getlex glimt.text.TextRenderer
        pushstring "Alpha"
        pushstring "bold"
        pushnull
        pushnull
        callpropvoid setAdvancedAntiAliasingTable, 4
        returnvoid
    }

    public function checkRendererErrors():* asm {
        findpropstrict trace
        pushstring "errors"
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.nullAntiAlias
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.tableNullName
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.tableNullStyle
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.tableNullColor
        callproperty glimt.fonts.errorOf, 1
        findpropstrict glimt.fonts.errorOf
        getlex glimt.fonts.tableWithPlainObject
        callproperty glimt.fonts.errorOf, 1
        callpropvoid trace, 6
        returnvoid
    }

    public class Alpha extends Font {
        public function Alpha() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Beta extends Font {
        public function Beta() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Gamma extends Font {
        public function Gamma() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Eta extends Font {
        public function Eta() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Zeta extends Font {
        public function Zeta() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Theta extends Font {
        public function Theta() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Unbound extends Font {
        public function Unbound() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Plain {
        public function Plain() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }

    public class Square extends Shape {
        public function Square() asm {
            getlocal0
            constructsuper 0
            returnvoid
        }
    }
}
