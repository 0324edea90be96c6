// The top-level script of the core library: the builtin method namespace, the root classes, the
// primitive wrappers, String, Array, the vector classes, the global functions and constants, and
// the type description functions of the pondrak package. Its classes take the first class indexes
// of the block, although the script itself comes last.
script classes first;
script private "builtin.as$0";

public namespace GS3 = "http://glimt.org/2006/builtin";

// Each class is declared in its own folder, included here in class order.
script include "Object/Object.gs";
script include "Class/Class.gs";
script include "Function/Function.gs";
script include "Namespace/Namespace.gs";
script include "Boolean/Boolean.gs";
script include "Number/Number.gs";
script include "Number/int.gs";
script include "Number/uint.gs";
script include "String/String.gs";
script include "Array/Array.gs";
script include "Vector/Vector.gs";

script include "Function/MethodClosure.gs";

public const NaN:Number = NaN;
public const Infinity:Number = Infinity;
public const undefined = undefined;

[native("Toplevel::bugzilla")]
public native function bugzilla(n:int):Boolean;
[native("Toplevel::decodeURI")]
public native function decodeURI(uri:String = "undefined"):String;
[native("Toplevel::decodeURIComponent")]
public native function decodeURIComponent(uri:String = "undefined"):String;
[native("Toplevel::encodeURI")]
public native function encodeURI(uri:String = "undefined"):String;
[native("Toplevel::encodeURIComponent")]
public native function encodeURIComponent(uri:String = "undefined"):String;
[native("Toplevel::isNaN")]
public native function isNaN(n:Number = NaN):Boolean;
[native("Toplevel::isFinite")]
public native function isFinite(n:Number = NaN):Boolean;
[native("Toplevel::parseInt")]
public native function parseInt(s:String = "NaN", radix:int = 0):Number;
[native("Toplevel::parseFloat")]
public native function parseFloat(str:String = "NaN"):Number;
[native("Toplevel::escape")]
public native function escape(s:String = "undefined"):String;
[native("Toplevel::unescape")]
public native function unescape(s:String = "undefined"):String;
[native("Toplevel::isXMLName")]
public native function isXMLName(str:* = undefined):Boolean;

script include "DescribeType/DescribeType.gs";
