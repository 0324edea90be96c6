"""The shape of the core library block: its scripts in order and its classes in class-index order.

Written from the description of the core library, independently of the declaration sources, so
that the test compares the two.
"""

# The declaration files in script order, each with the definitions its script binds (package and
# name; the top-level package is "").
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
