"""The shape of the core library block: its scripts in order and its classes in class-index order.

Written from the description of the core library, independently of the declaration sources, so
that the test compares the two.
"""

# The declaration files in script order, each with the definitions its script binds (package and
# name; the top-level package is "").
# The folder of each script that does not sit at the top of the library.
FOLDERS = {
    "Net.gs": "Serialization", "Math.gs": "Math", "Errors.gs": "Errors", "Date.gs": "Date", "RegExp.gs": "RegExp",
    "JSON.gs": "JSON", "XML.gs": "XML", "IDataInput.gs": "ByteArray", "IDataOutput.gs": "ByteArray",
    "Proxy.gs": "Proxy", "Dictionary.gs": "Dictionary", "IDynamicPropertyOutput.gs": "Serialization",
    "IDynamicPropertyWriter.gs": "Serialization", "IExternalizable.gs": "Serialization",
    "ObjectEncoding.gs": "Serialization", "Concurrent.gs": "Concurrent", "ObjectInput.gs": "Serialization",
    "ByteArray.gs": "ByteArray", "ObjectOutput.gs": "Serialization", "DynamicPropertyOutput.gs": "Serialization",
}

SCRIPTS = [
    ("Net.gs", ["glimt.net:registerClassAlias", "glimt.net:getClassByAlias"]),
    ("Empty.gs", []),
    ("Math.gs", [":Math"]),
    ("Errors.gs", [":Error", ":DefinitionError", ":EvalError", ":RangeError", ":ReferenceError",
                   ":SecurityError", ":SyntaxError", ":TypeError", ":URIError", ":VerifyError",
                   ":UninitializedError", ":ArgumentError", "glimt.errors:IOError", "glimt.errors:MemoryError",
                   "glimt.errors:IllegalOperationError", "glimt.errors:EOFError"]),
    ("Date.gs", [":Date"]),
    ("RegExp.gs", [":RegExp"]),
    ("JSON.gs", [":JSON", ":Walker"]),
    ("XML.gs", [":XML", ":XMLList", ":QName"]),
    ("IDataInput.gs", ["glimt.utils:IDataInput"]),
    ("IDataOutput.gs", ["glimt.utils:IDataOutput"]),
    ("Proxy.gs", ["glimt.utils:glimt_proxy", "glimt.utils:Proxy"]),
    ("Dictionary.gs", ["glimt.utils:Dictionary"]),
    ("IDynamicPropertyOutput.gs", ["glimt.net:IDynamicPropertyOutput"]),
    ("IDynamicPropertyWriter.gs", ["glimt.net:IDynamicPropertyWriter"]),
    ("IExternalizable.gs", ["glimt.utils:IExternalizable"]),
    ("ObjectEncoding.gs", ["glimt.net:ObjectEncoding"]),
    ("Concurrent.gs", ["glimt.concurrent:Mutex", "glimt.concurrent:Condition", "glimt.concurrent:mfence",
                       "glimt.concurrent:casi32"]),
    ("ObjectInput.gs", ["glimt.utils:ObjectInput"]),
    ("ByteArray.gs", ["glimt.utils:CompressionAlgorithm", "glimt.utils:IDataInput2", "glimt.utils:IDataOutput2",
                      "glimt.utils:ByteArray"]),
    ("ObjectOutput.gs", ["glimt.utils:ObjectOutput"]),
    ("DynamicPropertyOutput.gs", ["glimt.net:DynamicPropertyOutput"]),
    ("Builtin.gs", [":GS3", ":Object", ":Class", ":Function", ":Namespace", ":Boolean", ":Number", ":int", ":uint",
                    ":String", ":Array", "__GS3__.vec:Vector", "__GS3__.vec:Vector$object", "__GS3__.vec:Vector$int",
                    "__GS3__.vec:Vector$uint", "__GS3__.vec:Vector$double", "builtin.as$0:MethodClosure", ":NaN",
                    ":Infinity", ":undefined", ":bugzilla", ":decodeURI", ":decodeURIComponent", ":encodeURI",
                    ":encodeURIComponent", ":isNaN", ":isFinite", ":parseInt", ":parseFloat", ":escape", ":unescape",
                    ":isXMLName", "pondrak:HIDE_NSURI_METHODS", "pondrak:INCLUDE_BASES", "pondrak:INCLUDE_INTERFACES",
                    "pondrak:INCLUDE_VARIABLES", "pondrak:INCLUDE_ACCESSORS", "pondrak:INCLUDE_METHODS",
                    "pondrak:INCLUDE_METADATA", "pondrak:INCLUDE_CONSTRUCTOR", "pondrak:INCLUDE_TRAITS",
                    "pondrak:USE_ITRAITS", "pondrak:HIDE_OBJECT", "pondrak:GLIMT10_FLAGS", "pondrak:extendsXml",
                    "pondrak:implementsXml", "pondrak:constructorXml", "pondrak:constantXml", "pondrak:variableXml",
                    "pondrak:accessorXml", "pondrak:methodXml", "pondrak:parameterXml", "pondrak:metadataXml",
                    "pondrak:argXml", "pondrak:typeXml", "pondrak:factoryXml", "pondrak:describeTypeJSON",
                    "pondrak:describeType", "pondrak:describeTraits", "pondrak:finish", "pondrak:describeMetadata",
                    "pondrak:describeParams", "pondrak:getQualifiedClassName", "pondrak:getQualifiedSuperclassName"]),
]

OBJ = ":Object"

# The 57 classes by class index: name, base (None for Object and interfaces), interfaces, kind
# (dynamic, sealed, final, interface), native class object and instance types, and the counts of
# compiled (constructor and class initialiser included) and native members.
_ERRORS = ["DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError", "SyntaxError",
           "TypeError", "URIError", "VerifyError", "UninitializedError", "ArgumentError"]
_VECTORS = [("object", "ObjectVectorClass", "ObjectVectorObject"), ("int", "IntVectorClass", "IntVectorObject"),
            ("uint", "UIntVectorClass", "UIntVectorObject"), ("double", "DoubleVectorClass", "DoubleVectorObject")]

CLASSES = [
    (":Object", None, [], {"dynamic"}, "ObjectClass", None, 8, 5),
    (":Class", OBJ, [], {"dynamic"}, "ClassClass", "ClassClosure", 2, 1),
    (":Function", OBJ, [], {"dynamic"}, "FunctionClass", "FunctionObject", 3, 5),
    (":Namespace", OBJ, [], {"sealed", "final"}, "NamespaceClass", "Namespace", 4, 2),
    (":Boolean", OBJ, [], {"sealed", "final"}, "BooleanClass", "bool", 4, 0),
    (":Number", OBJ, [], {"sealed", "final"}, "NumberClass", "double", 7, 21),
    (":int", OBJ, [], {"sealed", "final"}, "IntClass", "int32", 7, 0),
    (":uint", OBJ, [], {"sealed", "final"}, "UIntClass", "uint32", 7, 0),
    (":String", OBJ, [], {"sealed", "final"}, "StringClass", "String", 11, 21),
    (":Array", OBJ, [], {"dynamic"}, "ArrayClass", "ArrayObject", 19, 23),
    ("__GS3__.vec:Vector", OBJ, [], {"dynamic", "final"}, "VectorClass", "ObjectVectorObject", 2, 0),
] + [
    (f"__GS3__.vec:Vector${suffix}", OBJ, [], {"dynamic", "final"}, cls, inst, 22, 19)
    for suffix, cls, inst in _VECTORS
] + [
    ("builtin.as$0:MethodClosure", ":Function", [], {"sealed", "final"}, "MethodClosureClass", "MethodClosure", 4, 0),
    (":Math", OBJ, [], {"sealed", "final"}, "MathClass", "double", 2, 20),
    (":Error", OBJ, [], {"dynamic"}, "ErrorClass", "ErrorObject", 4, 2),
] + [
    (f":{name}", ":Error", [], {"dynamic"}, f"{name}Class", f"{name}Object", 2, 0) for name in _ERRORS
] + [
    ("glimt.errors:IOError", ":Error", [], {"dynamic"}, None, None, 2, 0),
    ("glimt.errors:MemoryError", ":Error", [], {"dynamic"}, None, None, 2, 0),
    ("glimt.errors:IllegalOperationError", ":Error", [], {"dynamic"}, None, None, 2, 0),
    ("glimt.errors:EOFError", "glimt.errors:IOError", [], {"dynamic"}, None, None, 2, 0),
    (":Date", OBJ, [], {"dynamic"}, "DateClass", "DateObject", 57, 38),
    (":RegExp", OBJ, [], {"dynamic"}, "RegExpClass", "RegExpObject", 3, 9),
    (":JSON", OBJ, [], {"sealed", "final"}, "JSONClass", None, 5, 2),
    (":Walker", OBJ, [], {"sealed", "final"}, None, None, 3, 0),
    (":XML", OBJ, [], {"dynamic", "final"}, "XMLClass", "XMLObject", 9, 49),
    (":XMLList", OBJ, [], {"dynamic", "final"}, "XMLListClass", "XMLListObject", 5, 38),
    (":QName", OBJ, [], {"sealed", "final"}, "QNameClass", "QNameObject", 4, 2),
    ("glimt.utils:IDataInput", None, [], {"interface"}, None, None, 1, 0),
    ("glimt.utils:IDataOutput", None, [], {"interface"}, None, None, 1, 0),
    ("glimt.utils:Proxy", OBJ, [], {"sealed"}, "ProxyClass", "ProxyObject", 11, 1),
    ("glimt.utils:Dictionary", OBJ, [], {"dynamic"}, "DictionaryClass", "DictionaryObject", 2, 1),
    ("glimt.net:IDynamicPropertyOutput", None, [], {"interface"}, None, None, 1, 0),
    ("glimt.net:IDynamicPropertyWriter", None, [], {"interface"}, None, None, 1, 0),
    ("glimt.utils:IExternalizable", None, [], {"interface"}, None, None, 1, 0),
    ("glimt.net:ObjectEncoding", OBJ, [], {"sealed", "final"}, "ObjectEncodingClass", None, 2, 2),
    ("glimt.concurrent:Mutex", OBJ, [], {"sealed", "final"}, "MutexClass", "MutexObject", 2, 5),
    ("glimt.concurrent:Condition", OBJ, [], {"sealed", "final"}, "ConditionClass", "ConditionObject", 2, 6),
    ("glimt.utils:ObjectInput", OBJ, ["glimt.utils:IDataInput"], {"sealed"}, "ObjectInputClass",
     "ObjectInputObject", 2, 19),
    ("glimt.utils:CompressionAlgorithm", OBJ, [], {"sealed", "final"}, None, None, 2, 0),
    ("glimt.utils:IDataInput2", None, ["glimt.utils:IDataInput"], {"interface"}, None, None, 1, 0),
    ("glimt.utils:IDataOutput2", None, ["glimt.utils:IDataOutput"], {"interface"}, None, None, 1, 0),
    ("glimt.utils:ByteArray", OBJ, ["glimt.utils:IDataInput2", "glimt.utils:IDataOutput2"], {"sealed"},
     "ByteArrayClass", "ByteArrayObject", 7, 45),
    ("glimt.utils:ObjectOutput", OBJ, ["glimt.utils:IDataOutput"], {"sealed"}, "ObjectOutputClass",
     "ObjectOutputObject", 2, 16),
    ("glimt.net:DynamicPropertyOutput", OBJ, ["glimt.net:IDynamicPropertyOutput"], {"sealed"},
     "DynamicPropertyOutputClass", "DynamicPropertyOutputObject", 2, 1),
]

# Whole-block figures: methods (natives, compiled methods and prototype closures together) and
# native methods.
METHOD_COUNT = 1105
NATIVE_METHOD_COUNT = 429

# Members whose order and signatures the description tables give, per class: instance traits
# ("name" lists are the dispatch order of the instance methods; "traits" lists are complete, in
# the listing's notation: kind, namespace, name, signature).
_R = "__GS3__.vec.Vector.<int>"
VECTOR_INT_TRAITS = [
    f"function private newThisType():{_R} native",
    "get public length():uint native",
    "set public length(uint):void native",
    "get public fixed():Boolean native",
    "set public fixed(Boolean):void native",
    "function GS3 toString():String",
    "function GS3 toLocaleString():String",
    'function GS3 join(String = ","):String',
    "function private _concat(Array):*",
    "function GS3 every(Function, Object = null):Boolean",
    "function GS3 forEach(Function, Object = null):void",
    "function GS3 map(Function, Object = null):*",
    "function GS3 push(...):uint native",
    "function private _reverse():void native",
    "function GS3 some(*, Object = null):Boolean",
    "function private _slice(Number = 0.0, Number = 2147483647.0):*",
    "function private _splice(*, *, Array):*",
    "function private _spliceHelper(uint, uint, uint, Object, uint):void native",
    "function GS3 unshift(...):uint native",
    "function private _filter(Function, *):* native",
    "function private _map(Function, *):* native",
    "function private clamp(Number, uint):uint",
    f"function GS3 concat(...):{_R}",
    f"function GS3 filter(Function, Object = null):{_R}",
    "function GS3 pop():int native",
    f"function GS3 reverse():{_R}",
    "function GS3 shift():int native",
    f"function GS3 slice(Number = 0.0, Number = 2147483647.0):{_R}",
    f"function GS3 sort(*):{_R}",
    f"function GS3 splice(Number, Number, ...):{_R}",
    'function GS3 API(708) insertAt(int, int):void native [API("708")]',
    'function GS3 API(708) removeAt(int):int native [API("708")]',
    "function GS3 indexOf(int, Number = 0.0):Number",
    "function GS3 lastIndexOf(int, Number = 2147483647.0):Number",
    f"static function private castToThisType(*):{_R}",
    "static function private _every(*, Function, *):Boolean native",
    "static function private _forEach(*, Function, *):void native",
    "static function private _some(*, Function, *):Boolean native",
    "static function private _sort(*, Array):* native",
]

STRING_TRAITS = [
    "get public length():int native",
    "function private _indexOf(String, int = 0):int native",
    'function GS3 indexOf(String = "undefined", Number = 0.0):int native',
    "function private _lastIndexOf(String, int = 2147483647):int native",
    'function GS3 lastIndexOf(String = "undefined", Number = 2147483647.0):int native',
    "function GS3 charAt(Number = 0.0):String native",
    "function GS3 charCodeAt(Number = 0.0):Number native",
    "function GS3 concat(...):String",
    "function GS3 localeCompare(* = undefined):int native",
    "function GS3 match(* = undefined):Array",
    "function GS3 replace(* = undefined, * = undefined):String",
    "function GS3 search(* = undefined):int",
    "function private _slice(int = 0, int = 2147483647):String native",
    "function GS3 slice(Number = 0.0, Number = 2147483647.0):String native",
    "function GS3 split(* = undefined, * = 4294967295.0):Array",
    "function private _substring(int = 0, int = 2147483647):String native",
    "function GS3 substring(Number = 0.0, Number = 2147483647.0):String native",
    "function private _substr(int = 0, int = 2147483647):String native",
    "function GS3 substr(Number = 0.0, Number = 2147483647.0):String native",
    "function GS3 toLowerCase():String native",
    "function GS3 toLocaleLowerCase():String",
    "function GS3 toUpperCase():String native",
    "function GS3 toLocaleUpperCase():String",
    "function GS3 toString():String",
    "function GS3 valueOf():String",
    "static const public length:int = 1",
    "static function GS3 fromCharCode(...):String native",
    "static function private _match(String, *):Array native",
    "static function private _replace(String, *, *):String native",
    "static function private _search(String, *):int native",
    "static function private _split(String, *, uint):Array native",
]

# Dispatch orders of instance methods and accessors and of class-side methods (names only).
METHOD_ORDER = {
    ":Array": ["insertAt", "removeAt", "length", "length", "set_length", "join", "pop", "push", "reverse",
               "concat", "shift", "slice", "unshift", "splice", "sort", "sortOn", "indexOf", "lastIndexOf",
               "every", "filter", "forEach", "map", "some"],
    ":XML": ["toString", "addNamespace", "appendChild", "attribute", "attributes", "child", "childIndex",
             "children", "comments", "contains", "copy", "descendants", "elements", "hasComplexContent",
             "hasSimpleContent", "inScopeNamespaces", "insertChildAfter", "insertChildBefore", "length",
             "localName", "name", "_namespace", "namespace", "namespaceDeclarations", "nodeKind", "normalize",
             "parent", "processingInstructions", "prependChild", "removeNamespace", "replace", "setChildren",
             "setLocalName", "setName", "setNamespace", "text", "toXMLString", "notification",
             "setNotification", "toJSON", "valueOf", "hasOwnProperty", "propertyIsEnumerable"],
    ":XMLList": ["toString", "valueOf", "attribute", "attributes", "child", "children", "comments", "contains",
                 "copy", "descendants", "elements", "hasComplexContent", "hasSimpleContent", "length", "name",
                 "normalize", "parent", "processingInstructions", "text", "toXMLString", "addNamespace",
                 "appendChild", "childIndex", "inScopeNamespaces", "insertChildAfter", "insertChildBefore",
                 "nodeKind", "_namespace", "namespace", "localName", "namespaceDeclarations", "prependChild",
                 "removeNamespace", "replace", "setChildren", "setLocalName", "setName", "setNamespace",
                 "toJSON", "hasOwnProperty", "propertyIsEnumerable"],
    "glimt.utils:Proxy": ["getProperty", "setProperty", "callProperty", "hasProperty", "deleteProperty",
                          "getDescendants", "nextNameIndex", "nextName", "nextValue", "isAttribute"],
}
STATIC_ORDER = {
    ":Object": ["_hasOwnProperty", "_propertyIsEnumerable", "_setPropertyIsEnumerable", "_isPrototypeOf",
                "_toString", "_dontEnumPrototype", "init", "_init"],
    ":Array": ["_join", "_pop", "_reverse", "_concat", "_shift", "_slice", "_unshift", "_splice", "_sort",
               "_sortOn", "_indexOf", "_lastIndexOf", "_every", "_filter", "_forEach", "_map", "_some"],
}

# Interface methods in declaration order, with their signatures.
_IN = "namespace(glimt.utils:IDataInput)"
_OUT = "namespace(glimt.utils:IDataOutput)"
INTERFACE_TRAITS = {
    "glimt.utils:IDataInput": [
        f"function {_IN} readBytes(glimt.utils.ByteArray, uint = 0, uint = 0):void",
        f"function {_IN} readBoolean():Boolean", f"function {_IN} readByte():int",
        f"function {_IN} readUnsignedByte():uint", f"function {_IN} readShort():int",
        f"function {_IN} readUnsignedShort():uint", f"function {_IN} readInt():int",
        f"function {_IN} readUnsignedInt():uint", f"function {_IN} readFloat():Number",
        f"function {_IN} readDouble():Number", f"function {_IN} readMultiByte(uint, String):String",
        f"function {_IN} readUTF():String", f"function {_IN} readUTFBytes(uint):String",
        f"get {_IN} bytesAvailable():uint", f"function {_IN} readObject():*",
        f"get {_IN} objectEncoding():uint", f"set {_IN} objectEncoding(uint):void",
        f"get {_IN} endian():String", f"set {_IN} endian(String):void"],
    "glimt.utils:IDataOutput": [
        f"function {_OUT} writeBytes(glimt.utils.ByteArray, uint = 0, uint = 0):void",
        f"function {_OUT} writeBoolean(Boolean):void", f"function {_OUT} writeByte(int):void",
        f"function {_OUT} writeShort(int):void", f"function {_OUT} writeInt(int):void",
        f"function {_OUT} writeUnsignedInt(uint):void", f"function {_OUT} writeFloat(Number):void",
        f"function {_OUT} writeDouble(Number):void", f"function {_OUT} writeMultiByte(String, String):void",
        f"function {_OUT} writeUTF(String):void", f"function {_OUT} writeUTFBytes(String):void",
        f"function {_OUT} writeObject(*):void",
        f"get {_OUT} objectEncoding():uint", f"set {_OUT} objectEncoding(uint):void",
        f"get {_OUT} endian():String", f"set {_OUT} endian(String):void"],
    "glimt.utils:IDataInput2": [],
    "glimt.utils:IDataOutput2": [],
    "glimt.utils:IExternalizable": [
        "function namespace(glimt.utils:IExternalizable) writeExternal(glimt.utils.IDataOutput):void",
        "function namespace(glimt.utils:IExternalizable) readExternal(glimt.utils.IDataInput):void"],
    "glimt.net:IDynamicPropertyOutput": [
        "function namespace(glimt.net:IDynamicPropertyOutput) writeDynamicProperty(String, *):void"],
    "glimt.net:IDynamicPropertyWriter": [
        "function namespace(glimt.net:IDynamicPropertyWriter) writeDynamicProperties(Object, "
        "glimt.net.IDynamicPropertyOutput):void"],
}

# Class constants with their values.
CONSTANTS = {
    ":Math": ["E:Number = 2.718281828459045", "LN10:Number = 2.302585092994046", "LN2:Number = 0.6931471805599453",
              "LOG10E:Number = 0.4342944819032518", "LOG2E:Number = 1.4426950408889634",
              "PI:Number = 3.141592653589793", "SQRT1_2:Number = 0.7071067811865476",
              "SQRT2:Number = 1.4142135623730951", "NegInfinity:Number = -inf"],
    ":int": ["MIN_VALUE:int = -2147483648", "MAX_VALUE:int = 2147483647", "length:int = 1"],
    ":uint": ["MIN_VALUE:uint = 0", "MAX_VALUE:uint = 4294967295", "length:int = 1"],
    ":Date": ["length:int = 7"],
    ":Array": ["CASEINSENSITIVE:uint = 1", "DESCENDING:uint = 2", "UNIQUESORT:uint = 4", "RETURNINDEXEDARRAY:uint = 8",
               "NUMERIC:uint = 16", "length:int = 1"],
    ":Error": ["length:int = 1"],
    ":Namespace": ["length:int = 2"],
    ":QName": ["length:int = 2"],
    "glimt.net:ObjectEncoding": ["AMF0:uint = 0", "AMF3:uint = 3", "DEFAULT:uint = 3"],
    "glimt.utils:CompressionAlgorithm": ['ZLIB:String = "zlib"', 'DEFLATE:String = "deflate"',
                                         'LZMA:String = "lzma"'],
}
