"""C++ glue of a compiled-in block: bytes, digest, descriptor, native tables, thunks and the
declarations of the compiled methods."""

import hashlib
import math

from .compiler import cpp_identifier
from .errors import ToolError

ARG_READERS = {"int32_t": "native::argInt(args, {i})", "uint32_t": "native::argUint(args, {i})",
               "bool": "native::argBool(args, {i})", "double": "native::argDouble(args, {i})",
               "Atom": "args[{i}]", "void*": "native::argPointer<void>(args, {i})"}


# Defaults that only the pool can make: VM function, machine form, atom tag, script type.
POOL_DEFAULTS = {"string": ("nativeDefaultString", "String*", 2, "String"),
                 "namespace": ("nativeDefaultNamespace", "Namespace*", 3, "Namespace")}


# The private-use characters that end namespace URIs carrying an API version.
API_MARKERS = "".join(chr(c) for c in range(0xE294, 0xE2E3))


def digest(data):
    return hashlib.sha1(data).digest()


def stub_bytes(data):
    """The 24-byte movie stub that names a block: version word 0, then the digest."""
    return b"\0\0\0\0" + digest(data)


def _reader(form, i):
    return ARG_READERS[form].format(i=i)


def _default_expr(form, default):
    kind, value = default
    if kind == "undefined":
        return {"Atom": "native::undefinedAtom", "double": "std::numeric_limits<double>::quiet_NaN()",
                "bool": "false", "int32_t": "0", "uint32_t": "0"}.get(form, "nullptr")
    if kind == "null":
        return {"Atom": "native::nullObjectAtom", "double": "0.0", "bool": "false", "int32_t": "0",
                "uint32_t": "0"}.get(form, "nullptr")
    if kind in ("true", "false"):
        truth = kind == "true"
        if form == "Atom":
            return "Atom(13)" if truth else "Atom(5)"
        if form in ("bool", "int32_t", "uint32_t", "double"):
            return {"bool": kind, "int32_t": str(int(truth)), "uint32_t": f"{int(truth)}u",
                    "double": f"{int(truth)}.0"}[form]
        raise ToolError(f"a Boolean default for a {form} parameter")
    if kind == "number":
        if form == "double":
            return _double_literal(float(value))
        if form == "Atom":
            # An integer atom holds the value shifted left by 3 with tag 6; other numbers would need
            # a double allocated by the VM.
            whole = isinstance(value, int) or (value.is_integer() and math.copysign(1, value) > 0)
            if not whole or not -2 ** 53 <= value < 2 ** 53:
                raise ToolError(f"the untyped native parameter default {value} is not an integer: give the "
                                "parameter the type Number")
            return f"Atom({int(value)}ll * 8 + 6)" if value >= 0 else f"Atom(uint64_t({int(value)}ll) * 8 + 6)"
        if form == "int32_t":
            return f"int32_t({int(value)})"
        if form == "uint32_t":
            return f"{int(value)}u"
        if form == "bool":
            return "true" if value else "false"
        raise ToolError(f"a number default for a {form} parameter")
    if kind in POOL_DEFAULTS:
        function, pointer, tag, type_name = POOL_DEFAULTS[kind]
        call = f"{function}(env, {value})"
        if form == "Atom":
            return f"reinterpret_cast<Atom>({call}) | {tag}"
        if form == pointer:
            return call
        raise ToolError(f"a {type_name} default for a {form} parameter")
    raise ToolError(f"unsupported default {kind}")


def _double_literal(value):
    if math.isnan(value):
        return "std::numeric_limits<double>::quiet_NaN()"
    if math.isinf(value):
        return ("" if value > 0 else "-") + "std::numeric_limits<double>::infinity()"
    return repr(value) if "." in repr(value) or "e" in repr(value) else repr(value) + ".0"


def _box_result(form, call):
    if form == "Atom":
        return f"return {call};"
    if form == "bool":
        return f"return native::atomFromBool({call});"
    if form == "int32_t":
        return f"return Atom({call});"
    if form == "uint32_t":
        return f"return Atom(uint64_t({call}));"
    if form == "double":
        return f"return {call};"
    return f"return reinterpret_cast<Atom>({call});"


def _where(sym):
    """The source place of a method for a one-line C++ comment."""
    path = str(sym.where[0]).replace("\n", " ").replace("\r", " ")
    return f"{path}:{sym.where[1]}"


def _compiled_parameters(sym):
    """(C++ type, name) of each parameter of a compiled method, in declaration order."""
    params = [(sym.receiver, "receiver")]
    params += [(form, f"p{i + 1}") for i, (form, _) in enumerate(sym.params)]
    if sym.rest:
        params += [("Atom*", "rest"), ("uint32_t", "restCount")]
    if sym.arguments:
        params += [("Atom*", "arguments"), ("uint32_t", "argumentsCount")]
    params.append(("MethodEnv*", "env"))
    return params


def _compiled_prototype(sym):
    params = ", ".join(f"{form} {name}" for form, name in _compiled_parameters(sym))
    return f"{sym.result} {sym.cpp_name}({params})"


def _call_thunk(name, key):
    """A thunk that calls compiled entries of one exact type through a pointer of that type."""
    result, params = key
    lines = [f"uint64_t {name}(CompiledMethodProc entry, const uint64_t* values)", "{",
             f"    auto method = reinterpret_cast<{result} (*)({', '.join(params)})>(entry);"]
    args = ", ".join(f"compiledArgument<{form}>(values[{i}])" for i, form in enumerate(params))
    lines.append(f"    return compiledResultCell(method({args}));")
    lines += ["}", ""]
    return lines


def _forward_declarations(types):
    """Forward declarations of the native C++ class names, grouped by namespace."""
    lines = []
    builtin = {"Atom", "String", "Namespace", "ScriptObject", "ClassClosure", "MethodEnv"}
    for name in sorted(types):
        if name in builtin:
            continue
        qualified = name.lstrip(":")
        parts = qualified.split("::")
        if name.startswith("::"):
            scope = parts[:-1]
        else:
            scope = ["pondrak"] + parts[:-1]
        line = f"class {parts[-1]};"
        for ns in reversed(scope):
            line = f"namespace {ns} {{ {line} }}"
        lines.append(line)
    return lines


def _native_type_names(block):
    names = set()
    for sym in block.methods:
        for form in [sym.receiver, sym.result] + [f for f, _ in sym.params]:
            if form.endswith("*"):
                names.add(form[:-1])
    return names


def generate(block, abc_bytes, name, namespace, native_headers=(), dependencies=()):
    """Returns (header text, source text). `namespace` is the C++ namespace inside pondrak."""
    sha = digest(abc_bytes)
    compiled = [s for s in block.methods if s.kind == "compiled"]
    natives = [s for s in block.methods if s.kind == "native"]
    header = ["// Generated from the declarations of the block; do not edit.", "#pragma once", "",
              '#include "vm/exec/CompiledAbc.h"', ""]
    header += _forward_declarations(_native_type_names(block))
    header += ["", f"namespace pondrak::{namespace} {{", "",
               "extern CompiledAbcDescriptor descriptor;",
               f"inline constexpr uint32_t methodCount = {len(block.methods)};",
               f"inline constexpr uint32_t classCount = {len(block.abc.instances)};",
               f"inline constexpr uint32_t nativeMethodCount = {len(block.methods) if natives else 0};",
               f"inline constexpr uint32_t nativeClassCount = {len(block.abc.instances) if block.native_classes else 0};",
               "extern const NativeMethodRecord nativeMethods[];",
               "extern const NativeClassRecord nativeClasses[];",
               "// The named packages whose public definitions the block declares, null-terminated: the",
               "// list a loader registers as versioned packages when it loads the block as a library.",
               "extern const char* const packageNames[];", "",
               "// Indexes that compiled code passes to the runtime: classes, methods, and the table",
               "// entries named in pool { ... } blocks of the source."]
    header += [f"inline constexpr uint32_t {cpp_identifier('classIndex_' + name)} = {index};"
               for name, index in block.classes]
    header += [f"inline constexpr uint32_t {cpp_identifier('methodIndex_' + (sym.cpp_name or sym.display))} = {sym.index};"
               for sym in block.methods if sym.kind in ("compiled", "bytecode")]
    if block.pool_constants:
        header.append("namespace pool {")
        header += [f"inline constexpr uint32_t {name} = {index}; // {kind}" for name, index, kind in block.pool_constants]
        header.append("} // namespace pool")
    header += ["",
               "// Compiled methods, written by hand beside the block. The receiver comes first, then the",
               "// declared parameters, the rest and arguments pairs, and the method environment last.", ""]
    for sym in compiled:
        header.append(f"// method {sym.index}: {sym.display} ({_where(sym)})")
        header.append(_compiled_prototype(sym) + ";")
    header += ["", f"}} // namespace pondrak::{namespace}", ""]

    src = ["// Generated from the declarations of the block; do not edit.",
           f'#include "{name}.h"', "", "#include <cstddef>", "#include <limits>", ""]
    src += [f'#include "{h}"' for h in native_headers]
    # Slot offsets of native classes with virtual functions are still fixed by the compiler.
    src += ["", '#pragma GCC diagnostic ignored "-Winvalid-offsetof"']
    src.append("")
    for dep in dependencies:
        src.append(f"namespace pondrak::{dep} {{ extern CompiledAbcDescriptor descriptor; }}")
    src += ["", f"namespace pondrak::{namespace} {{", "", "namespace {", ""]
    # A string literal compiles much faster than an initializer list of the same bytes; the array
    # has one more byte for the literal's terminating zero.
    src.append(f"const uint8_t abcBytes[{len(abc_bytes) + 1}] =")
    for start in range(0, len(abc_bytes), 32):
        src.append('    "' + "".join(f"\\x{b:02x}" for b in abc_bytes[start:start + 32]) + '"')
    if not abc_bytes:
        src.append('    ""')
    src[-1] += ";"
    src.append("")
    src.append(f"const CompiledMethodProc compiledMethodTable[{max(len(block.methods), 1)}] = {{")
    for sym in block.methods:
        entry = f"reinterpret_cast<CompiledMethodProc>(&{sym.cpp_name})" if sym.kind == "compiled" else "nullptr"
        src.append(f"    {entry}, // {sym.index} {sym.kind} {sym.display}")
    src.append("};")
    src.append(f"const uint32_t argumentsFlagTable[{max(len(block.methods), 1)}] = {{}};")
    src.append(f"const ActivationInitializerRecord activationInitializerTable[{max(len(block.methods), 1)}] = {{")
    for _ in block.methods:
        src.append("    { -1, nullptr },")
    src.append("};")
    # Compiled entries are called through their own types: one thunk per exact signature.
    call_thunks = {}
    for sym in compiled:
        key = (sym.result, tuple(form for form, _ in _compiled_parameters(sym)))
        if key not in call_thunks:
            call_thunks[key] = f"callThunk{len(call_thunks)}"
            src += _call_thunk(call_thunks[key], key)
    src.append(f"const CompiledCallThunk compiledThunkTable[{max(len(block.methods), 1)}] = {{")
    for sym in block.methods:
        thunk = "nullptr"
        if sym.kind == "compiled":
            thunk = call_thunks[(sym.result, tuple(form for form, _ in _compiled_parameters(sym)))]
        src.append(f"    {thunk}, // {sym.index}")
    src.append("};")
    src.append("")
    if dependencies:
        src.append(f"CompiledAbcDescriptor* const dependencyTable[] = {{ " +
                   ", ".join(f"&pondrak::{d}::descriptor" for d in dependencies) + " };")
    src.append("")
    thunk_names = {}
    for sym in natives:
        key = _signature_key(sym)
        if key not in thunk_names:
            thunk_names[key] = f"thunk{len(thunk_names)}"
            src += _thunk(thunk_names[key], key)
    for sym in natives:
        src += _handler(sym)
    src += ["} // namespace", ""]
    digest_init = ", ".join(f"0x{b:02x}" for b in sha)
    src += ["CompiledAbcDescriptor descriptor = {",
            f"    {{ {digest_init} }},",
            "    abcBytes,",
            f"    {len(abc_bytes)},",
            "    nullptr,",
            "    compiledMethodTable,",
            f"    {len(block.methods)},",
            "    argumentsFlagTable,",
            "    compiledThunkTable,",
            "    0,",
            "    activationInitializerTable,",
            f"    {'dependencyTable' if dependencies else 'nullptr'},",
            f"    {len(dependencies)},",
            "    { 0, 0, 0 },",
            "    nullptr,",
            "    nullptr,",
            "    nullptr,",
            "    0,",
            "};", ""]
    src.append("const char* const packageNames[] = {")
    src += [f'    "{name}",' for name in _public_packages(block.abc)]
    src += ["    nullptr,", "};", ""]
    src.append("const NativeMethodRecord nativeMethods[] = {")
    for sym in natives:
        thunk = thunk_names[_signature_key(sym)]
        if _signature_key(sym)[3] == "double":
            # Spelled out rather than through castProc so that the table stays a constant the
            # compiler lays out, with no initialization code run at start-up.
            thunk = f"reinterpret_cast<NativeMethodProc>(reinterpret_cast<CompiledMethodProc>(&{thunk}))"
        src.append(f"    {{ reinterpret_cast<CompiledMethodProc>(&handler{sym.index}), 0, {thunk}, {sym.index} }},"
                   f" // {sym.display}")
    src.append("    { nullptr, 0, nullptr, -1 },")
    src.append("};")
    src.append("")
    records = [_native_class_record(nc) for nc in block.native_classes]
    for checks, _ in records:
        src += checks
    src.append("const NativeClassRecord nativeClasses[] = {")
    for _, line in records:
        src.append(line)
    src.append("    { nullptr, -1, 0, 0, 0, 0, 0, 0, 0 },")
    src.append("};")
    src += ["", f"}} // namespace pondrak::{namespace}", ""]
    return "\n".join(header), "\n".join(src)


def _erased(form):
    """Thunks are shared by signature, so pointer forms are passed as void*."""
    return "void*" if form.endswith("*") else form


def _signature_key(sym):
    """Natives with one key share one thunk: receiver, parameters with their defaults, rest, result."""
    try:
        params = tuple((_erased(form), None if default is None else _default_expr(form, default))
                       for form, default in sym.params)
    except ToolError as error:
        raise ToolError(f"native {sym.display}: {error.message}", *sym.where) from None
    result = "void" if sym.void_result else _erased(sym.result)
    return (_erased(sym.receiver), params, sym.rest, result)


def _handler(sym):
    """The record's handler: a plain function over the erased forms that calls the native."""
    receiver_form, params, rest, result = _signature_key(sym)
    decls = [f"{receiver_form} receiver"] + [f"{form} p{i + 1}" for i, (form, _) in enumerate(params)]
    if rest:
        decls += ["Atom* rest", "uint32_t restCount"]

    def typed(name, form):
        return f"static_cast<{form}>({name})" if form.endswith("*") else name

    args = [typed(f"p{i + 1}", form) for i, (form, _) in enumerate(sym.params)]
    if rest:
        args += ["rest", "restCount"]
    if sym.handler[0] == "member":
        call = f"{typed('receiver', sym.receiver)}->{sym.handler[2]}({', '.join(args)})"
    else:
        call = f"{sym.handler[1]}({', '.join([typed('receiver', sym.receiver)] + args)})"
    lines = [f"// {sym.display} ({_where(sym)})",
             f"{result} handler{sym.index}({', '.join(decls)})", "{"]
    lines.append(f"    {call};" if result == "void" else f"    return {call};")
    lines += ["}", ""]
    return lines


def _thunk(name, key):
    receiver_form, params, rest, result = key
    handler_params = [receiver_form] + [form for form, _ in params] + (["Atom*", "uint32_t"] if rest else [])
    returns = "double" if result == "double" else "Atom"
    lines = [f"{returns} {name}(MethodEnv* env, int32_t argc, Atom* args)", "{",
             "    (void)argc;",
             f"    auto handler = reinterpret_cast<{result} (*)({', '.join(handler_params)})>(nativeHandlerOf(env));"]
    call_args = [_reader(receiver_form, 0)]
    for i, (form, default) in enumerate(params, 1):
        read = _reader(form, i)
        if default is not None:
            read = f"argc < {i} ? {default} : {read}"
        call_args.append(read)
    if rest:
        n = len(params)
        call_args += [f"args + {n + 1}", f"argc > {n} ? uint32_t(argc - {n}) : 0u"]
    call = f"handler({', '.join(call_args)})"
    if result == "void":
        lines += [f"    {call};", "    return native::undefinedAtom;"]
    else:
        lines.append("    " + _box_result(result, call))
    lines += ["}", ""]
    return lines


def _public_packages(abc):
    """Named packages of the public definitions of the scripts, in order of first appearance."""
    names = []
    for script in abc.scripts:
        for trait in script.traits:
            ns = abc.namespaces[abc.multinames[trait.name - 1].ns - 1]
            if ns.kind == 0x16 and ns.name:
                name = abc.strings[ns.name - 1].decode("utf-8").rstrip(API_MARKERS)
                if name and name not in names and '"' not in name and "\\" not in name:
                    names.append(name)
    return names


def _native_class_record(nc):
    cls = nc.cls
    class_size = f"static_cast<uint16_t>(sizeof({cls}))"
    class_slots = f"static_cast<uint16_t>(offsetof({cls}, {nc.class_slots}))" if nc.class_slots else "0"
    if nc.instance and nc.instance not in ("double", "int32", "uint32", "bool"):
        inst_size = f"static_cast<uint16_t>(sizeof({nc.instance}))"
        inst_slots = f"static_cast<uint16_t>(offsetof({nc.instance}, {nc.instance_slots}))" \
            if nc.instance_slots else "0"
        check = [f"static_assert(sizeof({nc.instance}) <= 0xFFFF, \"{nc.instance} is too large for its record\");"]
    else:
        inst_size = inst_slots = "0"
        check = []
    flags = ", ".join(str(int(f)) for f in nc.flags)
    check.append(f"static_assert(sizeof({cls}) <= 0xFFFF, \"{cls} is too large for its record\");")
    return check, (f"    {{ &{cls}::createClassClosure, {nc.class_index}, {class_size}, {class_slots}, {inst_size}, "
                    f"{inst_slots}, {flags} }}, // {nc.qualified}")
