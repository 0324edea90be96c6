"""Compiles GlimtScript 3 declarations into a bytecode block of version 46.16.

Besides the block it records, per method index, what the C++ glue needs: how
the method is implemented (compiled, native, interface, bytecode), the machine
forms of its receiver, parameters and result, and the name of its compiled
function or native handler.
"""

import math
import os
import re
from dataclasses import dataclass, field

from . import abc as A
from . import bytecode
from .asmsyntax import (parse_code_line, parse_double_bits, parse_index, parse_int, parse_string_literal,
                        split_last, split_top, strip_comment)
from .errors import ToolError
from .gsparse import (ATTRIBUTES, BodyOptions, ClassDef, FunctionDef, Import, InitDef, NamespaceDef, PackageDef,
                      PoolDef, TypeRef, VarDef, parse_source)
from .pools import PoolBuilder

VECTOR_PACKAGE = "__GS3__.vec"
# Top-level classes every block may name without declaring them.
BUILTIN_TYPES = ["Object", "Class", "Function", "Namespace", "Boolean", "Number", "int", "uint", "String", "Array",
                 "Math", "Error", "DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError",
                 "SyntaxError", "TypeError", "URIError", "VerifyError", "UninitializedError", "ArgumentError",
                 "Date", "RegExp", "JSON", "XML", "XMLList", "QName"]
PRIMITIVE_FORMS = {"Boolean": "bool", "int": "int32_t", "uint": "uint32_t", "Number": "double",
                   "String": "String*", "Namespace": "Namespace*"}
# Instance types of classes whose instances are not objects; the class record then has no instance size.
NATIVE_PRIMITIVES = {"double", "int32", "uint32", "bool"}
NATIVE_CLASS_KEYS = {"cls", "instance", "methods", "classFlag", "restrictInheritance", "instanceFlag",
                     "classSlots", "instanceSlots"}
VISIBILITY = {"public", "private", "protected", "internal"}
CPP_NAME = re.compile(r"(::)?[A-Za-z_]\w*(::[A-Za-z_]\w*)*")
# A namespace URI may end with one private-use character that gives its API version index.
API_MARKER_FIRST = 0xE294
API_VERSION_LAST = 78
# API version numbers count from this one: version number n has the index n - 660.
API_VERSION_FIRST_NUMBER = 660


@dataclass
class TypeDecl:
    package: str
    name: str
    visibility: str  # public, internal or private (to its file)
    interface: bool
    node: ClassDef = None
    path: str = None
    emitted: bool = False
    native: dict = field(default_factory=dict)
    class_index: int = -1
    constructor: "MethodSym" = None  # the instance initializer, once the class is compiled

    @property
    def qualified(self):
        return f"{self.package}.{self.name}" if self.package else self.name


@dataclass
class NativeClass:
    class_index: int
    qualified: str
    cls: str
    instance: str  # C++ type, primitive name, or None
    flags: tuple
    class_slots: str = None
    instance_slots: str = None


@dataclass
class MethodSym:
    index: int
    kind: str  # compiled, native, interface, bytecode
    display: str  # readable name for messages and comments
    cpp_name: str = None
    receiver: str = "Atom"
    params: list = field(default_factory=list)  # (machine form, default as (kind, value) or None)
    rest: bool = False
    arguments: bool = False
    result: str = "Atom"
    void_result: bool = False
    handler: tuple = None  # ("member", receiver type, name) or ("free", function)
    where: tuple = None  # (path, line)
    # A compiled method that has nothing to do unless a source says otherwise: the class
    # initializer of a class that declares none (its constants are the declarations' values).
    nothing_to_do: bool = False
    # The instance initializer of a class that declares no constructor: it only runs the base
    # class's, unless a source says otherwise.
    base_class: TypeDecl = None
    # The instance variable a getter or setter marked `[field("_name")]` stands for: the build
    # writes its body, unless a source defines it.
    field_name: str = None
    # The data member of the class's native instance type that a getter or setter marked
    # `[member("name")]` stands for: the build writes its body, unless a source defines it.
    member_name: str = None
    # The member function of the class's native instance type that a method marked
    # `[forward("name")]` only calls with its own arguments: the build writes its body, unless a
    # source defines it.
    forward_name: str = None
    # For a compiled instance getter or setter without a mark: the instance variables of its
    # class that a `[field]` mark could name (of the accessor's type), and whether its class
    # has a native instance type a `[member]` mark could name a data member of. Checks read
    # them to find hand-written accessors that a mark would do for.
    fitting_fields: tuple = ()
    native_instance: bool = False
    # For a compiled instance method without a mark, of a class with a native instance type and
    # without a rest parameter: a `[forward]` mark could stand for it.
    forwardable: bool = False
    # The C++ expression a compiled method marked `[answer(value)]` returns whatever it is given
    # (the device's fixed answer): the build writes its body, unless a source defines it.
    answer: str = None
    accessor: str = ""  # "get" or "set" for a getter or a setter


@dataclass
class Block:
    abc: A.AbcFile
    methods: list  # MethodSym per method index
    native_classes: list
    classes: list = field(default_factory=list)  # (C++ name, class index)
    pool_constants: list = field(default_factory=list)  # (C++ name, table index, table kind)


class Compiler:
    def __init__(self, sources, imports=(), interpreted=False):
        """sources and imports: lists of (path, text). Imports only supply declarations.

        An interpreted block gives every method without an asm body a bytecode body of its own:
        constructors call the base constructor, script initializers create and bind their classes,
        other methods return. Such a block needs no compiled functions."""
        self.interpreted = interpreted
        self.abc = A.AbcFile()
        self.pools = PoolBuilder(self.abc)
        self.files = [(parse_source(text, path), True) for path, text in sources]
        self.files += [(parse_source(text, path), False) for path, text in imports]
        self.types = {}
        self.namespaces = {}  # qualified name -> uri
        self.methods = []
        self.cpp_names = {}
        self.native_classes = []
        self._imports_cache = {}
        self._private_namespaces = {}
        self._trait_lines = {}  # id of a trait -> source line, for messages
        self.pool_constants = {}  # C++ name -> (index, table kind, (path, line))

    # Entry point.

    def compile(self):
        for source, emitted in self.files:
            for package, item in _definitions(source):
                self._declare(package, item, source.path, emitted)
        for name in BUILTIN_TYPES:
            self.types.setdefault(name, TypeDecl("", name, "public", False))
        self.types.setdefault(f"{VECTOR_PACKAGE}.Vector", TypeDecl(VECTOR_PACKAGE, "Vector", "public", False))
        self.pools.string("")
        classes = self._ordered_classes()
        for index, decl in enumerate(classes):
            decl.class_index = index
        self.abc.instances = [None] * len(classes)
        self.abc.classes = [None] * len(classes)
        for source, emitted in self.files:
            if emitted:
                self._compile_script(source)
        for i, inst in enumerate(self.abc.instances):
            if inst is None:
                raise ToolError(f"class {classes[i].qualified} was not compiled", classes[i].path)
        self._check_pool_constants()
        class_names = [(_cpp_qualified(d.package, d.name), d.class_index) for d in classes]
        return Block(self.abc, self.methods, self.native_classes, class_names,
                     [(name, index, kind) for name, (index, kind, _) in self.pool_constants.items()])

    # Declarations.

    def _declare(self, package, item, path, emitted):
        if isinstance(item, ClassDef):
            qualified = f"{package}.{item.name}" if package else item.name
            previous = self.types.get(qualified)
            if previous is not None and previous.node is not None:
                raise ToolError(f"{qualified} is declared twice (first in {previous.path}:{previous.node.line})",
                                path, item.line)
            visibility = next((a for a in item.attrs if a in ("public", "private")), "internal")
            decl = TypeDecl(package, item.name, visibility, item.interface, item, path, emitted)
            decl.native = self._native_class_metadata(item, path)
            self.types[qualified] = decl
        elif isinstance(item, NamespaceDef):
            qualified = f"{package}.{item.name}" if package else item.name
            uri = item.uri if item.uri is not None else (f"{package}:{item.name}" if package else item.name)
            self.namespaces[qualified] = uri

    def _native_class_metadata(self, cls, path):
        result = {}
        for meta in cls.metadata:
            if meta.name != "native":
                continue
            if result:
                raise ToolError("a class carries one native metadata", path, meta.line)
            for key, value in meta.items:
                if key not in NATIVE_CLASS_KEYS:
                    raise ToolError(f"unknown native class key {key!r} (known: {', '.join(sorted(NATIVE_CLASS_KEYS))})",
                                    path, meta.line)
                result[key] = value
            if cls.interface:
                raise ToolError("an interface has no native types", path, meta.line)
            if "cls" not in result:
                raise ToolError("native class metadata names the class object type with cls=", path, meta.line)
            # The values become C++ source: only names are taken.
            for key in ("cls", "instance"):
                if key in result and not CPP_NAME.fullmatch(result[key]):
                    raise ToolError(f"{key}={result[key]!r} is not a C++ type name", path, meta.line)
            for key in ("classSlots", "instanceSlots"):
                if key in result and not re.fullmatch(r"[A-Za-z_]\w*", result[key]):
                    raise ToolError(f"{key}={result[key]!r} is not a C++ member name", path, meta.line)
            if result.get("methods", "auto") != "auto":
                raise ToolError("methods= takes the value auto", path, meta.line)
            for flag in ("classFlag", "restrictInheritance", "instanceFlag"):
                if result.get(flag, "false") not in ("true", "false"):
                    raise ToolError(f"{flag} is true or false", path, meta.line)
            result["line"] = meta.line
        return result

    def _ordered_classes(self):
        """Classes of the block with each base and interface before the classes that use them."""
        emitted = [d for d in self.types.values() if d.emitted and d.node is not None]
        # Files marked `script classes first` give their classes the first indexes; the script
        # table keeps file order.
        first = {source.path for source, _ in self.files if source.classes_first}
        emitted.sort(key=lambda d: d.path not in first)
        order = []
        state = {}

        def visit(decl, chain):
            if state.get(decl.qualified) == "done":
                return
            if state.get(decl.qualified) == "active":
                raise ToolError(f"class {decl.qualified} inherits from itself", decl.path, decl.node.line)
            state[decl.qualified] = "active"
            refs = decl.node.extends + decl.node.implements
            if not decl.node.extends and not decl.interface and decl.qualified != "Object":
                refs = [TypeRef("Object", line=decl.node.line)] + refs
            for ref in refs:
                base = self._find_type(ref, decl.package, decl.path, self._imports_of(decl.path))
                if base.emitted and base.node is not None:
                    visit(base, chain + [decl])
            state[decl.qualified] = "done"
            order.append(decl)

        for decl in emitted:
            visit(decl, [])
        return order

    def _imports_of(self, path):
        if path not in self._imports_cache:
            self._imports_cache[path] = self._collect_imports(path)
        return self._imports_cache[path]

    def _collect_imports(self, path):
        for source, _ in self.files:
            if source.path == path:
                return [item.name for package, item in _definitions(source, imports=True)
                        if isinstance(item, Import)]
        return []

    # Name resolution.

    def _find_type(self, ref, package, path, imports):
        name = ref.name
        if name in self.types and "." in name:
            return self._visible(self.types[name], path, ref)
        candidates = []
        for imported in imports:
            if imported.endswith(".*"):
                qualified = f"{imported[:-2]}.{name}"
            elif imported.rsplit(".", 1)[-1] == name:
                qualified = imported
            else:
                continue
            if qualified in self.types and qualified not in candidates:
                candidates.append(qualified)
        own = f"{package}.{name}" if package else name
        if not candidates and own in self.types:
            candidates.append(own)
        if not candidates and name in self.types:
            candidates.append(name)
        if not candidates and name == "Vector":
            candidates.append(f"{VECTOR_PACKAGE}.Vector")
        if not candidates:
            raise ToolError(f"unknown type {name}", path, ref.line)
        if len(candidates) > 1:
            raise ToolError(f"type {name} is ambiguous: {', '.join(candidates)}", path, ref.line)
        return self._visible(self.types[candidates[0]], path, ref)

    def _visible(self, decl, path, ref):
        if decl.visibility == "private" and decl.path != path and path is not None:
            raise ToolError(f"class {decl.qualified} is private to {decl.path}", path, ref.line)
        return decl

    def _find_namespace(self, name, package, path, line, imports):
        if name in self.namespaces and "." in name:
            return self.namespaces[name]
        candidates = [imported for imported in imports
                      if imported.rsplit(".", 1)[-1] == name and imported in self.namespaces]
        candidates += [f"{imp[:-2]}.{name}" for imp in imports
                       if imp.endswith(".*") and f"{imp[:-2]}.{name}" in self.namespaces]
        for qualified in (f"{package}.{name}" if package else name, name):
            if not candidates and qualified in self.namespaces:
                candidates.append(qualified)
        if not candidates:
            raise ToolError(f"unknown namespace {name}", path, line)
        return self.namespaces[candidates[0]]

    def _type_multiname(self, ref, ctx):
        if ref.name == "*":
            return 0
        if ref.name == "void":
            return self.pools.qname(self.pools.namespace(A.NS_PACKAGE, ""), "void")
        decl = self._find_type(ref, ctx.package, ctx.path, ctx.imports)
        base = self._decl_multiname(decl)
        if ref.params:
            if decl.qualified != f"{VECTOR_PACKAGE}.Vector" and decl.name != "Vector":
                raise ToolError(f"{ref.name} takes no type parameter", ctx.path, ref.line)
            return self.pools.typename(base, [self._type_multiname(p, ctx) for p in ref.params])
        if decl.name == "Vector" and decl.package == VECTOR_PACKAGE:
            raise ToolError("Vector needs a type parameter: Vector.<T>", ctx.path, ref.line)
        return base

    def _decl_multiname(self, decl, marker=""):
        if decl.visibility == "private":
            return self.pools.qname(self._private_namespace(decl.path), decl.name)
        kind = A.NS_PACKAGE if decl.visibility == "public" else A.NS_INTERNAL
        return self.pools.qname(self.pools.namespace(kind, decl.package + marker), decl.name)

    def _private_namespace(self, path):
        """One private namespace per file, shared by its private definitions."""
        if path not in self._private_namespaces:
            named = next((source.private_name for source, _ in self.files
                          if source.path == path and source.private_name is not None), None)
            stem = named if named is not None else re.sub(r"\W", "_", os.path.splitext(os.path.basename(path))[0])
            self._private_namespaces[path] = self.pools.private_namespace(stem)
        return self._private_namespaces[path]

    def _machine_form(self, ref, ctx):
        if ref.name in ("*", "void"):
            return "Atom"
        decl = self._find_type(ref, ctx.package, ctx.path, ctx.imports)
        if ref.params:
            # A typed vector is an instance of one of the four vector classes.
            element = ref.params[0].name
            suffix = {"int": "int", "uint": "uint", "Number": "double"}.get(element, "object")
            decl = self.types.get(f"{VECTOR_PACKAGE}.Vector${suffix}", decl)
        return self._decl_form(decl, ctx)

    def _decl_form(self, decl, ctx):
        """Machine form of values of a class: by its script type, then by its native instance type."""
        if decl.package == "" and decl.name == "Object":
            return "Atom"
        if decl.package == "" and decl.name in PRIMITIVE_FORMS:
            return PRIMITIVE_FORMS[decl.name]
        native = self._native_instance(decl, ctx)
        if native and native not in NATIVE_PRIMITIVES:
            return f"{native}*"
        return "ScriptObject*"

    def _native_instance(self, decl, ctx):
        """The C++ instance type of a class: its own, or that of the nearest base that has one."""
        seen = set()
        while decl is not None and decl.qualified not in seen:
            seen.add(decl.qualified)
            if decl.native.get("instance"):
                return decl.native["instance"]
            if decl.node is None or not decl.node.extends or decl.interface:
                return None
            decl = self._find_type(decl.node.extends[0], decl.package, decl.path, self._imports_of(decl.path))
        return None

    # Scripts.

    def _compile_script(self, source):
        stem = re.sub(r"\W", "_", os.path.splitext(os.path.basename(source.path))[0])
        script_ctx = _Context(self, source.path, "", [], self._private_namespace(source.path))
        traits = []
        # The script object's type extends Object.
        slot_ids = _SlotCounter(self._slot_total(self.types["Object"]))
        for package, item in _definitions(source):
            imports = [i.name for p, i in _definitions(source, imports=True) if isinstance(i, Import) and p == package]
            ctx = script_ctx.with_package(package, imports)
            if isinstance(item, Import):
                continue
            if isinstance(item, ClassDef):
                traits.append(self._compile_class(item, ctx, slot_ids))
            elif isinstance(item, FunctionDef):
                traits += self._compile_function_trait(item, ctx, None, static=False)
            elif isinstance(item, VarDef):
                traits.append(self._compile_slot(item, ctx, None, slot_ids))
            elif isinstance(item, NamespaceDef):
                traits.append(self._compile_namespace_def(item, ctx, slot_ids))
            elif isinstance(item, PoolDef):
                self._compile_pool(item, ctx)
        self._check_unique(traits, "the script", ctx_for_lines=source.path)
        init = source.script_init or InitDef("compiled", _default_options(), line=1)
        default_code = None
        if self.interpreted:
            default_code = self._script_init_code(traits)
        init_index = self._new_method(init, script_ctx, [], TypeRef("*"), f"{stem}$init", 0,
                                      receiver="ScriptObject*", cpp_name=cpp_identifier(f"{stem}_script_init"),
                                      default_code=default_code)
        self.abc.scripts.append(A.Script(init_index, traits))

    def _compile_class(self, cls, ctx, slot_ids):
        decl = self.types[f"{ctx.package}.{cls.name}" if ctx.package else cls.name]
        for attr in cls.attrs:
            if attr not in ("public", "internal", "private", "final", "dynamic", "sealed"):
                raise ToolError(f"attribute {attr} does not apply to a class", ctx.path, cls.line)
        if "dynamic" in cls.attrs and "sealed" in cls.attrs:
            raise ToolError("a class is either dynamic or sealed", ctx.path, cls.line)
        if cls.interface and set(cls.attrs) & {"final", "dynamic", "sealed"}:
            raise ToolError("an interface is neither final, dynamic nor sealed", ctx.path, cls.line)
        class_ctx = ctx.with_class(decl)
        name_mn = self._decl_multiname(decl, self._api_marker(cls.metadata, ctx))
        qualified_uri = f"{ctx.package}:{cls.name}" if ctx.package else cls.name
        flags = 0
        super_name = 0
        interfaces = []
        protected_ns = 0
        if cls.interface:
            flags |= A.CLASS_INTERFACE
            interfaces = [self._type_multiname(ref, ctx) for ref in cls.extends]
            for ref in cls.extends:
                if not self._find_type(ref, ctx.package, ctx.path, ctx.imports).interface:
                    raise ToolError(f"interface {cls.name} extends {ref.name}, which is not an interface",
                                    ctx.path, ref.line)
        else:
            if "dynamic" not in cls.attrs:
                flags |= A.CLASS_SEALED
            if "final" in cls.attrs:
                flags |= A.CLASS_FINAL
            flags |= A.CLASS_PROTECTED_NS
            protected_ns = self.pools.namespace(A.NS_PROTECTED, qualified_uri)
            if cls.extends:
                base = self._find_type(cls.extends[0], ctx.package, ctx.path, ctx.imports)
                if base.interface:
                    raise ToolError(f"class {cls.name} extends interface {base.name}; implement it instead",
                                    ctx.path, cls.line)
                if base.node is not None and "final" in base.node.attrs:
                    raise ToolError(f"class {cls.name} cannot extend final class {base.name}", ctx.path, cls.line)
                super_name = self._type_multiname(cls.extends[0], ctx)
            elif decl.qualified != "Object":
                super_name = self._type_multiname(TypeRef("Object", line=cls.line), ctx)
            for ref in cls.implements:
                if not self._find_type(ref, ctx.package, ctx.path, ctx.imports).interface:
                    raise ToolError(f"class {cls.name} implements {ref.name}, which is not an interface",
                                    ctx.path, ref.line)
                interfaces.append(self._type_multiname(ref, ctx))
        instance_traits, class_traits = [], []
        # Slot ids continue after the slots of the bases: the instance type's base is the class's
        # base, the class object type's base is Class.
        instance_slots = _SlotCounter(sum(self._own_slot_count(base) for base in self._base_chain(decl)))
        class_slots = _SlotCounter(self._slot_total(self.types["Class"]))
        constructor = None
        for member in _flatten(cls.members):
            if isinstance(member, FunctionDef) and member.name == cls.name and not member.accessor:
                if cls.interface:
                    raise ToolError("an interface has no constructor", ctx.path, member.line)
                if constructor is not None:
                    raise ToolError(f"class {cls.name} has two constructors", ctx.path, member.line)
                constructor = member
        receiver = self._instance_receiver(decl, class_ctx)
        class_receiver = f"{decl.native['cls']}*" if decl.native.get("cls") else "ClassClosure*"
        iinit = self._compile_constructor(cls, constructor, class_ctx, receiver)
        decl.constructor = self.methods[-1]
        bases = self._base_chain(decl)
        if constructor is None and not cls.interface and bases:
            decl.constructor.base_class = bases[-1]
        # The instance fields that `[field("_name")]` accessors may stand for.
        self._class_fields = {m.name: m for m in _flatten(cls.members)
                              if isinstance(m, VarDef) and "static" not in m.attrs}
        for member in _flatten(cls.members):
            if member is constructor:
                continue
            static = "static" in member.attrs
            if cls.interface and not isinstance(member, FunctionDef):
                raise ToolError("an interface declares only methods", ctx.path, member.line)
            if isinstance(member, FunctionDef):
                target = class_traits if static else instance_traits
                target += self._compile_function_trait(member, class_ctx, decl, static,
                                                       class_receiver if static else receiver)
            elif isinstance(member, VarDef):
                if static:
                    class_traits.append(self._compile_slot(member, class_ctx, decl, class_slots))
                else:
                    instance_traits.append(self._compile_slot(member, class_ctx, decl, instance_slots))
            elif isinstance(member, NamespaceDef):
                if not static:
                    raise ToolError("a namespace inside a class is static", ctx.path, member.line)
                class_traits.append(self._compile_namespace_def(member, class_ctx, class_slots))
        self._check_unique(instance_traits, f"class {cls.name}", ctx_for_lines=ctx.path)
        self._check_unique(class_traits, f"the statics of class {cls.name}", ctx_for_lines=ctx.path)
        cinit_def = cls.static_init or InitDef("compiled", _default_options(), line=cls.line)
        cinit = self._new_method(cinit_def, class_ctx, [], TypeRef("*"), f"{cls.name}$cinit", 0,
                                 receiver=class_receiver, cpp_name=self._cpp_name(class_ctx, "cinit"))
        if cls.static_init is None:
            self.methods[-1].nothing_to_do = True
        index = decl.class_index
        self.abc.instances[index] = A.Instance(name_mn, super_name, flags, protected_ns, interfaces, iinit,
                                               instance_traits)
        self.abc.classes[index] = A.ClassInfo(cinit, class_traits)
        if decl.native:
            self._record_native_class(decl, ctx)
        trait = A.Trait(self._definition_name(cls.attrs, ctx, cls.line, cls.name, metadata=cls.metadata),
                        A.TRAIT_CLASS, slot_id=slot_ids.next(), class_index=index)
        trait.metadata = self._metadata(cls.metadata, ctx, native=True)
        self._trait_lines[id(trait)] = cls.line
        return trait

    def _compile_pool(self, pool, ctx):
        resolver = _AsmResolver(self, ctx)
        fmt = {"int": "int", "uint": "uint", "double": "double", "string": "string", "namespace": "namespace",
               "name": "multiname"}
        for entry in pool.entries:
            if entry.name in self.pool_constants:
                first = self.pool_constants[entry.name][2]
                raise ToolError(f"pool constant {entry.name} is defined twice (first at {first[0]}:{first[1]})",
                                ctx.path, entry.line)
            try:
                index = resolver.resolve(fmt[entry.kind], entry.text)
            except ToolError as error:
                if error.path is None:
                    raise ToolError(error.message, ctx.path, entry.line) from None
                raise
            self.pool_constants[entry.name] = (index, entry.kind, (ctx.path, entry.line))

    def _check_pool_constants(self):
        """An entry given as #N must exist once the block is complete."""
        tables = {"int": "int", "uint": "uint", "double": "double", "string": "string", "namespace": "namespace",
                  "name": "multiname"}
        for name, (index, kind, where) in self.pool_constants.items():
            if not 0 < index <= len(self.abc.pool(tables[kind])):
                raise ToolError(f"pool constant {name}: {kind} {index} is not in the block", *where)

    def _script_init_code(self, traits):
        """Bytecode that creates each class of the script, inside the scopes of its bases, and binds it."""
        lines = ["getlocal0", "pushscope"]
        # In class order, so that a base of the same script exists before its subclasses.
        for trait in sorted((t for t in traits if t.kind == A.TRAIT_CLASS), key=lambda t: t.class_index):
            decl = next(d for d in self.types.values() if d.class_index == trait.class_index and d.emitted)
            bases = self._base_chain(decl)
            lines.append("getscopeobject 0")
            for base in bases:
                lines += [f"getlex #{self._decl_multiname(base)}", "pushscope"]
            lines.append(f"getlex #{self._decl_multiname(bases[-1])}" if bases else "pushnull")
            lines.append(f"newclass #{trait.class_index}")
            lines += ["popscope"] * len(bases)
            lines.append(f"initproperty #{trait.name}")
        lines.append("returnvoid")
        return "\n".join(lines)

    def _base_chain(self, decl):
        """The bases of a class from Object down, as far as the declarations tell them."""
        chain = []
        current = decl
        while not current.interface and current.qualified != "Object":
            node = current.node
            if node is not None and node.extends:
                base = self._find_type(node.extends[0], current.package, current.path, self._imports_of(current.path))
            else:
                base = self.types["Object"]
            chain.insert(0, base)
            if base.node is None and base.qualified != "Object":
                chain.insert(0, self.types["Object"])
                break
            current = base
        return chain

    def _slot_total(self, decl):
        """Instance slots of a type, its bases' included, as far as the declarations tell them."""
        return sum(self._own_slot_count(d) for d in self._base_chain(decl) + [decl])

    @staticmethod
    def _own_slot_count(decl):
        """Instance slots a class declares itself (its non-static variables and constants)."""
        if decl.node is None or decl.interface:
            return 0
        return sum(1 for m in _flatten(decl.node.members) if isinstance(m, VarDef) and "static" not in m.attrs)

    def _record_native_class(self, decl, ctx):
        native = decl.native
        instance = native.get("instance")
        self.native_classes.append(NativeClass(
            decl.class_index, decl.qualified, native["cls"], instance,
            tuple(native.get(f, "false") == "true" for f in ("classFlag", "restrictInheritance", "instanceFlag")),
            native.get("classSlots"), native.get("instanceSlots")))
        if instance is None and native.get("instanceSlots"):
            raise ToolError("instanceSlots needs an instance type", ctx.path, native["line"])
        if instance in NATIVE_PRIMITIVES and native.get("instanceSlots"):
            raise ToolError(f"a {instance} instance has no slots member", ctx.path, native["line"])

    def _instance_receiver(self, decl, ctx):
        """Receivers take the form of their class's values: Number methods a double, Math ones an object."""
        if decl.interface:
            return "Atom"
        return self._decl_form(decl, ctx)

    def _compile_constructor(self, cls, constructor, ctx, receiver):
        if cls.interface:
            # An interface has an instance initializer without a body, like its methods.
            init = InitDef("none", _default_options(), line=cls.line)
            return self._new_method(init, ctx, [], TypeRef("*"), cls.name, 0, receiver=receiver,
                                    cpp_name=None, interface=True)
        if constructor is None:
            init = InitDef("compiled", _default_options(), line=cls.line)
            return self._new_method(init, ctx, [], TypeRef("*"), cls.name, 0, receiver=receiver,
                                    cpp_name=self._cpp_name(ctx, "iinit"), default_code=self._constructor_code(ctx.decl))
        for attr in constructor.attrs:
            if attr not in ("public",):
                raise ToolError(f"a constructor cannot be {attr}", ctx.path, constructor.line)
        return self._new_method(constructor, ctx, constructor.params, TypeRef("*"), cls.name, constructor.line,
                                receiver=receiver, cpp_name=self._cpp_name(ctx, "iinit"),
                                default_code=self._constructor_code(ctx.decl))

    def _constructor_code(self, decl):
        if decl.qualified == "Object":
            return "getlocal0\npushscope\nreturnvoid"
        return "getlocal0\npushscope\ngetlocal0\nconstructsuper 0\nreturnvoid"

    def _compile_function_trait(self, func, ctx, decl, static, receiver="ScriptObject*"):
        allowed = VISIBILITY | {"static", "final", "override", "native"} if decl else VISIBILITY | {"native"}
        for attr in func.attrs:
            if attr not in allowed and not _is_namespace_attribute(attr):
                raise ToolError(f"attribute {attr} does not apply here", ctx.path, func.line)
        if static and ("override" in func.attrs or "final" in func.attrs):
            raise ToolError("a static method is neither final nor override", ctx.path, func.line)
        if func.closure:
            if func.accessor:
                raise ToolError("a closure is not an accessor", ctx.path, func.line)
            if set(func.attrs) - {"native"}:
                raise ToolError("a closure takes no attributes", ctx.path, func.line)
            if func.metadata:
                raise ToolError("a closure carries no metadata: it has no trait", ctx.path, func.line)
            self._new_method(func, ctx, func.params, func.return_type, func.name, func.line, receiver="Atom",
                             cpp_name=self._cpp_name(ctx, "closure_" + _cpp_ident(func.name), func.line))
            return []
        interface = decl is not None and decl.interface
        if interface:
            if func.body != "none" or "native" in func.attrs:
                raise ToolError("an interface method has no body", ctx.path, func.line)
            if set(func.attrs) - {"public"}:
                raise ToolError("interface methods take no attributes", ctx.path, func.line)
            name_mn = self.pools.qname(self.pools.namespace(A.NS_NAMESPACE, decl.qualified.replace(
                f"{decl.package}.", f"{decl.package}:") if decl.package else decl.name), func.name)
        else:
            if "native" in func.attrs and func.body != "none":
                raise ToolError("a native method has no body", ctx.path, func.line)
            name_mn = self._definition_name(func.attrs, ctx, func.line, func.name, member=decl is not None,
                                            static=static, metadata=func.metadata)
        prefix = {"get": "get_", "set": "set_", "": ""}[func.accessor]
        ns_part = self._namespace_cpp_part(func.attrs)
        cpp_member = ("static_" if static else "") + ns_part + prefix + _cpp_ident(func.name)
        if func.accessor == "get" and func.params:
            raise ToolError("a getter takes no parameters", ctx.path, func.line)
        if func.accessor == "set" and (len(func.params) != 1 or func.params[0].rest):
            raise ToolError("a setter takes one parameter", ctx.path, func.line)
        index = self._new_method(func, ctx, func.params, func.return_type, func.name, func.line, receiver=receiver,
                                 cpp_name=self._cpp_name(ctx, cpp_member, func.line), interface=interface,
                                 static=static, decl=decl)
        field_meta = [m for m in func.metadata if m.name == "field"]
        member_meta = [m for m in func.metadata if m.name == "member"]
        answer_meta = [m for m in func.metadata if m.name == "answer"]
        forward_meta = [m for m in func.metadata if m.name == "forward"]
        if len([m for m in (field_meta, member_meta, answer_meta, forward_meta) if m]) > 1:
            raise ToolError("a method has one generated body: a field, a member, an answer or a forward", ctx.path,
                            func.line)
        self.methods[index].accessor = func.accessor
        if answer_meta:
            self.methods[index].answer = self._answer_of(func, answer_meta, ctx, decl)
        if forward_meta:
            self.methods[index].forward_name = self._forward_of(func, forward_meta, ctx, decl, static)
        if field_meta:
            self.methods[index].field_name = self._field_of_accessor(func, field_meta, ctx, decl, static)
        elif member_meta:
            self.methods[index].member_name = self._member_of_accessor(func, member_meta, ctx, decl, static)
        elif self._plain_compiled_accessor(func, decl, static):
            self.methods[index].fitting_fields = tuple(
                name for name, var in self._class_fields.items() if self._field_fits(func, var, ctx, self._type_identity))
            self.methods[index].native_instance = self._has_native_instance(decl)
        if not (field_meta or member_meta or answer_meta or forward_meta):
            self.methods[index].forwardable = (
                not static and "native" not in func.attrs and func.body == "none" and decl is not None
                and not decl.interface and not any(p.rest for p in func.params) and self._has_native_instance(decl))
        kind = {"": A.TRAIT_METHOD, "get": A.TRAIT_GETTER, "set": A.TRAIT_SETTER}[func.accessor]
        attrs = (A.ATTR_FINAL if "final" in func.attrs else 0) | (A.ATTR_OVERRIDE if "override" in func.attrs else 0)
        trait = A.Trait(name_mn, kind, attrs, method=index)
        # The field metadata only tells the build what to write: it is no part of the block.
        trait.metadata = self._metadata([m for m in func.metadata if m.name not in ("field", "member", "answer", "forward")], ctx,
                                        native="native" in func.attrs)
        self._trait_lines[id(trait)] = func.line
        return [trait]

    def _field_of_accessor(self, func, metas, ctx, decl, static):
        """The field a `[field("_name")]` accessor reads or writes: one of its class's instance
        variables, of the type the getter answers or the setter takes."""
        meta = metas[0]
        if len(metas) > 1 or len(meta.items) != 1 or meta.items[0][0] is not None:
            raise ToolError('an accessor names one field: [field("_name")]', ctx.path, meta.line)
        if not func.accessor or static or "native" in func.attrs or func.body != "none" or decl is None:
            raise ToolError("field metadata belongs to a class's compiled getters and setters", ctx.path,
                            meta.line)
        name = meta.items[0][1]
        var = self._class_fields.get(name)
        if var is None:
            raise ToolError(f"the class declares no instance variable {name}", ctx.path, meta.line)
        if not self._field_fits(func, var, ctx, self._type_multiname):
            raise ToolError(f"the accessor's type is not the type of {name}", ctx.path, meta.line)
        return name

    def _field_fits(self, func, var, ctx, type_key):
        """Whether the accessor's type is the variable's (a getter may answer an int or uint
        variable as a Number); type_key tells types apart."""
        value_type = func.return_type if func.accessor == "get" else func.params[0].type
        widened = func.accessor == "get" and value_type.name == "Number" and var.type.name in ("int", "uint")
        return widened or (self._machine_form(value_type, ctx) == self._machine_form(var.type, ctx) and
                           type_key(value_type, ctx) == type_key(var.type, ctx))

    def _type_identity(self, ref, ctx):
        """A type told apart as _type_multiname does, without adding names to the tables."""
        if ref.name in ("*", "void"):
            return ref.name
        decl = self._find_type(ref, ctx.package, ctx.path, ctx.imports)
        return (id(decl), tuple(self._type_identity(p, ctx) for p in ref.params))

    @staticmethod
    def _plain_compiled_accessor(func, decl, static):
        return (bool(func.accessor) and not static and "native" not in func.attrs and func.body == "none"
                and decl is not None and not decl.interface)

    @staticmethod
    def _has_native_instance(decl):
        instance = (decl.native or {}).get("instance")
        return bool(instance) and instance not in ("double", "int32", "uint32", "bool")

    def _answer_of(self, func, metas, ctx, decl):
        """The C++ expression of a `[answer(value)]` method's fixed result, from the value as its
        result type reads it: nothing for a setter or a void method, true or false for a
        Boolean, a number for int, uint and Number, a text or null for a String, null for
        another class, and undefined, null, true or false for an untyped or Object result."""
        meta = metas[0]
        if len(metas) > 1 or len(meta.items) > 1 or (meta.items and meta.items[0][0] is not None):
            raise ToolError("an answer is one value: [answer(value)]", ctx.path, meta.line)
        if "native" in func.attrs or func.body != "none" or (decl is not None and decl.interface):
            raise ToolError("answer metadata belongs to compiled methods", ctx.path, meta.line)
        value = meta.items[0][1] if meta.items else None
        result = TypeRef("void") if func.accessor == "set" else func.return_type
        if result.name == "void":
            if value is not None:
                raise ToolError("a setter or a void method answers nothing: [answer]", ctx.path, meta.line)
            return "undefinedAtom"
        if value is None:
            raise ToolError("the answer needs a value of the result type", ctx.path, meta.line)
        form = self._machine_form(result, ctx)
        answer = None
        if form == "bool":
            answer = value if value in ("true", "false") else None
        elif form in ("int32_t", "uint32_t", "double"):
            answer = self._number_answer(value, form)
        elif form == "String*":
            if value == "null":
                answer = "nullptr"
            elif re.fullmatch(r"[ -~]*", value):
                escaped = value.replace("\\", "\\\\").replace('"', '\\"')
                answer = f'env->toplevel()->core()->internConstantStringLatin1("{escaped}")'
        elif form == "Atom":
            answer = {"undefined": "undefinedAtom", "null": "nullObjectAtom", "true": "trueAtom",
                      "false": "falseAtom"}.get(value)
        elif value == "null":
            answer = "nullptr"
        if answer is None:
            raise ToolError(f"{value!r} is no answer of type {result.name}", ctx.path, meta.line)
        return answer

    @staticmethod
    def _number_answer(value, form):
        try:
            number = float(value)
        except ValueError:
            return None
        if form == "double":
            if math.isnan(number):
                return "std::numeric_limits<double>::quiet_NaN()"
            if math.isinf(number):
                return ("-" if number < 0 else "") + "std::numeric_limits<double>::infinity()"
            return repr(number)
        low, high = (-2**31, 2**31 - 1) if form == "int32_t" else (0, 2**32 - 1)
        if number != int(number) or not low <= number <= high:
            return None
        return f"{int(number)}" if form == "int32_t" else f"{int(number)}u"

    def _member_of_accessor(self, func, metas, ctx, decl, static):
        """The data member a `[member("name")]` accessor reads or writes: a member of its class's
        native instance type, which the C++ compiler checks when it compiles the generated body."""
        meta = metas[0]
        if len(metas) > 1 or len(meta.items) != 1 or meta.items[0][0] is not None:
            raise ToolError('an accessor names one member: [member("name")]', ctx.path, meta.line)
        if not self._plain_compiled_accessor(func, decl, static):
            raise ToolError("member metadata belongs to a class's compiled getters and setters", ctx.path,
                            meta.line)
        if not self._has_native_instance(decl):
            raise ToolError("member metadata needs a class whose instances have a native type", ctx.path,
                            meta.line)
        name = meta.items[0][1]
        if not re.fullmatch(r"[A-Za-z_]\w*", name or ""):
            raise ToolError(f"{name!r} is not the name of a data member", ctx.path, meta.line)
        return name

    def _forward_of(self, func, metas, ctx, decl, static):
        """The member function a `[forward("name")]` method calls on its receiver's native object
        with its own arguments, in order; the C++ compiler checks the function, its parameters
        and its result when it compiles the generated body."""
        meta = metas[0]
        if len(metas) > 1 or len(meta.items) != 1 or meta.items[0][0] is not None:
            raise ToolError('a method forwards to one member function: [forward("name")]', ctx.path, meta.line)
        if (static or "native" in func.attrs or func.body != "none" or decl is None or decl.interface
                or any(p.rest for p in func.params)):
            raise ToolError("forward metadata belongs to a class's compiled instance methods without a rest "
                            "parameter", ctx.path, meta.line)
        if not self._has_native_instance(decl):
            raise ToolError("forward metadata needs a class whose instances have a native type", ctx.path, meta.line)
        name = meta.items[0][1]
        if not re.fullmatch(r"[A-Za-z_]\w*", name or ""):
            raise ToolError(f"{name!r} is not the name of a member function", ctx.path, meta.line)
        return name

    def _compile_slot(self, var, ctx, decl, slot_ids):
        for attr in var.attrs:
            if attr not in VISIBILITY | {"static"} and not _is_namespace_attribute(attr):
                raise ToolError(f"attribute {attr} does not apply to a variable", ctx.path, var.line)
        name_mn = self._definition_name(var.attrs, ctx, var.line, var.name, member=decl is not None,
                                        static="static" in var.attrs, metadata=var.metadata)
        trait = A.Trait(name_mn, A.TRAIT_CONST if var.const else A.TRAIT_SLOT, slot_id=slot_ids.next(),
                        type_name=self._type_multiname(var.type, ctx))
        if var.default is not None and var.default.kind != "undefined":
            trait.value_index, trait.value_kind = self._constant(var.default, var.type, ctx)
        trait.metadata = self._metadata(var.metadata, ctx)
        self._trait_lines[id(trait)] = var.line
        return trait

    def _compile_namespace_def(self, nsdef, ctx, slot_ids):
        uri = self.namespaces.get(f"{ctx.package}.{nsdef.name}" if ctx.package else nsdef.name)
        if uri is None:  # a namespace declared inside a class
            uri = nsdef.uri if nsdef.uri is not None else nsdef.name
        attrs = [a for a in nsdef.attrs if a != "static"]
        name_mn = self._definition_name(attrs, ctx, nsdef.line, nsdef.name, member=ctx.decl is not None,
                                        static="static" in nsdef.attrs, metadata=nsdef.metadata)
        trait = A.Trait(name_mn, A.TRAIT_CONST, slot_id=slot_ids.next(),
                        type_name=self._type_multiname(TypeRef("Namespace", line=nsdef.line), ctx),
                        value_index=self.pools.namespace(A.NS_NAMESPACE, uri), value_kind=A.NS_NAMESPACE)
        trait.metadata = self._metadata(nsdef.metadata, ctx)
        self._trait_lines[id(trait)] = nsdef.line
        return trait

    def _definition_name(self, attrs, ctx, line, name, member=False, static=False, metadata=()):
        """The qualified name of a definition from its attributes; internal by default. [API("n")]
        metadata appends the API version marker of index n to the namespace URI."""
        visibility = [a for a in attrs if a in VISIBILITY]
        user = [a for a in attrs if a not in VISIBILITY and a not in
                {"static", "final", "override", "native", "dynamic", "sealed"}]
        if len(visibility) + len(user) > 1:
            raise ToolError("a definition has one visibility or namespace attribute", ctx.path, line)
        marker = self._api_marker(metadata, ctx)
        if user:
            kind, uri = A.NS_NAMESPACE, self._find_namespace(user[0], ctx.package, ctx.path, line, ctx.imports)
        else:
            vis = visibility[0] if visibility else "internal"
            if vis == "private":
                if marker:
                    raise ToolError("private definitions carry no API version", ctx.path, line)
                return self.pools.qname(ctx.private_ns, name)
            if vis == "public":
                kind, uri = A.NS_PACKAGE, "" if member else ctx.package
            elif vis == "internal":
                kind, uri = A.NS_INTERNAL, ctx.package
            else:
                if ctx.decl is None:
                    raise ToolError("protected applies to class members", ctx.path, line)
                kind = A.NS_STATIC_PROTECTED if static else A.NS_PROTECTED
                uri = f"{ctx.package}:{ctx.decl.name}" if ctx.package else ctx.decl.name
        return self.pools.qname(self.pools.namespace(kind, uri + marker), name)

    def _api_marker(self, metadata, ctx):
        """[API("n")]: n is a version index (0 to 78) or a version number (660 to 738, index n - 660)."""
        apis = [meta for meta in metadata if meta.name == "API"]
        if not apis:
            return ""
        meta = apis[0]
        value = meta.items[0][1] if len(meta.items) == 1 and meta.items[0][0] is None else ""
        index = int(value) if len(apis) == 1 and re.fullmatch(r"\d+", value) else -1
        if API_VERSION_FIRST_NUMBER <= index <= API_VERSION_FIRST_NUMBER + API_VERSION_LAST:
            index -= API_VERSION_FIRST_NUMBER
        if not 0 <= index <= API_VERSION_LAST:
            raise ToolError(f'API metadata names one version: an index [API("0")] to [API("{API_VERSION_LAST}")] '
                            f'or a number [API("{API_VERSION_FIRST_NUMBER}")] to '
                            f'[API("{API_VERSION_FIRST_NUMBER + API_VERSION_LAST}")]', ctx.path, meta.line)
        return chr(API_MARKER_FIRST + index)

    def _namespace_cpp_part(self, attrs):
        """Names in a namespace other than public carry it, so that they cannot meet."""
        for attr in attrs:
            if attr == "public":
                return ""
            if attr in ("private", "protected", "internal"):
                return attr + "_"
            if attr not in VISIBILITY | {"static", "final", "override", "native"}:
                return _cpp_ident(attr) + "_"
        return "internal_"

    def _check_unique(self, traits, what, ctx_for_lines):
        """Two definitions of one name in one trait list are refused; a getter and a setter pair up."""
        seen = {}
        for trait in traits:
            kinds = seen.setdefault(trait.name, [])
            pair = sorted(kinds + [trait.kind]) == [A.TRAIT_GETTER, A.TRAIT_SETTER]
            if kinds and not pair:
                name = self.abc.strings[self.abc.multinames[trait.name - 1].name - 1].decode()
                raise ToolError(f"{name} is defined twice in {what}", ctx_for_lines, self._trait_lines.get(id(trait)))
            kinds.append(trait.kind)

    def _metadata(self, metadata, ctx=None, native=False):
        for meta in metadata:
            if meta.name == "native" and not native:
                raise ToolError("native metadata belongs to native methods and classes",
                                ctx.path if ctx else None, meta.line)
            if meta.name == "ExecPolicy":
                # The loader refuses an OSR value that is not an integer.
                for key, value in meta.items:
                    if key == "OSR" and not re.fullmatch(r"-?\d+", value):
                        raise ToolError(f"ExecPolicy OSR takes an integer, not {value!r}",
                                        ctx.path if ctx else None, meta.line)
        return [self.pools.metadata(meta.name, meta.items) for meta in metadata]

    # Methods.

    def _new_method(self, node, ctx, params, return_type, name, line, receiver, cpp_name, interface=False,
                    static=False, decl=None, default_code=None):
        index = len(self.abc.methods)
        where = (ctx.path, getattr(node, "line", line) or line)
        native = isinstance(node, FunctionDef) and "native" in node.attrs
        options = node.options
        flags = 0
        param_types, param_forms, defaults = [], [], []
        rest = False
        for param in params:
            if param.rest:
                rest = True
                flags |= A.METHOD_NEED_REST
                continue
            param_types.append(self._type_multiname(param.type, ctx))
            form = self._machine_form(param.type, ctx)
            default = None
            if param.default is not None:
                default = self._constant(param.default, param.type, ctx, option=True)
                defaults.append(default)
            param_forms.append((form, default and self._default_value(param.default, param.type, ctx)))
        if defaults:
            flags |= A.METHOD_HAS_OPTIONAL
        if native:
            flags |= A.METHOD_NATIVE
        for key, bit in (("arguments", A.METHOD_NEED_ARGUMENTS), ("activation", A.METHOD_NEED_ACTIVATION),
                         ("setsdxns", A.METHOD_SET_DXNS), ("paramnames", A.METHOD_HAS_PARAM_NAMES),
                         ("ignorerest", A.METHOD_IGNORE_REST)):
            if key in options.flags:
                flags |= bit
        if rest and flags & A.METHOD_NEED_ARGUMENTS:
            raise ToolError("a method takes either a rest parameter or arguments", *where)
        method = A.MethodInfo(self._type_multiname(return_type, ctx), param_types,
                              self.pools.string(name) if name else 0, flags, defaults)
        if flags & A.METHOD_HAS_PARAM_NAMES:
            method.param_names = [self.pools.string(p.name) for p in params if not p.rest]
        self.abc.methods.append(method)
        result = "Atom" if return_type.name in ("*", "void") else self._machine_form(return_type, ctx)
        sym = MethodSym(index, "compiled", cpp_name or name, receiver=receiver, params=param_forms, rest=rest,
                        arguments=bool(flags & A.METHOD_NEED_ARGUMENTS), result=result, where=where,
                        void_result=return_type.name == "void")
        self.methods.append(sym)
        if interface:
            sym.kind = "interface"
            sym.cpp_name = None
        elif native:
            sym.kind = "native"
            sym.handler = self._native_handler(node, ctx, decl, static, receiver)
            sym.cpp_name = None
        else:
            body_kind = node.body
            if body_kind == "none" and decl is not None and decl.interface:
                raise ToolError("an interface method has no body", *where)
            if self.interpreted and body_kind != "asm":
                if options.catches:
                    raise ToolError("catch entries need code: give the method an asm body", *where)
                node = _GeneratedBody(default_code or "getlocal0\npushscope\nreturnvoid", where[1])
                body_kind = "asm"
            if body_kind == "asm":
                sym.kind = "bytecode"
                self._claim_cpp_name(cpp_name, where)
                sym.cpp_name = None
                self._asm_body(index, node, ctx, params, rest, method)
            else:
                self._claim_cpp_name(cpp_name, where)
                sym.cpp_name = cpp_name
                self._compiled_body(index, options, ctx, params, rest, flags)
        return index

    def _claim_cpp_name(self, cpp_name, where):
        """Bytecode methods claim their name too, so that one source compiles both ways."""
        if cpp_name in self.cpp_names:
            first = self.cpp_names[cpp_name]
            raise ToolError(f"two methods get the C++ name {cpp_name} (the other at {first[0]}:{first[1]})", *where)
        self.cpp_names[cpp_name] = where

    def _cpp_name(self, ctx, member, line=None):
        return _cpp_qualified(ctx.package, ctx.decl.name if ctx.decl is not None else None, member)

    def _native_handler(self, func, ctx, decl, static, receiver):
        explicit = [m for m in func.metadata if m.name == "native"]
        if len(explicit) > 1:
            raise ToolError("a native method carries one native metadata", ctx.path, func.line)
        prefix = {"get": "get_", "set": "set_", "": ""}[func.accessor]
        owner_type = None
        if decl is not None:
            owner_type = decl.native.get("cls") if static else self._native_instance(decl, ctx)
        if explicit:
            meta = explicit[0]
            if len(meta.items) != 1 or meta.items[0][0] is not None:
                raise ToolError('native method metadata names its handler: [native("Type::function")]', ctx.path,
                                meta.line)
            handler = meta.items[0][1]
            if not CPP_NAME.fullmatch(handler):
                raise ToolError(f"native handler {handler!r} is not a C++ name", ctx.path, meta.line)
            owner, _, member = handler.rpartition("::")
            if owner and owner == owner_type and owner_type not in NATIVE_PRIMITIVES:
                return ("member", receiver, member)
            return ("free", handler)
        if owner_type is None or owner_type in NATIVE_PRIMITIVES:
            raise ToolError(f'native method {func.name} needs its handler: [native("Type::function")]', ctx.path,
                            func.line)
        return ("member", receiver, prefix + func.name)

    def _compiled_body(self, index, options, ctx, params, rest, flags):
        declared = [p for p in params if not p.rest]
        locals_default = 1 + len(declared) + (1 if rest or flags & A.METHOD_NEED_ARGUMENTS else 0)
        figures = options.figures
        body = A.MethodBody(index, figures.get("maxstack", 1), figures.get("locals", locals_default),
                            figures.get("initscope", 0), figures.get("maxscope", 1))
        for ctype, cname in options.catches:
            exc_type = 0 if ctype is None else self._type_multiname(ctype, ctx)
            var_name = self.pools.qname(self.pools.namespace(A.NS_PACKAGE, ""), cname) if cname else 0
            body.exceptions.append(A.ExceptionInfo(0, 0, 0, exc_type, var_name))
        self.abc.bodies.append(body)

    def _asm_body(self, index, node, ctx, params, rest, method):
        resolver = _AsmResolver(self, ctx)
        items = []
        figures = {}
        catches = []
        body_traits = []
        slots = _SlotCounter()
        lines = node.asm_text.split("\n")
        for offset, raw in enumerate(lines):
            line = node.asm_line + offset
            text = strip_comment(strip_comment(raw, "//")).strip()
            if not text:
                continue
            keyword, _, rest_text = text.partition(" ")
            rest_text = rest_text.strip()
            try:
                if keyword in (".maxstack", ".locals", ".initscope", ".maxscope"):
                    figures[keyword[1:]] = parse_int(rest_text)
                elif keyword == ".flags":
                    for flag in rest_text.split():
                        bit = {"arguments": A.METHOD_NEED_ARGUMENTS, "activation": A.METHOD_NEED_ACTIVATION,
                               "setsdxns": A.METHOD_SET_DXNS, "ignorerest": A.METHOD_IGNORE_REST}.get(flag)
                        if bit is None:
                            raise ToolError(f"unknown method flag {flag}")
                        method.flags |= bit
                elif keyword == ".catch":
                    parts = split_top(rest_text)
                    if not 3 <= len(parts) <= 5:
                        raise ToolError(".catch takes from, to, target, and optionally a type and a name")
                    catches.append((line, parts))
                elif keyword in (".slot", ".const"):
                    name, _, type_text = rest_text.partition(":")
                    type_ref = TypeRef(type_text.strip() or "*", line=line)
                    body_traits.append(A.Trait(self.pools.qname(self.pools.namespace(A.NS_PACKAGE, ""),
                                                                name.strip()),
                                               A.TRAIT_SLOT if keyword == ".slot" else A.TRAIT_CONST,
                                               slot_id=slots.next(), type_name=self._type_multiname(type_ref, ctx)))
                else:
                    items += parse_code_line(text, line, resolver.resolve, ctx.path)
            except ToolError as error:
                if error.path is None:
                    raise ToolError(error.message, ctx.path, line) from None
                raise
        if any(isinstance(i, bytecode.Instr) and i.name == "newactivation" for i in items):
            method.flags |= A.METHOD_NEED_ACTIVATION
        code, labels = bytecode.assemble(items, ctx.path)
        declared = len([p for p in params if not p.rest])
        needs_array = rest or method.flags & A.METHOD_NEED_ARGUMENTS
        param_locals = 1 + declared + (1 if needs_array else 0)
        if {"maxstack", "locals", "maxscope"} - set(figures):
            kinds = lambda i: self.abc.multinames[i - 1].kind if 0 < i <= len(self.abc.multinames) else 0
            handlers = [parts[2] for _, parts in catches]
            max_stack, local_count, max_scope = bytecode.estimate_figures(items, kinds, param_locals, ctx.path,
                                                                          handlers)
        else:
            max_stack = local_count = max_scope = 0
        init_scope = figures.get("initscope", 0)
        body = A.MethodBody(index, figures.get("maxstack", max_stack), figures.get("locals", local_count),
                            init_scope, figures.get("maxscope", init_scope + max_scope), code)
        for line, parts in catches:
            def point(text):
                if re.fullmatch(r"\d+", text):
                    return int(text)
                if text not in labels:
                    raise ToolError(f"undefined label {text}", ctx.path, line)
                return labels[text]
            exc_type = 0
            if len(parts) > 3 and parts[3] != "*":
                exc_type = resolver.resolve("multiname", parts[3])
            var_name = resolver.resolve("multiname", parts[4]) if len(parts) > 4 else 0
            body.exceptions.append(A.ExceptionInfo(point(parts[0]), point(parts[1]), point(parts[2]), exc_type,
                                                   var_name))
        body.traits = body_traits
        self.abc.bodies.append(body)

    # Constants.

    def _constant(self, literal, type_ref, ctx, option=False):
        """(value index, value kind) of a default value for a slot or an optional parameter."""
        kind = literal.kind
        type_name = type_ref.name
        where = (ctx.path, literal.line)
        if kind == "undefined":
            return (0, A.CONST_UNDEFINED)
        if kind in ("true", "false", "null"):
            value_kind = {"true": A.CONST_TRUE, "false": A.CONST_FALSE, "null": A.CONST_NULL}[kind]
            return (value_kind, value_kind)
        if kind == "string":
            if type_name in ("int", "uint", "Number", "Boolean"):
                raise ToolError(f"a string is not a {type_name} default", *where)
            return (self.pools.string(literal.value), A.CONST_UTF8)
        if kind == "name":
            uri = self._find_namespace(literal.value, ctx.package, ctx.path, literal.line, ctx.imports)
            return (self.pools.namespace(A.NS_NAMESPACE, uri), A.NS_NAMESPACE)
        value = literal.value
        if type_name == "String":
            raise ToolError("a number is not a String default", *where)
        whole = isinstance(value, int) or (not math.isnan(value) and not math.isinf(value) and value == int(value))
        # -0 is a whole number for int and uint, but only a double keeps its sign.
        integral = whole and not (isinstance(value, float) and value == 0 and math.copysign(1, value) < 0)
        try:
            if type_name == "int":
                if not whole or not -0x80000000 <= value <= 0x7FFFFFFF:
                    raise ToolError(f"{value} is not an int")
                return (self.pools.int(int(value)), A.CONST_INT)
            if type_name == "uint":
                if not whole or not 0 <= value <= 0xFFFFFFFF:
                    raise ToolError(f"{value} is not a uint")
                return (self.pools.uint(int(value)), A.CONST_UINT)
            if type_name != "Number" and integral and -0x80000000 <= value <= 0x7FFFFFFF:
                return (self.pools.int(int(value)), A.CONST_INT)
            return (self.pools.double(float(value)), A.CONST_DOUBLE)
        except ToolError as error:
            raise ToolError(error.message, *where) from None

    def _default_value(self, literal, type_ref, ctx):
        """The default of a parameter as the thunks need it: (kind, C++ value)."""
        kind = literal.kind
        if kind == "number":
            value = float(literal.value) if type_ref.name == "Number" else literal.value
            return ("number", value)
        if kind == "string":
            return ("string", self.pools.string(literal.value))
        if kind == "name":
            uri = self._find_namespace(literal.value, ctx.package, ctx.path, literal.line, ctx.imports)
            return ("namespace", self.pools.namespace(A.NS_NAMESPACE, uri))
        return (kind, None)


def _is_namespace_attribute(attr):
    """User namespace attributes are every attribute the language does not define."""
    return attr not in ATTRIBUTES


class _GeneratedBody:
    """The body an interpreted block gives a method declared without one."""

    def __init__(self, code, line):
        self.asm_text = code
        self.asm_line = line


class _SlotCounter:
    """Slot ids from after the inherited slots, so that they are the ids the loader assigns."""

    def __init__(self, inherited=0):
        self.value = inherited

    def next(self):
        self.value += 1
        return self.value


class _Context:
    def __init__(self, compiler, path, package, imports, private_ns, decl=None):
        self.compiler = compiler
        self.path = path
        self.package = package
        self.imports = imports
        self.private_ns = private_ns
        self.decl = decl

    def with_package(self, package, imports):
        return _Context(self.compiler, self.path, package, imports, self.private_ns)

    def with_class(self, decl):
        return _Context(self.compiler, self.path, self.package, self.imports, self.private_ns, decl)


def _default_options():
    return BodyOptions()


def _definitions(source, imports=False):
    """(package, item) for every top-level item of a file, packages flattened."""
    for item in source.directives:
        if isinstance(item, PackageDef):
            for inner in item.directives:
                for flat in _flatten([inner]):
                    if imports or not isinstance(flat, Import):
                        yield item.name, flat
        else:
            for flat in _flatten([item]):
                if imports or not isinstance(flat, Import):
                    yield "", flat


def _flatten(items):
    for item in items:
        if isinstance(item, list):
            yield from item
        else:
            yield item


def _cpp_qualified(package, *names):
    """Package, class and member joined by '_', the package's dots included."""
    parts = package.split(".") if package else []
    return cpp_identifier("_".join(_cpp_ident(part) for part in parts + [n for n in names if n is not None]))


def cpp_identifier(text):
    """A C++ name for the joined parts of a script name. Runs of '_' become one and leading ones
    go, since C++ reserves names with a double underscore or a leading underscore followed by a
    capital (the vector classes live in package "__GS3__.vec")."""
    return re.sub(r"_+", "_", text).lstrip("_")


def _cpp_ident(name):
    """Letters beyond ASCII (a class named in Chinese) stay: C++ takes them in identifiers."""
    return "".join(c if (c.isascii() and (c.isalnum() or c == "_")) or (not c.isascii() and c.isalpha()) else "_"
                   for c in name)


class _AsmResolver:
    """Turns symbolic operands of asm bodies into table indexes of the block."""

    def __init__(self, compiler, ctx):
        self.compiler = compiler
        self.pools = compiler.pools
        self.ctx = ctx

    def resolve(self, fmt, text):
        index = parse_index(text)
        if index is not None:
            return index
        if fmt == "int":
            return self.pools.int(parse_int(text))
        if fmt == "uint":
            return self.pools.uint(parse_int(text))
        if fmt == "double":
            return self.pools.double(parse_double_bits(text))
        if fmt == "string":
            return self.pools.string(parse_string_literal(text))
        if fmt == "namespace":
            return self.namespace(text)
        if fmt == "multiname":
            return self.multiname(text)
        if fmt == "exception":
            return parse_int(text)
        if fmt == "class":
            decl = self.compiler._find_type(TypeRef(text), self.ctx.package, None, self.ctx.imports)
            if not decl.emitted or decl.node is None:
                raise ToolError(f"class {text} is not in this block")
            return decl.class_index
        if fmt == "method":
            for sym in self.compiler.methods:
                if sym.cpp_name is not None and sym.cpp_name == self.compiler._cpp_name(self.ctx, "closure_" + text):
                    return sym.index
            for sym in self.compiler.methods:
                if sym.display == text:
                    return sym.index
            raise ToolError(f"no method {text} declared before this body (use #N for later ones)")
        raise ToolError(f"cannot resolve {text}")

    def namespace(self, text):
        text = text.strip()
        index = parse_index(text)
        if index is not None:
            return index
        ctx = self.ctx
        if text == "public":
            return self.pools.namespace(A.NS_PACKAGE, "")
        if text == "private":
            return ctx.private_ns
        if text == "internal":
            return self.pools.namespace(A.NS_INTERNAL, ctx.package)
        match = re.fullmatch(r"(\w+)\((.*)\)", text)
        if match:
            kinds = {"package": A.NS_PACKAGE, "internal": A.NS_INTERNAL, "protected": A.NS_PROTECTED,
                     "staticprotected": A.NS_STATIC_PROTECTED, "explicit": A.NS_EXPLICIT,
                     "namespace": A.NS_NAMESPACE, "private": A.NS_PRIVATE}
            if match.group(1) not in kinds:
                raise ToolError(f"unknown namespace kind {match.group(1)}")
            arg = match.group(2).strip()
            uri = None if arg == "" else parse_string_literal(arg).decode("utf-8")
            if match.group(1) == "private":
                return self.pools.private_namespace(uri or "")
            return self.pools.namespace(kinds[match.group(1)], uri)
        uri = self.compiler._find_namespace(text, ctx.package, None, None, ctx.imports)
        return self.pools.namespace(A.NS_NAMESPACE, uri)

    def _name(self, text):
        text = text.strip()
        if text == "*":
            return None
        if text.startswith('"'):
            return parse_string_literal(text).decode("utf-8")
        if not re.fullmatch(r"[A-Za-z_$][\w$]*", text):
            raise ToolError(f"bad property name {text}")
        return text

    def multiname(self, text):
        text = text.strip()
        index = parse_index(text)
        if index is not None:
            return index
        if text == "*":
            return 0
        attribute = text.startswith("@")
        if attribute:
            text = text[1:].strip()
        if text.endswith(">") and ".<" in text:
            base_text, _, param_text = text.partition(".<")
            if attribute:
                raise ToolError("a type name is not an attribute")
            base = self.multiname(base_text)
            params = [self.multiname(p) for p in split_top(param_text[:-1])]
            return self.pools.typename(base, params)
        qualifier, sep, name_text = _split_qualifier(text)
        if not sep:
            if re.fullmatch(r"[A-Za-z_$][\w$.]*", text):
                # A class the block knows stands for its own qualified name.
                try:
                    decl = self.compiler._find_type(TypeRef(text), self.ctx.package, None, self.ctx.imports)
                    if not attribute:
                        return self.compiler._decl_multiname(decl)
                except ToolError:
                    pass
            if "." in text and not text.startswith('"'):
                package, _, name = text.rpartition(".")
                return self.pools.qname(self.pools.namespace(A.NS_PACKAGE, package), self._name(name), attribute)
            return self.pools.qname(self.pools.namespace(A.NS_PACKAGE, ""), self._name(text), attribute)
        late = name_text.strip() == "[]" or name_text.strip() == "[rt]"
        if qualifier == "(rt)":
            return self.pools.rtqname_late(attribute) if late else self.pools.rtqname(self._name(name_text),
                                                                                      attribute)
        if qualifier.startswith("["):
            members = [self.namespace(p) for p in split_top(qualifier[1:-1])]
            nsset = self.pools.nsset(members)
            if late:
                return self.pools.multiname_late(nsset, attribute)
            return self.pools.multiname(nsset, self._name(name_text), attribute)
        if late:
            raise ToolError("a run-time name needs a namespace set or (rt)")
        return self.pools.qname(self.namespace(qualifier), self._name(name_text), attribute)


def _split_qualifier(text):
    """Splits `qualifier::name` at the last '::' outside strings, parentheses and brackets."""
    parts = split_last(text, "::")
    if parts is None:
        return text, "", ""
    return parts[0].strip(), "::", parts[1]


def compile_sources(sources, imports=(), interpreted=False):
    return Compiler(sources, imports, interpreted).compile()
