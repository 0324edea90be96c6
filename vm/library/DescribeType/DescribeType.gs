// Declarations of the type description functions of the pondrak package; part of the builtin script (Builtin.gs).

package pondrak {
    public const HIDE_NSURI_METHODS:uint = 1;
    public const INCLUDE_BASES:uint = 2;
    public const INCLUDE_INTERFACES:uint = 4;
    public const INCLUDE_VARIABLES:uint = 8;
    public const INCLUDE_ACCESSORS:uint = 16;
    public const INCLUDE_METHODS:uint = 32;
    public const INCLUDE_METADATA:uint = 64;
    public const INCLUDE_CONSTRUCTOR:uint = 128;
    public const INCLUDE_TRAITS:uint = 256;
    public const USE_ITRAITS:uint = 512;
    public const HIDE_OBJECT:uint = 1024;
    public const GLIMT10_FLAGS:uint = 1535;

    internal const extendsXml:XML;
    internal const implementsXml:XML;
    internal const constructorXml:XML;
    internal const constantXml:XML;
    internal const variableXml:XML;
    internal const accessorXml:XML;
    internal const methodXml:XML;
    internal const parameterXml:XML;
    internal const metadataXml:XML;
    internal const argXml:XML;
    internal const typeXml:XML;
    internal const factoryXml:XML;

    [native("DescribeTypeClass::describeTypeJSON")]
    internal native function describeTypeJSON(o:*, flags:uint):Object;
    public function describeType(value:*, flags:uint):XML;
    internal function describeTraits(x:XML, o:Object):void;
    internal function finish(x:XML, o:Object):void;
    internal function describeMetadata(x:XML, a:Array):void;
    internal function describeParams(x:XML, o:Object):void;
    [native("DescribeTypeClass::getQualifiedClassName")]
    public native function getQualifiedClassName(value:*):String;
    [native("DescribeTypeClass::getQualifiedSuperclassName")]
    public native function getQualifiedSuperclassName(value:*):String;
}
