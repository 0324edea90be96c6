// The E4X classes: XML, XMLList and QName.
[native(cls="XMLClass", instance="XMLObject", methods="auto")]
public final dynamic class XML {
    public static const length:int = 1;
    public function XML(value:* = undefined);

    public static native function get ignoreComments():Boolean;
    public static native function set ignoreComments(newIgnore:Boolean):void;
    public static native function get ignoreProcessingInstructions():Boolean;
    public static native function set ignoreProcessingInstructions(newIgnore:Boolean):void;
    public static native function get ignoreWhitespace():Boolean;
    public static native function set ignoreWhitespace(newIgnore:Boolean):void;
    public static native function get prettyPrinting():Boolean;
    public static native function set prettyPrinting(newPretty:Boolean):void;
    public static native function get prettyIndent():int;
    public static native function set prettyIndent(newIndent:int):void;
    GS3 static function settings():Object;
    GS3 static function setSettings(o:Object = null):void;
    GS3 static function defaultSettings():Object;

    GS3 native function toString():String;
    GS3 native function addNamespace(ns:*):XML;
    GS3 native function appendChild(child:*):XML;
    GS3 native function attribute(arg:*):XMLList;
    GS3 native function attributes():XMLList;
    GS3 native function child(propertyName:*):XMLList;
    GS3 native function childIndex():int;
    GS3 native function children():XMLList;
    GS3 native function comments():XMLList;
    GS3 native function contains(value:*):Boolean;
    GS3 native function copy():XML;
    GS3 native function descendants(name:* = "*"):XMLList;
    GS3 native function elements(name:* = "*"):XMLList;
    GS3 native function hasComplexContent():Boolean;
    GS3 native function hasSimpleContent():Boolean;
    GS3 native function inScopeNamespaces():Array;
    GS3 native function insertChildAfter(child1:*, child2:*):*;
    GS3 native function insertChildBefore(child1:*, child2:*):*;
    // An XML value is a list of one.
    [answer(1)] GS3 function length():int;
    GS3 native function localName():Object;
    GS3 native function name():Object;
    GS3 native function _namespace(prefix:*, hasPrefix:int):*;
    GS3 function namespace(prefix:* = null):* body(arguments);
    GS3 native function namespaceDeclarations():Array;
    GS3 native function nodeKind():String;
    GS3 native function normalize():XML;
    GS3 native function parent():*;
    GS3 native function processingInstructions(name:* = "*"):XMLList;
    GS3 native function prependChild(value:*):XML;
    GS3 native function removeNamespace(ns:*):XML;
    GS3 native function replace(propertyName:*, value:*):XML;
    GS3 native function setChildren(value:*):XML;
    GS3 native function setLocalName(name:*):void;
    GS3 native function setName(name:*):void;
    GS3 native function setNamespace(ns:*):void;
    GS3 native function text():XMLList;
    GS3 native function toXMLString():String;
    GS3 native function notification():Function;
    GS3 native function setNotification(f:Function):*;
    GS3 function toJSON(k:String):*;
    GS3 function valueOf():XML;
    override GS3 native function hasOwnProperty(P:* = undefined):Boolean;
    override GS3 native function propertyIsEnumerable(P:* = undefined):Boolean;

    // Prototype functions (valueOf is Object.prototype.valueOf itself).
    closure function hasOwnProperty(P:* = undefined):Boolean;
    closure function propertyIsEnumerable(P:* = undefined):Boolean;
    closure function toString():String;
    closure function addNamespace(ns:*):XML;
    closure function appendChild(child:*):XML;
    closure function attribute(arg:*):XMLList;
    closure function attributes():XMLList;
    closure function child(propertyName:*):XMLList;
    closure function childIndex():int;
    closure function children():XMLList;
    closure function comments():XMLList;
    closure function contains(value:*):Boolean;
    closure function copy():XML;
    closure function descendants(name:* = "*"):XMLList;
    closure function elements(name:* = "*"):XMLList;
    closure function hasComplexContent():Boolean;
    closure function hasSimpleContent():Boolean;
    closure function inScopeNamespaces():Array;
    closure function insertChildAfter(child1:*, child2:*):*;
    closure function insertChildBefore(child1:*, child2:*):*;
    closure function length():int;
    closure function localName():Object;
    closure function name():Object;
    closure function namespace(prefix:* = null):* body(arguments);
    closure function namespaceDeclarations():Array;
    closure function nodeKind():String;
    closure function normalize():XML;
    closure function parent():*;
    closure function processingInstructions(name:* = "*"):XMLList;
    closure function prependChild(value:*):XML;
    closure function removeNamespace(ns:*):XML;
    closure function replace(propertyName:*, value:*):XML;
    closure function setChildren(value:*):XML;
    closure function setLocalName(name:*):void;
    closure function setName(name:*):void;
    closure function setNamespace(ns:*):void;
    closure function text():XMLList;
    closure function toXMLString():String;
    closure function toJSON(k:String):*;

    // The class-object functions settings, setSettings and defaultSettings.
    closure function classSettings():Object;
    closure function classSetSettings(o:* = undefined):void;
    closure function classDefaultSettings():Object;
    static init;
}

[native(cls="XMLListClass", instance="XMLListObject", methods="auto")]
public final dynamic class XMLList {
    public static const length:int = 1;
    public function XMLList(value:* = undefined);

    GS3 native function toString():String;
    GS3 function valueOf():XMLList;
    GS3 native function attribute(arg:*):XMLList;
    GS3 native function attributes():XMLList;
    GS3 native function child(propertyName:*):XMLList;
    GS3 native function children():XMLList;
    GS3 native function comments():XMLList;
    GS3 native function contains(value:*):Boolean;
    GS3 native function copy():XMLList;
    GS3 native function descendants(name:* = "*"):XMLList;
    GS3 native function elements(name:* = "*"):XMLList;
    GS3 native function hasComplexContent():Boolean;
    GS3 native function hasSimpleContent():Boolean;
    GS3 native function length():int;
    GS3 native function name():Object;
    GS3 native function normalize():XMLList;
    GS3 native function parent():*;
    GS3 native function processingInstructions(name:* = "*"):XMLList;
    GS3 native function text():XMLList;
    GS3 native function toXMLString():String;
    GS3 native function addNamespace(ns:*):XML;
    GS3 native function appendChild(child:*):XML;
    GS3 native function childIndex():int;
    GS3 native function inScopeNamespaces():Array;
    GS3 native function insertChildAfter(child1:*, child2:*):*;
    GS3 native function insertChildBefore(child1:*, child2:*):*;
    GS3 native function nodeKind():String;
    GS3 native function _namespace(prefix:*, hasPrefix:int):*;
    GS3 function namespace(prefix:* = null):* body(arguments);
    GS3 native function localName():Object;
    GS3 native function namespaceDeclarations():Array;
    GS3 native function prependChild(value:*):XML;
    GS3 native function removeNamespace(ns:*):XML;
    GS3 native function replace(propertyName:*, value:*):XML;
    GS3 native function setChildren(value:*):XML;
    GS3 native function setLocalName(name:*):void;
    GS3 native function setName(name:*):void;
    GS3 native function setNamespace(ns:*):void;
    GS3 function toJSON(k:String):*;
    override GS3 native function hasOwnProperty(P:* = undefined):Boolean;
    override GS3 native function propertyIsEnumerable(P:* = undefined):Boolean;

    // Prototype functions (valueOf is Object.prototype.valueOf itself).
    closure function hasOwnProperty(P:* = undefined):Boolean;
    closure function propertyIsEnumerable(P:* = undefined):Boolean;
    closure function toString():String;
    closure function addNamespace(ns:*):XML;
    closure function appendChild(child:*):XML;
    closure function attribute(arg:*):XMLList;
    closure function attributes():XMLList;
    closure function child(propertyName:*):XMLList;
    closure function childIndex():int;
    closure function children():XMLList;
    closure function comments():XMLList;
    closure function contains(value:*):Boolean;
    closure function copy():XMLList;
    closure function descendants(name:* = "*"):XMLList;
    closure function elements(name:* = "*"):XMLList;
    closure function hasComplexContent():Boolean;
    closure function hasSimpleContent():Boolean;
    closure function inScopeNamespaces():Array;
    closure function insertChildAfter(child1:*, child2:*):*;
    closure function insertChildBefore(child1:*, child2:*):*;
    closure function length():int;
    closure function localName():Object;
    closure function name():Object;
    closure function namespace(prefix:* = null):* body(arguments);
    closure function namespaceDeclarations():Array;
    closure function nodeKind():String;
    closure function normalize():XMLList;
    closure function parent():*;
    closure function processingInstructions(name:* = "*"):XMLList;
    closure function prependChild(value:*):XML;
    closure function removeNamespace(ns:*):XML;
    closure function replace(propertyName:*, value:*):XML;
    closure function setChildren(value:*):XML;
    closure function setLocalName(name:*):void;
    closure function setName(name:*):void;
    closure function setNamespace(ns:*):void;
    closure function text():XMLList;
    closure function toXMLString():String;
    closure function toJSON(k:String):*;
    static init;
}

[native(cls="QNameClass", instance="QNameObject", methods="auto")]
public final class QName {
    public static const length:int = 2;
    public function QName(namespace:* = undefined, name:* = undefined);
    public native function get localName():String;
    public native function get uri():*;
    GS3 function valueOf():QName;
    [forward("toString")] GS3 function toString():String;

    closure function toString():String;
    static init;
}
