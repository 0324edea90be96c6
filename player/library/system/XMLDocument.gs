package glimt.xml {
    // The older XML tree: nodes linked by parent, first and last child and their siblings, an
    // attribute object per element and an array of the children made on first read. Parsing
    // goes through XMLParser, which hands out the core XML tokenizer's tokens one at a time in
    // an XMLTag; XMLDocument builds its tree from them and reports malformed text as an Error
    // (1090-1096, 1000, 2070, 2071), leaving an empty document.
    public class XMLNode {
        public var nodeType:uint;
        public var previousSibling:XMLNode;
        public var nextSibling:XMLNode;
        public var parentNode:XMLNode;
        public var firstChild:XMLNode;
        public var lastChild:XMLNode;
        private var _childNodes:Array;
        private var _attributes:Object;
        public var nodeName:String;
        public var nodeValue:String;
        public function XMLNode(type:uint, value:String);
        private function init(type:uint, value:String):void;
        public function hasChildNodes():Boolean;
        public function get childNodes():Array;
        public function get attributes():Object;
        public function set attributes(value:Object):void;
        public function appendChild(node:XMLNode):void;
        public function insertBefore(node:XMLNode, before:XMLNode):void;
        public function removeNode():void;
        public function cloneNode(deep:Boolean):XMLNode;
        public function get prefix():String;
        public function get localName():String;
        public function get namespaceURI():String;
        public function getNamespaceForPrefix(prefix:String):String;
        public function getPrefixForNamespace(ns:String):String;
        public function toString():String;
        private static function escapeXML(value:String):String;
    }

    public final class XMLNodeType {
        public static const ELEMENT_NODE:uint = 1;
        public static const TEXT_NODE:uint = 3;
        public static const CDATA_NODE:uint = 4;
        public static const PROCESSING_INSTRUCTION_NODE:uint = 7;
        public static const COMMENT_NODE:uint = 8;
        public static const DOCUMENT_TYPE_NODE:uint = 10;
        public static const XML_DECLARATION:uint = 13;
    }

    public class XMLDocument extends XMLNode {
        public var xmlDecl:Object = null;
        public var docTypeDecl:Object = null;
        public var idMap:Object;
        public var ignoreWhite:Boolean = false;
        private static const kNoError:int = 0;
        private static const kEndOfDocument:int = -1;
        private static const kUnterminatedCdata:int = -2;
        private static const kUnterminatedXmlDeclaration:int = -3;
        private static const kUnterminatedDoctypeDeclaration:int = -4;
        private static const kUnterminatedComment:int = -5;
        private static const kMalformedElement:int = -6;
        private static const kOutOfMemory:int = -7;
        private static const kUnterminatedAttributeValue:int = -8;
        private static const kUnterminatedElement:int = -9;
        private static const kElementNeverBegun:int = -10;
        public function XMLDocument(source:String = null);
        public function createElement(name:String):XMLNode;
        public function createTextNode(text:String):XMLNode;
        override public function toString():String;
        public function parseXML(source:String):void;
    }

    // The tokenizer over one source text: 0 with the tag filled, -1 at the end, another
    // negative status for malformed text.
    [native(cls="::player::XMLParserClass", instance="::player::XMLParserObject", methods="auto")]
    internal final class XMLParser {
        public native function startParse(source:String, ignoreWhite:Boolean):void;
        public native function getNext(tag:XMLTag):int;
    }

    // One token: its node type, whether an element closed itself, its text or name, and its
    // attributes (an Object of names to values, or null).
    internal final class XMLTag {
        private var _type:uint;
        private var _empty:Boolean;
        private var _value:String;
        // Undefined, as an untyped variable starts, until the first token.
        private var _attrs:*;
        [field("_type")] public function get type():uint;
        [field("_type")] public function set type(value:uint):void;
        [field("_empty")] public function get empty():Boolean;
        [field("_empty")] public function set empty(value:Boolean):void;
        [field("_value")] public function get value():String;
        [field("_value")] public function set value(value:String):void;
        [field("_attrs")] public function get attrs():*;
        [field("_attrs")] public function set attrs(value:*):void;
    }
}
