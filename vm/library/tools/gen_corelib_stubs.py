#!/usr/bin/env python3
"""Writes, once, the C++ that the core library block needs before its behaviour exists.

    python3 vm/library/tools/gen_corelib_stubs.py [--force]

From the declarations in vm/library/core/*.gs it writes
  - vm/natives/<File>.h and .cpp: the native class types that no source declares yet, with
    every native member the block binds to them, each body raising error 1001 naming it;
  - vm/library/Compiled<Script>.cpp: one body per compiled method of each script, raising
    error 1001 naming the method.
The output is ordinary source from then on: later work replaces bodies one by one, so the
tool refuses to overwrite a file that exists unless --force is given. Types that exist
already (the ones listed in EXISTING_TYPES) and compiled methods listed in BUILT_METHODS are
left out. Run it from anywhere; it finds the repository from its own place.
"""

import argparse
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from glimtabc import compiler  # noqa: E402

SCRIPTS = ("Net Empty Math Errors Date RegExp JSON XML IDataInput IDataOutput Proxy Dictionary "
           "IDynamicPropertyOutput IDynamicPropertyWriter IExternalizable ObjectEncoding Concurrent "
           "ObjectInput ByteArray ObjectOutput DynamicPropertyOutput Builtin").split()

# Native types declared by hand elsewhere (the engine core and the natives that exist); their
# native members are written beside them.
EXISTING_TYPES = {
    "MathClass", "NumberClass", "IntClass", "UIntClass", "ErrorClass", "ErrorObject", "ObjectClass",
    "FunctionClass", "FunctionObject", "MethodClosure", "MethodClosureClass", "String", "Namespace",
    "ClassClosure", "XMLObject", "XMLListObject", "QNameObject", "ScriptObject", "Toplevel",
    "BooleanClass", "ClassClass", "StringClass",
}

# Where each new type goes: header name (in vm/natives) -> types in declaration order.
FILES = {
    "ArrayClass": ["ArrayClass", "ArrayObject"],
    "ByteArrayClass": ["ByteArrayClass", "ByteArrayObject"],
    "ConcurrentClasses": ["MutexClass", "MutexObject", "ConditionClass", "ConditionObject", "ConcurrentMemory"],
    "DateClass": ["DateClass", "DateObject"],
    "DescribeTypeClass": ["DescribeTypeClass"],
    "DictionaryClass": ["DictionaryClass", "DictionaryObject"],
    "DynamicPropertyOutputClass": ["DynamicPropertyOutputClass", "DynamicPropertyOutputObject"],
    "JSONClass": ["JSONClass"],
    "NamespaceClass": ["NamespaceClass"],
    "ObjectEncodingClass": ["ObjectEncodingClass"],
    "ObjectInputClass": ["ObjectInputClass", "ObjectInputObject"],
    "ObjectOutputClass": ["ObjectOutputClass", "ObjectOutputObject"],
    "ProxyClass": ["ProxyClass", "ProxyObject"],
    "QNameClass": ["QNameClass"],
    "RegExpClass": ["RegExpClass", "RegExpObject"],
    "StandardErrorClasses": [n + k for n in ("DefinitionError", "EvalError", "RangeError", "ReferenceError",
                                             "SecurityError", "SyntaxError", "TypeError", "URIError",
                                             "VerifyError", "UninitializedError", "ArgumentError")
                             for k in ("Class", "Object")],
    "VectorClass": ["VectorClass", "ObjectVectorClass", "ObjectVectorObject", "IntVectorClass", "IntVectorObject",
                    "UIntVectorClass", "UIntVectorObject", "DoubleVectorClass", "DoubleVectorObject"],
    "XMLClass": ["XMLClass", "XMLListClass"],
}

# What each new type derives from, and the header of that base; types not named here derive
# from ScriptObject (instances) or ClassClosure (class objects).
BASES = {
    "ConcurrentMemory": None,
    "DescribeTypeClass": None,
}
for _name in FILES["StandardErrorClasses"]:
    if _name.endswith("Object"):
        BASES[_name] = "ErrorObject"

BASE_HEADERS = {
    "ScriptObject": "vm/core/ScriptObject.h",
    "ClassClosure": "vm/core/ClassClosure.h",
    "ErrorObject": "vm/natives/ErrorClass.h",
}

# Types of the engine core that only receive stub bodies of their natives (their headers
# declare them): file vm/natives/<name>.cpp -> (types, headers); members that a virtual or a
# member of the type answers already are left out.
STUB_ONLY = {
    "CoreTypeNatives": (["Namespace", "QNameObject", "XMLObject", "XMLListObject", "Toplevel"],
                        ["vm/core/Namespace.h", "vm/core/ScriptObject.h", "vm/core/Toplevel.h"]),
    "StringClass": (["StringClass"], ["vm/core/BuiltinClasses.h"]),
}
ANSWERED_BY_VIRTUALS = {("XMLObject", "toString"), ("XMLObject", "hasSimpleContent"),
                        ("XMLListObject", "toString")}

# Compiled methods whose bodies exist already (forwarding to the natives that are built).
BUILT_METHODS = set()


def compile_block():
    """Compiles the block, keeping each method's parameter names by method index."""
    names = {}
    original = compiler.Compiler._new_method

    def recording(self, node, ctx, params, *args, **kwargs):
        names[len(self.abc.methods)] = [p.name for p in params if not p.rest]
        return original(self, node, ctx, params, *args, **kwargs)

    compiler.Compiler._new_method = recording
    try:
        sources = []
        for script in SCRIPTS:
            path = os.path.join(ROOT, "vm", "library", "core", script + ".gs")
            with open(path, encoding="utf-8") as f:
                sources.append((os.path.relpath(path, ROOT), f.read()))
        block = compiler.compile_sources(sources)
    finally:
        compiler.Compiler._new_method = original
    return block, names


CPP_KEYWORDS = {"namespace", "class", "default", "delete", "new", "this", "operator", "template", "typename",
                "union", "private", "public", "protected", "register", "explicit", "friend", "virtual", "int",
                "char", "long", "short", "double", "float", "bool", "auto", "case", "catch", "try", "throw"}


def parameter_list(sym, names, with_receiver=False, receiver_name="receiver"):
    given = names.get(sym.index, [])
    params = [f"{sym.receiver} {receiver_name}"] if with_receiver else []
    for i, (form, _) in enumerate(sym.params):
        name = given[i] if i < len(given) else f"p{i + 1}"
        if name in CPP_KEYWORDS:
            name += "Value"
        params.append(f"{form} {name}")
    if sym.rest:
        params += ["Atom* rest", "uint32_t restCount"]
    if sym.arguments:
        params += ["Atom* arguments", "uint32_t argumentsCount"]
    return params


def result_of(sym):
    return "void" if sym.void_result else sym.result


def bare(type_name):
    return type_name.rstrip("*").lstrip(":")


def native_members(block):
    """Member natives by their C++ type, and free natives by their qualifying type."""
    members = {}
    for sym in block.methods:
        if sym.kind != "native":
            continue
        if sym.handler[0] == "member":
            members.setdefault(bare(sym.handler[1]), []).append((sym.handler[2], sym, False))
        else:
            owner, function = sym.handler[1].rsplit("::", 1)
            members.setdefault(owner, []).append((function, sym, True))
    return members


def class_object_types(block):
    return {nc.cls for nc in block.native_classes}


def header_text(file_name, types, members, class_types, names):
    bases = {}
    for t in types:
        if t in BASES:
            bases[t] = BASES[t]
        else:
            bases[t] = "ClassClosure" if t in class_types else "ScriptObject"
    includes = sorted({BASE_HEADERS[b] for b in bases.values() if b})
    lines = ["#pragma once", "", "// Native class types of the core library that the block binds; every native below"
             " raises", "// error 1001 until its behaviour is built.", ""]
    lines += [f'#include "{h}"' for h in includes]
    lines += ['#include "vm/core/Atom.h"', "", "#include <cstdint>", "", "namespace pondrak {", ""]
    forward = sorted({bare(form) for t in types for _, sym, _ in members.get(t, [])
                      for form in [sym.result] + [f for f, _ in sym.params] + [sym.receiver]
                      if form.endswith("*")} - set(types) - set(bases.values()))
    lines += [f"class {name};" for name in forward]
    if "ClassClosure" not in bases.values():
        lines.append("class ClassClosure;")
    lines += ["class VTable;", ""]
    for t in types:
        base = bases[t]
        lines.append(f"class {t}" + (f" : public {base} {{" if base else " {"))
        lines.append("public:")
        if base:
            lines.append(f"    using {base}::{base};")
        if t in class_types:
            lines.append("    static ClassClosure* createClassClosure(VTable* cvtable);")
        for function, sym, free in members.get(t, []):
            params = parameter_list(sym, names, with_receiver=free, receiver_name="global")
            prefix = "static " if free else ""
            lines.append(f"    {prefix}{result_of(sym)} {function}({', '.join(params)});")
        lines += ["};", ""]
    lines += ["} // namespace pondrak", ""]
    return "\n".join(lines)


def stub_body(qualified, sym, params, result):
    return [f"{result} {qualified}({', '.join(params)})", "{", f'    throwNotImplemented("{sym.display}");', "}", ""]


def source_text(file_name, types, members, class_types, names, headers=None):
    if headers is None:
        lines = [f'#include "vm/natives/{file_name}.h"', "", '#include "vm/natives/NativeClassFactory.h"']
    else:
        lines = [f'#include "{h}"' for h in headers]
        lines += [""]
    lines += ['#include "vm/natives/NotImplemented.h"', "", "namespace pondrak {", ""]
    for t in types:
        if t in class_types and headers is None:
            lines += [f"ClassClosure* {t}::createClassClosure(VTable* cvtable)", "{",
                      f"    return newNativeClassClosure<{t}>(cvtable);", "}", ""]
        for function, sym, free in members.get(t, []):
            if (t, function) in ANSWERED_BY_VIRTUALS:
                continue
            params = parameter_list(sym, names, with_receiver=free, receiver_name="global")
            lines += stub_body(f"{t}::{function}", sym, params, result_of(sym))
    lines += ["} // namespace pondrak", ""]
    return "\n".join(lines)


def compiled_text(script, syms, names):
    lines = [f"// The compiled methods of the core library's script {script}.gs.", "",
             '#include "abc/corelib.h"', "", '#include "vm/natives/NotImplemented.h"', "",
             "namespace pondrak::corelib {", ""]
    for sym in syms:
        params = parameter_list(sym, names, with_receiver=True) + ["MethodEnv* env"]
        lines += [f"{sym.result} {sym.cpp_name}({', '.join(params)})", "{",
                  f'    throwNotImplemented("{sym.display}");', "}", ""]
    lines += ["} // namespace pondrak::corelib", ""]
    return "\n".join(lines)


def write(path, text, force):
    if os.path.exists(path) and not force:
        print(f"kept {os.path.relpath(path, ROOT)} (exists)")
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    # The files are ordinary source from now on, formatted as the rest of the code.
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", path], check=True)
    print(f"wrote {os.path.relpath(path, ROOT)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--force", action="store_true", help="overwrite files that exist")
    parser.add_argument("--list-existing", action="store_true",
                        help="print the native members the block binds to the types that exist, and stop")
    args = parser.parse_args()

    block, names = compile_block()
    members = native_members(block)
    class_types = class_object_types(block)

    if args.list_existing:
        for t in sorted(EXISTING_TYPES):
            for function, sym, free in members.get(t, []):
                params = parameter_list(sym, names, with_receiver=free, receiver_name="global")
                print(f"{t}: {'static ' if free else ''}{result_of(sym)} {function}({', '.join(params)});")
        return

    placed = {t for types in FILES.values() for t in types} | {t for types, _ in STUB_ONLY.values() for t in types}
    needed = (set(members) | class_types | {bare(nc.instance) for nc in block.native_classes if nc.instance
                                            and nc.instance not in ("double", "int32", "uint32", "bool")})
    missing = needed - placed - EXISTING_TYPES
    if missing:
        sys.exit(f"no file for native types: {', '.join(sorted(missing))}")

    for file_name, types in FILES.items():
        base = os.path.join(ROOT, "vm", "natives", file_name)
        write(base + ".h", header_text(file_name, types, members, class_types, names), args.force)
        write(base + ".cpp", source_text(file_name, types, members, class_types, names), args.force)

    for file_name, (types, headers) in STUB_ONLY.items():
        path = os.path.join(ROOT, "vm", "natives", file_name + ".cpp")
        write(path, source_text(file_name, types, members, class_types, names, headers), args.force)

    by_script = {}
    for sym in block.methods:
        if sym.kind == "compiled" and sym.cpp_name not in BUILT_METHODS:
            script = os.path.splitext(os.path.basename(sym.where[0]))[0]
            by_script.setdefault(script, []).append(sym)
    for script in SCRIPTS:
        if script in by_script:
            path = os.path.join(ROOT, "vm", "library", f"Compiled{script}.cpp")
            write(path, compiled_text(script, by_script[script], names), args.force)


if __name__ == "__main__":
    main()
