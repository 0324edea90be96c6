// The names classic text fields take (their natives compare string arguments with these) and
// the plain records their queries and the input method hand back.

package glimt.text {
    // How a text field sizes itself to its text, and on which side it keeps its place.
    public final class TextFieldAutoSize {
        public static const NONE:String = "none";
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
    }

    // Whether a text field takes typed input.
    public final class TextFieldType {
        public static const INPUT:String = "input";
        public static const DYNAMIC:String = "dynamic";
    }

    // How a paragraph's lines are aligned.
    public final class TextFormatAlign {
        public static const LEFT:String = "left";
        public static const CENTER:String = "center";
        public static const RIGHT:String = "right";
        public static const JUSTIFY:String = "justify";
        public static const START:String = "start";
        public static const END:String = "end";
    }

    // Whether text flows on in its line or starts a block of its own.
    public final class TextFormatDisplay {
        public static const INLINE:String = "inline";
        public static const BLOCK:String = "block";
    }

    // Whether a press on a field selects text or acts as usual.
    public final class TextInteractionMode {
        public static const NORMAL:String = "normal";
        public static const SELECTION:String = "selection";
    }

    // How glyph edges are smoothed.
    public final class AntiAliasType {
        public static const NORMAL:String = "normal";
        public static const ADVANCED:String = "advanced";
    }

    // How glyphs are fitted to the pixel grid.
    public final class GridFitType {
        public static const NONE:String = "none";
        public static const PIXEL:String = "pixel";
        public static const SUBPIXEL:String = "subpixel";
    }

    // Whether text is dark on light or light on dark, for the anti-aliasing tables.
    public final class TextColorType {
        public static const DARK_COLOR:String = "dark";
        public static const LIGHT_COLOR:String = "light";
    }

    // The kind of screen the advanced anti-aliasing is tuned for.
    public final class TextDisplayMode {
        public static const LCD:String = "lcd";
        public static const CRT:String = "crt";
        public static const DEFAULT:String = "default";
    }

    // The styles of a font.
    public final class FontStyle {
        public static const REGULAR:String = "regular";
        public static const BOLD:String = "bold";
        public static const ITALIC:String = "italic";
        public static const BOLD_ITALIC:String = "boldItalic";
    }

    // Where a font comes from: the movie's own outlines, its compact font files, or the device.
    public final class FontType {
        public static const EMBEDDED:String = "embedded";
        public static const EMBEDDED_CFF:String = "embeddedCFF";
        public static const DEVICE:String = "device";
    }

    // One line of a field: where it starts and how wide it is, its height, ascent, descent and
    // leading, in pixels.
    public class TextLineMetrics {
        public var x:Number;
        public var width:Number;
        public var height:Number;
        public var ascent:Number;
        public var descent:Number;
        public var leading:Number;
        public function TextLineMetrics(x:Number, width:Number, height:Number, ascent:Number, descent:Number,
            leading:Number);
    }

    // The room a text takes in a field: its own size, the field's size around it, and its
    // ascent and descent.
    public class TextExtent {
        public var width:Number;
        public var height:Number;
        public var textFieldWidth:Number;
        public var textFieldHeight:Number;
        public var ascent:Number;
        public var descent:Number;
        public function TextExtent(width:Number, height:Number, textFieldWidth:Number, textFieldHeight:Number,
            ascent:Number, descent:Number);
    }

    // A run of characters, from beginIndex up to endIndex, in one format.
    public class TextRun {
        public var beginIndex:int;
        public var endIndex:int;
        public var textFormat:TextFormat;
        public function TextRun(beginIndex:int, endIndex:int, textFormat:TextFormat);
    }
}

package glimt.text.ime {
    import glimt.geom.Rectangle;

    // What a component that edits text of its own (no TextField) gives the player to take an
    // input method's composition: its "imeStartComposition" listener sets the event's imeClient
    // to one. The player calls updateComposition while the user composes (the attribute ranges
    // are null when the input method sends none), places the candidates by getTextBounds (stage
    // pixels) and ends with confirmComposition, followed by "textInput" on the component.
    public interface IIMEClient {
        function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,
            compositionStartIndex:int, compositionEndIndex:int):void;
        function confirmComposition(text:String = null, preserveSelection:Boolean = false):void;
        function getTextBounds(startIndex:int, endIndex:int):Rectangle;
        function get compositionStartIndex():int;
        function get compositionEndIndex():int;
        function get verticalTextLayout():Boolean;
        function get selectionAnchorIndex():int;
        function get selectionActiveIndex():int;
        function selectRange(anchorIndex:int, activeIndex:int):void;
        function getTextInRange(startIndex:int = -1, endIndex:int = -1):String;
    }

    // A stretch of an input method's composition, from relativeStart up to relativeEnd: whether
    // it is the part being worked on and whether it has been converted.
    public final class CompositionAttributeRange {
        public var relativeStart:int;
        public var relativeEnd:int;
        public var selected:Boolean;
        public var converted:Boolean;
        public function CompositionAttributeRange(relativeStart:int, relativeEnd:int, selected:Boolean,
            converted:Boolean);
    }
}
