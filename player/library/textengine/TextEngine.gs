package glimt.text.engine {
    import glimt.display.DisplayObject;
    import glimt.display.DisplayObjectContainer;
    import glimt.events.EventDispatcher;
    import glimt.geom.Rectangle;

    // The strings of the text engine's enumerated properties.
    public final class TextBaseline {
        public static const ROMAN:String = "roman";
        public static const ASCENT:String = "ascent";
        public static const DESCENT:String = "descent";
        public static const IDEOGRAPHIC_TOP:String = "ideographicTop";
        public static const IDEOGRAPHIC_CENTER:String = "ideographicCenter";
        public static const IDEOGRAPHIC_BOTTOM:String = "ideographicBottom";
        public static const USE_DOMINANT_BASELINE:String = "useDominantBaseline";
    }

    public final class TextRotation {
        public static const ROTATE_0:String = "rotate0";
        public static const ROTATE_90:String = "rotate90";
        public static const ROTATE_180:String = "rotate180";
        public static const ROTATE_270:String = "rotate270";
        public static const AUTO:String = "auto";
    }

    public final class TextLineValidity {
        public static const VALID:String = "valid";
        public static const POSSIBLY_INVALID:String = "possiblyInvalid";
        public static const INVALID:String = "invalid";
        public static const STATIC:String = "static";
    }

    public final class TextLineCreationResult {
        public static const SUCCESS:String = "success";
        public static const EMERGENCY:String = "emergency";
        public static const COMPLETE:String = "complete";
        public static const INSUFFICIENT_WIDTH:String = "insufficientWidth";
    }

    public final class LineJustification {
        public static const UNJUSTIFIED:String = "unjustified";
        public static const ALL_BUT_LAST:String = "allButLast";
        public static const ALL_INCLUDING_LAST:String = "allIncludingLast";
        public static const ALL_BUT_MANDATORY_BREAK:String = "allButMandatoryBreak";
    }

    public final class TabAlignment {
        public static const START:String = "start";
        public static const CENTER:String = "center";
        public static const END:String = "end";
        public static const DECIMAL:String = "decimal";
    }

    // How a font is named and found: the settings an ElementFormat refers to. Locked (read
    // only) once a format uses it.
    [native(cls="::player::FontDescriptionClass", instance="::player::FontDescriptionObject")]
    public final class FontDescription {
        public function FontDescription(fontName:String = "_serif", fontWeight:String = "normal",
            fontPosture:String = "normal", fontLookup:String = "device", renderingMode:String = "cff",
            cffHinting:String = "horizontalStem");
        public function get renderingMode():String;
        public function set renderingMode(value:String):void;
        public function get fontLookup():String;
        public function set fontLookup(value:String):void;
        [member("fontName")] public function get fontName():String;
        public function set fontName(value:String):void;
        public function get fontPosture():String;
        public function set fontPosture(value:String):void;
        public function get fontWeight():String;
        public function set fontWeight(value:String):void;
        public function get cffHinting():String;
        public function set cffHinting(value:String):void;
        [member("locked")] public function get locked():Boolean;
        public function set locked(value:Boolean):void;
        public function clone():FontDescription;
        public static function isFontCompatible(fontName:String, fontWeight:String, fontPosture:String):Boolean;
        public static function isDeviceFontCompatible(fontName:String, fontWeight:String, fontPosture:String):Boolean;
    }

    // The typographic settings of a run of text. Locked (read only) once an element uses it.
    [native(cls="::player::ElementFormatClass", instance="::player::ElementFormatObject")]
    public final class ElementFormat {
        public function ElementFormat(fontDescription:FontDescription = null, fontSize:Number = 12.0,
            color:uint = 0, alpha:Number = 1.0, textRotation:String = "auto", dominantBaseline:String = "roman",
            alignmentBaseline:String = "useDominantBaseline", baselineShift:Number = 0.0, kerning:String = "on",
            trackingRight:Number = 0.0, trackingLeft:Number = 0.0, locale:String = "en",
            breakOpportunity:String = "auto", digitCase:String = "default", digitWidth:String = "default",
            ligatureLevel:String = "common", typographicCase:String = "default");
        public function get alignmentBaseline():String;
        public function set alignmentBaseline(value:String):void;
        [member("alpha")] public function get alpha():Number;
        public function set alpha(value:Number):void;
        [member("baselineShift")] public function get baselineShift():Number;
        public function set baselineShift(value:Number):void;
        public function get breakOpportunity():String;
        public function set breakOpportunity(value:String):void;
        [member("color")] public function get color():uint;
        public function set color(value:uint):void;
        public function get dominantBaseline():String;
        public function set dominantBaseline(value:String):void;
        [member("fontDescription")] public function get fontDescription():FontDescription;
        public function set fontDescription(value:FontDescription):void;
        public function get digitCase():String;
        public function set digitCase(value:String):void;
        public function get digitWidth():String;
        public function set digitWidth(value:String):void;
        public function get ligatureLevel():String;
        public function set ligatureLevel(value:String):void;
        [member("fontSize")] public function get fontSize():Number;
        public function set fontSize(value:Number):void;
        public function get kerning():String;
        public function set kerning(value:String):void;
        [member("locale")] public function get locale():String;
        public function set locale(value:String):void;
        public function get textRotation():String;
        public function set textRotation(value:String):void;
        [member("trackingRight")] public function get trackingRight():Number;
        public function set trackingRight(value:Number):void;
        [member("trackingLeft")] public function get trackingLeft():Number;
        public function set trackingLeft(value:Number):void;
        public function get typographicCase():String;
        public function set typographicCase(value:String):void;
        [member("locked")] public function get locked():Boolean;
        public function set locked(value:Boolean):void;
        public function getFontMetrics():FontMetrics;
        public function clone():ElementFormat;
    }

    // The measures of a font at a size, from ElementFormat.getFontMetrics.
    public final class FontMetrics {
        public var emBox:Rectangle;
        public var strikethroughOffset:Number;
        public var strikethroughThickness:Number;
        public var underlineOffset:Number;
        public var underlineThickness:Number;
        public var subscriptOffset:Number;
        public var subscriptScale:Number;
        public var superscriptOffset:Number;
        public var superscriptScale:Number;
        public var lineGap:Number;
        public function FontMetrics(emBox:Rectangle, strikethroughOffset:Number, strikethroughThickness:Number,
            underlineOffset:Number, underlineThickness:Number, subscriptOffset:Number, subscriptScale:Number,
            superscriptOffset:Number, superscriptScale:Number, lineGap:Number = 0.0);
    }

    // A node of a text block's content: a run of text, an inline graphic or a group of them.
    [native(cls="::player::ContentElementClass", instance="::player::ContentElementObject")]
    public class ContentElement {
        public static const GRAPHIC_ELEMENT:uint = 0xFDEF;
        public var userData:*;
        public function ContentElement(elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null,
            textRotation:String = "rotate0");
        [member("textBlock")] public function get textBlock():TextBlock;
        [forward("beginIndex")] public function get textBlockBeginIndex():int;
        [member("elementFormat")] public function get elementFormat():ElementFormat;
        public function set elementFormat(value:ElementFormat):void;
        [member("eventMirror")] public function get eventMirror():EventDispatcher;
        [member("eventMirror")] public function set eventMirror(value:EventDispatcher):void;
        [member("groupElement")] public function get groupElement():GroupElement;
        public function get rawText():String;
        public function get text():String;
        public function get textRotation():String;
        public function set textRotation(value:String):void;
    }

    [native(cls="::player::TextElementClass", instance="::player::TextElementObject")]
    public final class TextElement extends ContentElement {
        public function TextElement(text:String = null, elementFormat:ElementFormat = null,
            eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public function set text(value:String):void;
        public function replaceText(beginIndex:int, endIndex:int, newText:String):void;
    }

    [native(cls="::player::GraphicElementClass", instance="::player::GraphicElementObject")]
    public final class GraphicElement extends ContentElement {
        public function GraphicElement(graphic:DisplayObject = null, elementWidth:Number = 15.0,
            elementHeight:Number = 15.0, elementFormat:ElementFormat = null, eventMirror:EventDispatcher = null,
            textRotation:String = "rotate0");
        [member("graphic")] public function get graphic():DisplayObject;
        public function set graphic(value:DisplayObject):void;
        [member("elementHeight")] public function get elementHeight():Number;
        public function set elementHeight(value:Number):void;
        [member("elementWidth")] public function get elementWidth():Number;
        public function set elementWidth(value:Number):void;
    }

    [native(cls="::player::GroupElementClass", instance="::player::GroupElementObject")]
    public final class GroupElement extends ContentElement {
        public function GroupElement(elements:Vector.<ContentElement> = null, elementFormat:ElementFormat = null,
            eventMirror:EventDispatcher = null, textRotation:String = "rotate0");
        public function get elementCount():int;
        public function getElementAt(index:int):ContentElement;
        public function getElementIndex(element:ContentElement):int;
        public function setElements(value:Vector.<ContentElement>):void;
        public function groupElements(beginIndex:int, endIndex:int):GroupElement;
        public function ungroupElements(groupIndex:int):void;
        public function mergeTextElements(beginIndex:int, endIndex:int):TextElement;
        public function splitTextElement(elementIndex:int, splitIndex:int):TextElement;
        public function replaceElements(beginIndex:int, endIndex:int,
            newElements:Vector.<ContentElement>):Vector.<ContentElement>;
        public function getElementAtCharIndex(charIndex:int):ContentElement;
    }

    // How the lines of a block are justified.
    [native(cls="::player::TextJustifierClass", instance="::player::TextJustifierObject")]
    public class TextJustifier {
        public function TextJustifier(locale:String, lineJustification:String);
        [member("locale")] public function get locale():String;
        public function get lineJustification():String;
        public function set lineJustification(value:String):void;
        public function clone():TextJustifier;
        public static function getJustifierForLocale(locale:String):TextJustifier;
    }

    [native(cls="::player::SpaceJustifierClass", instance="::player::SpaceJustifierObject")]
    public final class SpaceJustifier extends TextJustifier {
        public function SpaceJustifier(locale:String = "en", lineJustification:String = "unjustified",
            letterSpacing:Boolean = false);
        [member("letterSpacing")] public function get letterSpacing():Boolean;
        [member("letterSpacing")] public function set letterSpacing(value:Boolean):void;
        [member("minimumSpacing")] public function get minimumSpacing():Number;
        public function set minimumSpacing(value:Number):void;
        [member("optimumSpacing")] public function get optimumSpacing():Number;
        public function set optimumSpacing(value:Number):void;
        [member("maximumSpacing")] public function get maximumSpacing():Number;
        public function set maximumSpacing(value:Number):void;
    }

    [native(cls="::player::EastAsianJustifierClass", instance="::player::EastAsianJustifierObject")]
    public final class EastAsianJustifier extends TextJustifier {
        public function EastAsianJustifier(locale:String = "ja", lineJustification:String = "allButLast",
            justificationStyle:String = "pushInKinsoku");
        public function get justificationStyle():String;
        public function set justificationStyle(value:String):void;
        [member("composeTrailingIdeographicSpaces")] public function get composeTrailingIdeographicSpaces():Boolean;
        [member("composeTrailingIdeographicSpaces")] public function set composeTrailingIdeographicSpaces(value:Boolean):void;
    }

    [native(cls="::player::TabStopClass", instance="::player::TabStopObject")]
    public final class TabStop {
        public function TabStop(alignment:String = "start", position:Number = 0.0, decimalAlignmentToken:String = "");
        public function get alignment():String;
        public function set alignment(value:String):void;
        [member("position")] public function get position():Number;
        public function set position(value:Number):void;
        [member("decimalAlignmentToken")] public function get decimalAlignmentToken():String;
        public function set decimalAlignmentToken(value:String):void;
    }

    // One paragraph: its content, its settings and the chain of lines made from it.
    [native(cls="::player::TextBlockClass", instance="::player::TextBlockObject")]
    public final class TextBlock {
        public var userData:*;
        public function TextBlock(content:ContentElement = null, tabStops:Vector.<TabStop> = null,
            textJustifier:TextJustifier = null, lineRotation:String = "rotate0", baselineZero:String = "roman",
            bidiLevel:int = 0, applyNonLinearFontScaling:Boolean = true, baselineFontDescription:FontDescription = null,
            baselineFontSize:Number = 12.0);
        [member("applyNonLinearFontScaling")] public function get applyNonLinearFontScaling():Boolean;
        [member("applyNonLinearFontScaling")] public function set applyNonLinearFontScaling(value:Boolean):void;
        [member("baselineFontDescription")] public function get baselineFontDescription():FontDescription;
        [member("baselineFontDescription")] public function set baselineFontDescription(value:FontDescription):void;
        [member("baselineFontSize")] public function get baselineFontSize():Number;
        public function set baselineFontSize(value:Number):void;
        public function get baselineZero():String;
        public function set baselineZero(value:String):void;
        [member("content")] public function get content():ContentElement;
        public function set content(value:ContentElement):void;
        [member("bidiLevel")] public function get bidiLevel():int;
        public function set bidiLevel(value:int):void;
        [forward("firstInvalid")] public function get firstInvalidLine():TextLine;
        [member("firstLine")] public function get firstLine():TextLine;
        [member("lastLine")] public function get lastLine():TextLine;
        public function get textJustifier():TextJustifier;
        public function set textJustifier(value:TextJustifier):void;
        [member("textLineCreationResult")] public function get textLineCreationResult():String;
        public function get lineRotation():String;
        public function set lineRotation(value:String):void;
        public function get tabStops():Vector.<TabStop>;
        public function set tabStops(value:Vector.<TabStop>):void;
        public function findNextAtomBoundary(afterCharIndex:int):int;
        public function findPreviousAtomBoundary(beforeCharIndex:int):int;
        public function findNextWordBoundary(afterCharIndex:int):int;
        public function findPreviousWordBoundary(beforeCharIndex:int):int;
        public function getTextLineAtCharIndex(charIndex:int):TextLine;
        public function createTextLine(previousLine:TextLine = null, width:Number = 1000000,
            lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine;
        public function recreateTextLine(textLine:TextLine, previousLine:TextLine = null, width:Number = 1000000,
            lineOffset:Number = 0.0, fitSomething:Boolean = false):TextLine;
        public function releaseLineCreationData():void;
        public function releaseLines(firstLine:TextLine, lastLine:TextLine):void;
        public function dump():String;
    }

    // One laid-out line of a text block; only its block makes it.
    [native(cls="::player::TextLineClass", instance="::player::TextLineObject")]
    public final class TextLine extends DisplayObjectContainer {
        public static const MAX_LINE_WIDTH:int = 1000000;
        public var userData:*;
        public function TextLine();
        [member("textBlock")] public function get textBlock():TextBlock;
        [member("nextLine")] public function get nextLine():TextLine;
        [member("previousLine")] public function get previousLine():TextLine;
        public function get validity():String;
        public function set validity(value:String):void;
        [member("textBlockBeginIndex")] public function get textBlockBeginIndex():int;
        [member("rawTextLength")] public function get rawTextLength():int;
        [member("specifiedWidth")] public function get specifiedWidth():Number;
        [member("unjustifiedTextWidth")] public function get unjustifiedTextWidth():Number;
        [member("textWidth")] public function get textWidth():Number;
        public function get textHeight():Number;
        public function get ascent():Number;
        public function get descent():Number;
        public function get totalAscent():Number;
        public function get totalDescent():Number;
        public function get totalHeight():Number;
        [member("atomCount")] public function get atomCount():int;
        public function get hasGraphicElement():Boolean;
        [member("hasTabs")] public function get hasTabs():Boolean;
        [member("mirrorRegions")] public function get mirrorRegions():Vector.<TextLineMirrorRegion>;
        public function getMirrorRegion(mirror:EventDispatcher):TextLineMirrorRegion;
        [answer] public function flushAtomData():void;
        public function getAtomIndexAtPoint(stageX:Number, stageY:Number):int;
        public function getAtomIndexAtCharIndex(charIndex:int):int;
        public function getAtomBounds(atomIndex:int):Rectangle;
        public function getAtomBidiLevel(atomIndex:int):int;
        public function getAtomTextRotation(atomIndex:int):String;
        public function getAtomTextBlockBeginIndex(atomIndex:int):int;
        public function getAtomTextBlockEndIndex(atomIndex:int):int;
        public function getAtomCenter(atomIndex:int):Number;
        public function getAtomWordBoundaryOnLeft(atomIndex:int):Boolean;
        public function getAtomGraphic(atomIndex:int):DisplayObject;
        public function getBaselinePosition(baseline:String):Number;
        public function dump():String;
        // A line takes no part in the tab order and draws no focus rectangle: these refuse.
        override public function set focusRect(value:Object):void;
        override public function set tabChildren(value:Boolean):void;
        override public function set tabEnabled(value:Boolean):void;
        override public function set tabIndex(value:int):void;
    }

    // The part of a line that one mirrored element covers.
    [native(cls="::player::TextLineMirrorRegionClass", instance="::player::TextLineMirrorRegionObject")]
    public final class TextLineMirrorRegion {
        [member("textLine")] public function get textLine():TextLine;
        [member("nextRegion")] public function get nextRegion():TextLineMirrorRegion;
        [member("previousRegion")] public function get previousRegion():TextLineMirrorRegion;
        [member("mirror")] public function get mirror():EventDispatcher;
        public function get element():ContentElement;
        [member("bounds")] public function get bounds():Rectangle;
    }
}
