package glimt.globalization {
    // The strings lastOperationStatus takes: what the last operation of a globalization
    // object came to.
    public final class LastOperationStatus {
        public static const NO_ERROR:String = "noError";
        public static const USING_FALLBACK_WARNING:String = "usingFallbackWarning";
        public static const USING_DEFAULT_WARNING:String = "usingDefaultWarning";
        public static const PARSE_ERROR:String = "parseError";
        public static const UNSUPPORTED_ERROR:String = "unsupportedError";
        public static const ERROR_CODE_UNKNOWN:String = "errorCodeUnknown";
        public static const PATTERN_SYNTAX_ERROR:String = "patternSyntaxError";
        public static const MEMORY_ALLOCATION_ERROR:String = "memoryAllocationError";
        public static const ILLEGAL_ARGUMENT_ERROR:String = "illegalArgumentError";
        public static const BUFFER_OVERFLOW_ERROR:String = "bufferOverflowError";
        public static const INVALID_ATTR_VALUE:String = "invalidAttrValue";
        public static const NUMBER_OVERFLOW_ERROR:String = "numberOverflowError";
        public static const INVALID_CHAR_FOUND:String = "invalidCharFound";
        public static const TRUNCATED_CHAR_FOUND:String = "truncatedCharFound";
        public static const INDEX_OUT_OF_BOUNDS_ERROR:String = "indexOutOfBoundsError";
        public static const PLATFORM_API_FAILED:String = "platformAPIFailed";
        public static const UNEXPECTED_TOKEN:String = "unexpectedToken";
    }

    // The parts of a locale name as written, with the likely script and region where the
    // name leaves them out; never resolved to a locale the device offers.
    [native(cls="::player::LocaleIDClass", instance="::player::LocaleIDObject")]
    public final class LocaleID {
        public static const DEFAULT:String = "i-default";
        public function LocaleID(name:String);
        public function getLanguage():String;
        public function getRegion():String;
        public function getScript():String;
        public function getVariant():String;
        public function get name():String;
        public function getKeysAndValues():Object;
        public function isRightToLeft():Boolean;
        public function get lastOperationStatus():String;
        public static function determinePreferredLocales(want:Vector.<String>, have:Vector.<String>,
            keyword:String = "userinterface"):Vector.<String>;
    }

    // Upper and lower case by the rules of a locale.
    [native(cls="::player::StringToolsClass", instance="::player::StringToolsObject")]
    public final class StringTools {
        public function StringTools(requestedLocaleIDName:String);
        public function toLowerCase(s:String):String;
        public function toUpperCase(s:String):String;
        public function get lastOperationStatus():String;
        public function get requestedLocaleIDName():String;
        public function get actualLocaleIDName():String;
        public static function getAvailableLocaleIDNames():Vector.<String>;
    }

    public final class CollatorMode {
        public static const SORTING:String = "sorting";
        public static const MATCHING:String = "matching";
    }

    // Compares strings by the rules of a locale, for sorting or for matching.
    [native(cls="::player::CollatorClass", instance="::player::CollatorObject")]
    public class Collator {
        public function Collator(requestedLocaleIDName:String, initialMode:String = "sorting");
        public function get ignoreCase():Boolean;
        public function set ignoreCase(value:Boolean):void;
        public function get ignoreDiacritics():Boolean;
        public function set ignoreDiacritics(value:Boolean):void;
        public function get ignoreKanaType():Boolean;
        public function set ignoreKanaType(value:Boolean):void;
        public function get ignoreSymbols():Boolean;
        public function set ignoreSymbols(value:Boolean):void;
        public function get ignoreCharacterWidth():Boolean;
        public function set ignoreCharacterWidth(value:Boolean):void;
        public function get numericComparison():Boolean;
        public function set numericComparison(value:Boolean):void;
        public function compare(string1:String, string2:String):int;
        public function equals(string1:String, string2:String):Boolean;
        public function get lastOperationStatus():String;
        public function get requestedLocaleIDName():String;
        public function get actualLocaleIDName():String;
        public static function getAvailableLocaleIDNames():Vector.<String>;
    }

    // A number read back from text, and where its text began and ended.
    [native(cls="::player::NumberParseResultClass", instance="::player::NumberParseResultObject")]
    public final class NumberParseResult {
        public function NumberParseResult(value:Number = NaN, startIndex:int = 2147483647, endIndex:int = 2147483647);
        [member("value")] public function get value():Number;
        [member("startIndex")] public function get startIndex():int;
        [member("endIndex")] public function get endIndex():int;
    }

    // A currency amount read back from text, and the currency text found around it.
    [native(cls="::player::CurrencyParseResultClass", instance="::player::CurrencyParseResultObject")]
    public final class CurrencyParseResult {
        public function CurrencyParseResult(value:Number = NaN, symbol:String = "");
        [member("value")] public function get value():Number;
        [member("currencyString")] public function get currencyString():String;
    }

    // Numbers as text for a locale, and back.
    [native(cls="::player::NumberFormatterClass", instance="::player::NumberFormatterObject")]
    public final class NumberFormatter {
        public function NumberFormatter(requestedLocaleIDName:String);
        public function get fractionalDigits():int;
        public function set fractionalDigits(value:int):void;
        public function get useGrouping():Boolean;
        public function set useGrouping(value:Boolean):void;
        public function get groupingPattern():String;
        public function set groupingPattern(value:String):void;
        public function get digitsType():uint;
        public function set digitsType(value:uint):void;
        public function get decimalSeparator():String;
        public function set decimalSeparator(value:String):void;
        public function get groupingSeparator():String;
        public function set groupingSeparator(value:String):void;
        public function get negativeSymbol():String;
        public function set negativeSymbol(value:String):void;
        public function get leadingZero():Boolean;
        public function set leadingZero(value:Boolean):void;
        public function get trailingZeros():Boolean;
        public function set trailingZeros(value:Boolean):void;
        public function get negativeNumberFormat():uint;
        public function set negativeNumberFormat(value:uint):void;
        public function formatInt(value:int):String;
        public function formatUint(value:uint):String;
        public function formatNumber(value:Number):String;
        public function parse(parseString:String):NumberParseResult;
        public function parseNumber(parseString:String):Number;
        public function get lastOperationStatus():String;
        public function get requestedLocaleIDName():String;
        public function get actualLocaleIDName():String;
        public static function getAvailableLocaleIDNames():Vector.<String>;
    }

    // Currency amounts as text for a locale, with the currency's code or symbol, and back.
    [native(cls="::player::CurrencyFormatterClass", instance="::player::CurrencyFormatterObject")]
    public final class CurrencyFormatter {
        public function CurrencyFormatter(requestedLocaleIDName:String);
        public function get fractionalDigits():int;
        public function set fractionalDigits(value:int):void;
        public function get useGrouping():Boolean;
        public function set useGrouping(value:Boolean):void;
        public function get groupingPattern():String;
        public function set groupingPattern(value:String):void;
        public function get digitsType():uint;
        public function set digitsType(value:uint):void;
        public function get decimalSeparator():String;
        public function set decimalSeparator(value:String):void;
        public function get groupingSeparator():String;
        public function set groupingSeparator(value:String):void;
        public function get negativeSymbol():String;
        public function set negativeSymbol(value:String):void;
        public function get leadingZero():Boolean;
        public function set leadingZero(value:Boolean):void;
        public function get trailingZeros():Boolean;
        public function set trailingZeros(value:Boolean):void;
        public function get negativeCurrencyFormat():uint;
        public function set negativeCurrencyFormat(value:uint):void;
        public function get positiveCurrencyFormat():uint;
        public function set positiveCurrencyFormat(value:uint):void;
        public function get currencyISOCode():String;
        public function get currencySymbol():String;
        public function setCurrency(currencyISOCode:String, currencySymbol:String):void;
        public function format(value:Number, withCurrencySymbol:Boolean = false):String;
        public function formattingWithCurrencySymbolIsSafe(requestedISOCode:String):Boolean;
        public function parse(inputString:String):CurrencyParseResult;
        public function get lastOperationStatus():String;
        public function get requestedLocaleIDName():String;
        public function get actualLocaleIDName():String;
        public static function getAvailableLocaleIDNames():Vector.<String>;
    }

    public final class DateTimeStyle {
        public static const CUSTOM:String = "custom";
        public static const LONG:String = "long";
        public static const MEDIUM:String = "medium";
        public static const SHORT:String = "short";
        public static const NONE:String = "none";
    }

    public final class DateTimeNameStyle {
        public static const FULL:String = "full";
        public static const LONG_ABBREVIATION:String = "longAbbreviation";
        public static const SHORT_ABBREVIATION:String = "shortAbbreviation";
    }

    public final class DateTimeNameContext {
        public static const FORMAT:String = "format";
        public static const STANDALONE:String = "standalone";
    }

    // Dates and times as text for a locale, by named styles or a pattern, and the locale's
    // month and weekday names.
    [native(cls="::player::DateTimeFormatterClass", instance="::player::DateTimeFormatterObject")]
    public final class DateTimeFormatter {
        public function DateTimeFormatter(requestedLocaleIDName:String, dateStyle:String = "long",
            timeStyle:String = "long");
        public function setDateTimeStyles(dateStyle:String, timeStyle:String):void;
        public function getDateStyle():String;
        public function getTimeStyle():String;
        public function format(dateTime:Date):String;
        public function formatUTC(dateTime:Date):String;
        public function getMonthNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public function getWeekdayNames(nameStyle:String = "full", context:String = "standalone"):Vector.<String>;
        public function getFirstWeekday():int;
        public function getDateTimePattern():String;
        public function setDateTimePattern(pattern:String):void;
        public function get lastOperationStatus():String;
        public function get requestedLocaleIDName():String;
        public function get actualLocaleIDName():String;
        public static function getAvailableLocaleIDNames():Vector.<String>;
    }
}
