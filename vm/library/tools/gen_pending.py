#!/usr/bin/env python3
"""Writes, at build time, the bodies of the core library's methods that are not built yet.

    gen_pending.py --out <file.cpp> --scripts <a.gs>... --sources <file.cpp|file.h>...
                   [--imports <b.gs>...]

The block binds every native and every compiled method its declarations name. The methods
written by hand are defined in the library's sources; this tool compiles the declarations,
finds which of their C++ functions the given sources define, and writes a body for each of
the others that raises error 1001 "The method %1 is not implemented." naming it. A method
becomes built by defining it in a source: the next build leaves it out of the generated file.

A class initializer the declarations do not ask for (no `static init`) has nothing to do: a
source defines it only when the class needs one, and otherwise the tool writes it returning
undefined. Likewise the constructor of a class that declares none only runs its base class's:
the tool writes it calling the base's compiled constructor when that takes no arguments (or
doing nothing over Object), unless a source defines it.

A getter or setter marked `[field("_name")]` only reads or writes that instance variable of
its class: unless a source defines it, the tool writes its body over vm/library/ScriptFields.h.
One marked `[member("name")]` only reads or writes that data member of its class's native
instance type, and gets a body doing just that. A compiled method marked `[answer(value)]` gives
a fixed answer whatever it is given (what the device answers: false, null, a constant text, or
nothing for a setter) and gets a body returning it. One marked `[forward("name")]` only calls that
member function of its class's native instance type with its own arguments, and gets a body
doing just that.

With --marked-only the tool writes only the bodies those marks give: a block whose sources define
every other method, some through macros the scan cannot read (the laboratory's), takes that.

The output is rewritten only when its text changes, so that editing a source recompiles the
generated file only when the set of built methods moved.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))

from glimtabc import compiler  # noqa: E402

# Natives that ScriptObject's toString answers (a virtual of the engine core, defined by the
# objects behind the values).
ANSWERED_ELSEWHERE = {("XMLObject", "toString"), ("XMLListObject", "toString")}


def bare(type_name):
    return type_name.rstrip("*").lstrip(":")


def parameter_forms(sym, receiver=None):
    forms = [receiver] if receiver else []
    forms += [form for form, _ in sym.params]
    if sym.rest:
        forms += ["Atom*", "uint32_t"]
    if sym.arguments:
        forms += ["Atom*", "uint32_t"]
    return forms


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def arity(text, start):
    """The number of parameters of the list that opens at text[start] ('(')."""
    depth, commas, i, empty = 0, 0, start, True
    while i < len(text):
        c = text[i]
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
            if depth == 0:
                break
        elif c == "," and depth == 1:
            commas += 1
        elif depth >= 1 and not c.isspace() and i > start:
            empty = False
        i += 1
    return 0 if empty or text[start + 1:i].strip() == "void" else commas + 1


def expand_lists(texts):
    """Each text with its list-macro invocations written out.

    A list of classes kept as one macro (`#define LIST(X) X(A) X(B) ...`) applied to a macro
    that defines functions (`#define DEFINE(Name) Atom Name##_iinit(...) {...}`) by a line
    `LIST(DEFINE)` defines one function per entry; the scanner sees them written out.
    """
    # A macro's name, its first parameter (the one a list entry's first argument fills) and body.
    define = re.compile(r"^#\s*define\s+(\w+)\((\w+)(?:\s*,\s*(?:\w+|\.\.\.))*\)[ \t]*(.*)$", re.M)
    joined = [t.replace("\\\n", " ") for t in texts]
    # Lists are shared through headers; a maker is looked up in its own file first, as two
    # files may use one macro name for different makers.
    lists, shared_makers, file_makers = {}, {}, []
    for text in joined:
        own = {}
        for name, parameter, body in define.findall(text):
            entries = re.findall(rf"\b{parameter}\(\s*(\w+)", body)
            if entries and not re.sub(rf"\b{parameter}\([^)]*\)", "", body).strip():
                lists[name] = entries
            else:
                own[name] = (parameter, body)
        file_makers.append(own)
        shared_makers.update(own)

    def fill(parameter, body, entry, makers):
        one = re.sub(rf"\b{parameter}\s*##\s*", entry, body)
        one = re.sub(rf"\s*##\s*{parameter}\b", entry, one)
        one = re.sub(rf"\b{parameter}\b", entry, one)
        # A maker that only hands its entry on to another maker.
        inner = re.fullmatch(r"\s*(\w+)\(\s*(\w+)[^()]*\)\s*", one)
        if inner and inner.group(1) in makers:
            parameter, body = makers[inner.group(1)]
            return fill(parameter, body, inner.group(2), makers)
        return one

    expanded = []
    for text, own in zip(joined, file_makers):
        makers = {**shared_makers, **own}
        text = define.sub("", text)
        for name, entries in lists.items():
            def write_out(match, entries=entries, makers=makers):
                parameter, body = makers.get(match.group(1), (None, ""))
                if parameter is None:
                    return ""
                out = []
                for entry in entries:
                    out.append("\n" + re.sub(r"\}\s+", "}\n", fill(parameter, body, entry, makers)) + "\n")
                return "".join(out)
            text = re.sub(rf"^{name}\((\w+)\)", write_out, text, flags=re.M)
        expanded.append(text)
    return expanded


def defined_names(paths):
    """Free function names and Type::member names that the sources define.

    A definition starts at the first column (the code is formatted so: bodies are indented),
    names the function before its parameter list, and is not a declaration ending in ';'.
    Members defined inside their class body are found by their class's braces.
    """
    free, members, bases = set(), set(), {}
    derivation = re.compile(r"^(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{", re.M)
    head = re.compile(r"^(?:::)?[A-Za-z_][\w:<>,\s\*&]*?\b((?:\w+(?:<[\w\s,]*>)?::)?~?\w+)\s*\(", re.M)
    inline_class = re.compile(r"^(?:class|struct)\s+(\w+)\b[^;{]*\{", re.M)
    inline_member = re.compile(r"^\s+(?:static\s+|virtual\s+|inline\s+)*[\w:<>\*&\s]+?\b(\w+)\s*\([^;{]*\)[^;{]*\{", re.M)
    texts = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            texts.append(strip_comments(f.read()))
    for text in expand_lists(texts):
        for match in head.finditer(text):
            # A declaration (ends in ';' before any '{') defines nothing.
            rest = text[match.end():]
            brace, semicolon = rest.find("{"), rest.find(";")
            if brace < 0 or (0 <= semicolon < brace and ")" in rest[:semicolon]):
                continue
            # A member of a class template counts for the template: Vector<Kind>::push is Vector::push.
            name = re.sub(r"<[^<>]*>", "", match.group(1))
            if "::" in name:
                members.add(f"{name}/{arity(text, match.end() - 1)}")
            else:
                free.add(name)
        for cls in derivation.finditer(text):
            names = [re.sub(r"\b(public|protected|private|virtual)\b", "", b).strip() for b in cls.group(2).split(",")]
            bases.setdefault(cls.group(1), []).extend(re.sub(r"<.*", "", n).split("::")[-1] for n in names if n)
        for cls in inline_class.finditer(text):
            depth, i = 1, cls.end()
            while i < len(text) and depth:
                depth += {"{": 1, "}": -1}.get(text[i], 0)
                i += 1
            inner = text[cls.end():i]
            for member in inline_member.finditer(inner):
                opening = inner.index("(", member.start(1))
                members.add(f"{cls.group(1)}::{member.group(1)}/{arity(inner, opening)}")
    return free, members, bases


def defines(members, bases, owner, function, count):
    """Whether owner or one of its bases defines the member."""
    seen, todo = set(), [owner]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        if f"{name}::{function}/{count}" in members:
            return True
        todo += bases.get(name, [])
    return False


def body(signature, display):
    return [signature, "{", f'    throwNotImplemented("{display}");', "}", ""]


def empty_body(signature):
    return [signature, "{", "    return undefinedAtom;", "}", ""]


def accessor_body(sym, read, write):
    """The body of a getter answering the expression read, or of a setter running the statement
    write over its value."""
    if sym.params:
        form = sym.params[0][0]
        return [f"{sym.result} {sym.cpp_name}({sym.receiver} receiver, {form} value, MethodEnv* env)", "{",
                f"    {write}", "    return undefinedAtom;", "}", ""]
    return [f"{sym.result} {sym.cpp_name}({sym.receiver} receiver, MethodEnv* env)", "{",
            f"    return {read};", "}", ""]


def field_body(sym):
    """The body of an accessor marked `[field("_name")]`: it reads or writes that field."""
    return accessor_body(sym, f'fieldValue<{sym.result}>(receiver, "{sym.field_name}", env)',
                         f'setFieldValue(receiver, "{sym.field_name}", value, env);')


def member_body(sym):
    """The body of an accessor marked `[member("name")]`: it reads or writes that data member of
    the receiver's native type."""
    return accessor_body(sym, f"receiver->{sym.member_name}", f"receiver->{sym.member_name} = value;")


def forward_body(sym):
    """The body of a method marked `[forward("name")]`: it calls that member function of the
    receiver's native type with its own arguments, in order, and answers what it answers."""
    names = [f"a{i}" for i in range(len(sym.params))]
    forms = [f"{sym.receiver} receiver"] + [f"{p[0]} {n}" for p, n in zip(sym.params, names)] + ["MethodEnv* env"]
    call = f"receiver->{sym.forward_name}({', '.join(names)})"
    statements = [f"    {call};", "    return undefinedAtom;"] if sym.void_result else [f"    return {call};"]
    return [f"{sym.result} {sym.cpp_name}({', '.join(forms)})", "{"] + statements + ["}", ""]


def base_constructor_call(sym):
    """The statement of an implicit constructor that runs its base class's, or None when the
    base's constructor is not one the tool can call (it takes arguments, or is not compiled)."""
    base = sym.base_class
    if base is None:
        return None
    if base.qualified == "Object":
        return "return undefinedAtom;"
    init = base.constructor
    if init is None or init.kind != "compiled" or init.params or init.rest or init.arguments:
        return None
    return f"return {init.cpp_name}(receiver, env);"


def pending_text(block, namespace, includes, free, members, bases, marked_only=False):
    natives, compiled, empty, fields, answers = [], [], [], [], []
    reads_fields = False
    for sym in block.methods:
        if marked_only and not (sym.kind == "compiled" and (sym.field_name or sym.member_name or sym.answer
                                                             or sym.forward_name)):
            continue
        if sym.kind == "native":
            if sym.handler[0] == "member":
                owner, function, receiver = bare(sym.handler[1]), sym.handler[2], None
            else:
                owner, function = sym.handler[1].rsplit("::", 1)
                receiver = sym.receiver
            forms = parameter_forms(sym, receiver)
            # Definitions are found by their class's own name (the sources define the members
            # of a class of another namespace inside that namespace).
            owner_key = owner.rsplit("::", 1)[-1]
            if defines(members, bases, owner_key, function, len(forms)) or (owner_key, function) in ANSWERED_ELSEWHERE:
                continue
            result = "void" if sym.void_result else sym.result
            natives += body(f"{result} {owner}::{function}({', '.join(forms)})", sym.display)
        elif sym.kind == "compiled" and sym.cpp_name not in free:
            forms = parameter_forms(sym, sym.receiver) + ["MethodEnv*"]
            signature = f"{sym.result} {sym.cpp_name}({', '.join(forms)})"
            call = base_constructor_call(sym)
            if sym.field_name:
                fields += field_body(sym)
                reads_fields = True
            elif sym.member_name:
                fields += member_body(sym)
            elif sym.forward_name:
                fields += forward_body(sym)
            elif sym.answer:
                answers += [f"{sym.result} {sym.cpp_name}({', '.join(forms[:-1] + ['MethodEnv* env'])})", "{",
                            f"    return {sym.answer};", "}", ""]
            elif sym.nothing_to_do:
                empty += empty_body(signature)
            elif call:
                empty += [f"{sym.result} {sym.cpp_name}({sym.receiver} receiver, MethodEnv* env)", "{",
                          f"    {call}", "}", ""]
            else:
                compiled += body(signature, sym.display)
    field_headers = ["vm/library/ScriptFields.h"] if reads_fields else []
    # Texts are made by the core the method's environment reaches.
    if any("env->toplevel()->core()" in line for line in answers):
        field_headers += ["vm/core/AvmCore.h", "vm/core/MethodEnv.h", "vm/core/String.h", "vm/core/Toplevel.h"]
    lines = ["// Generated by vm/library/tools/gen_pending.py: the methods of the core library that no",
             "// source defines yet, each raising error 1001 naming itself, the class initializers",
             "// that have nothing to do, the constructors that only run their base class's and the",
             "// accessors that only read or write a field or a data member, and the methods that give",
             "// the device's fixed answer.", "",
             f'#include "abc/{namespace}.h"'] + [f'#include "{h}"' for h in includes + field_headers] + \
        (["#include <limits>"] if any("numeric_limits" in line for line in answers) else []) + ["",
             "#pragma GCC diagnostic ignored \"-Wunused-parameter\"", "",
             "namespace pondrak {", ""] + natives + ["} // namespace pondrak", "",
             f"namespace pondrak::{namespace} {{", ""] + compiled + empty + fields + answers + \
        [f"}} // namespace pondrak::{namespace}", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--namespace", default="corelib")
    parser.add_argument("--include", nargs="*", default=[], help="headers the bodies need")
    parser.add_argument("--scripts", nargs="+", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--imports", nargs="*", default=[], help="declarations of the blocks the scripts name")
    parser.add_argument("--marked-only", action="store_true",
                        help="write only the bodies that a mark gives, for a block whose sources define "
                             "the others in forms this tool does not read (through macros)")
    args = parser.parse_args()

    sources = []
    for path in args.scripts:
        with open(path, encoding="utf-8") as f:
            sources.append((path, f.read()))
    imports = []
    for path in args.imports:
        with open(path, encoding="utf-8") as f:
            imports.append((path, f.read()))
    block = compiler.compile_sources(sources, imports)
    free, members, bases = defined_names(args.sources)
    text = pending_text(block, args.namespace, args.include, free, members, bases, args.marked_only)
    if os.path.exists(args.out):
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
