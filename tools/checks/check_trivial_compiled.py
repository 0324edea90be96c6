#!/usr/bin/env python3
"""Finds hand-written compiled methods that a declaration mark would do for.

    check_trivial_compiled.py --scripts <a.gs>... --sources <file.cpp|file.h>...
                              [--imports <b.gs>...]

A compiled instance getter or setter whose hand-written body only reads or writes one instance
variable of its class, of the accessor's type, is what `[field("_name")]` generates; one whose
body only reads or writes one data member of its class's native instance type is what
`[member("name")]` generates (tools/README.md, "Field accessors"). A compiled method whose body
only returns a constant of its result type (false, a number, null, undefined, a fixed text, or
nothing from a setter or void method) is what `[answer(value)]` generates ("Fixed answers"). An
instance method of a class with a native instance type whose body only calls one member function
of its receiver with its own arguments, in order, answering what it answers (or nothing from a
void method), is what `[forward("name")]` generates ("Forwards").
The check compiles the declarations as the build does, reads each such method's body in the
sources and prints those that only do that, with the mark to use; it exits 1 when it finds one.
Constructors, initializers and closures are left out: what the first two run is the class's own
business, and a closure takes no metadata.

Bodies are recognised in the forms the library writes them: the readers of
vm/library/ScriptFields.h (privateField, stringField, booleanField, objectField, arrayField,
fieldValue, objectOf over privateField, each possibly under a static_cast), setPrivateField or
setFieldValue of the value in its atom form followed by `return undefinedAtom;`, and
`receiver->name` read or assigned. A body that does anything more (checks the caller, converts,
clamps, answers a default) is real behaviour and stays hand-written.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "vm", "library", "tools"))

import gen_pending  # noqa: E402

# A function defined at the first column: its name, parameters and body up to the first closing
# brace at the first column (the code is formatted so).
DEFINITION = re.compile(r"^(?![\s#])[^;{}()\n]*?\b(\w+)\s*\(([^)]*)\)\s*\{(.*?)^\}", re.M | re.S)

NAME = r'"(\w+)"'
READERS = [
    rf"(?:privateField|stringField|booleanField|objectField|arrayField)\(receiver, {NAME}\)",
    rf"fieldValue<[\w:\*\s]+>\(receiver, {NAME}, env\)",
    rf"objectOf\(privateField\(receiver, {NAME}\)\)",
]
# The value a setter stores, in the atom form of its machine form.
STORED_VALUES = [
    r"value",
    r"booleanAtom\(value\)",
    r"value \? trueAtom : falseAtom",
    r"AvmCore::intToAtom\(value\)",
    r"AvmCore::uintToAtom\(value\)",
    r"value \? value->toAtom\(\) : null(?:String|Object)Atom",
]


def normalised(body):
    text = gen_pending.strip_comments(body)
    text = re.sub(r"\s+", " ", text).strip()
    return text.replace("pondrak::", "")


def read_field(body):
    """The field a getter's body only reads, or None."""
    match = re.fullmatch(r"return (.*);", body)
    if not match:
        return None
    expression = match.group(1)
    cast = re.fullmatch(r"static_cast<[\w:\*\s]+>\((.*)\)", expression)
    if cast:
        expression = cast.group(1)
    for reader in READERS:
        found = re.fullmatch(reader, expression)
        if found:
            return found.group(1)
    return None


def written_field(body):
    """The field a setter's body only writes, or None."""
    match = re.fullmatch(rf"setFieldValue\(receiver, {NAME}, value, env\); return undefinedAtom;", body)
    if match:
        return match.group(1)
    for value in STORED_VALUES:
        match = re.fullmatch(rf"setPrivateField\(receiver, {NAME}, {value}\); return undefinedAtom;", body)
        if match:
            return match.group(1)
    return None


def member_access(body, setter):
    if setter:
        match = re.fullmatch(r"receiver->(\w+) = value; return undefinedAtom;", body)
    else:
        match = re.fullmatch(r"return receiver->(\w+);", body)
    return match.group(1) if match else None


def forwarded_call(sym, body, parameters):
    """The member function a method's body only calls on its receiver with its own arguments in
    order (answering what it answers, or nothing from a void method), or None."""
    arguments = ", ".join(parameters[1:])
    if sym.void_result:
        match = re.fullmatch(rf"receiver->(\w+)\({re.escape(arguments)}\); return undefinedAtom;", body)
    else:
        match = re.fullmatch(rf"return receiver->(\w+)\({re.escape(arguments)}\);", body)
    return match.group(1) if match else None


def parameter_names(text):
    """The names of a definition's parameters, up to the method environment; None when one has
    no name."""
    names = []
    for parameter in (p.strip() for p in text.split(",") if p.strip()):
        if parameter.startswith("MethodEnv"):
            break
        name = re.search(r"[\s\*&](\w+)$", parameter)
        if not name:
            return None
        names.append(name.group(1))
    return names


def fixed_answer(sym, body):
    """The value of the `[answer(value)]` mark a method's body amounts to, "" for a bare mark,
    or None when the body does more than answer a constant of the result type."""
    match = re.fullmatch(r"return (.*);", body)
    if not match:
        return None
    value = match.group(1)
    if sym.void_result or sym.accessor == "set":
        return "" if value == "undefinedAtom" else None
    if sym.result == "bool":
        return value if value in ("true", "false") else None
    if sym.result in ("int32_t", "uint32_t", "double"):
        number = re.fullmatch(r"(-?\d+(?:\.\d+)?)u?", value)
        if not number:
            return None
        return f'"{number.group(1)}"' if number.group(1).startswith("-") or "." in number.group(1) else number.group(1)
    if sym.result == "Atom":
        return {"undefinedAtom": "undefined", "nullObjectAtom": "null", "trueAtom": "true",
                "falseAtom": "false"}.get(value)
    if value == "nullptr":
        return "null"
    if sym.result == "String*":
        text = re.fullmatch(r'env->toplevel\(\)->core\(\)->intern(?:Constant)?StringLatin1\("([ -~]*)"\)', value)
        if text and "\\" not in text.group(1):
            return f'"{text.group(1)}"'
    return None


def hand_written_bodies(paths):
    """Each function defined in the sources: name -> (path, line, body)."""
    bodies = {}
    for path in paths:
        if not path.endswith(".cpp"):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for match in DEFINITION.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            bodies.setdefault(match.group(1), (path, line, normalised(match.group(3)), parameter_names(match.group(2))))
    return bodies


def trivial_methods(block, bodies):
    """(path, line, function, mark) of each hand-written compiled method a mark would do for."""
    found = []
    for sym in block.methods:
        if sym.kind != "compiled" or sym.cpp_name not in bodies:
            continue
        # Closures take no metadata.
        if re.search(r"(_[ci]init|_script_init)$", sym.cpp_name) or "_closure_" in sym.cpp_name:
            continue
        path, line, body, parameters = bodies[sym.cpp_name]
        answer = fixed_answer(sym, body)
        if answer is not None:
            found.append((path, line, sym.cpp_name, f"[answer({answer})]" if answer else "[answer]"))
            continue
        forward = forwarded_call(sym, body, parameters) if sym.forwardable and parameters else None
        if forward:
            found.append((path, line, sym.cpp_name, f'[forward("{forward}")]'))
            continue
        if not sym.fitting_fields and not sym.native_instance:
            continue
        setter = sym.accessor == "set"
        field = written_field(body) if setter else read_field(body)
        if field and field in sym.fitting_fields:
            found.append((path, line, sym.cpp_name, f'[field("{field}")]'))
            continue
        member = member_access(body, setter) if sym.native_instance else None
        if member:
            found.append((path, line, sym.cpp_name, f'[member("{member}")]'))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scripts", nargs="+", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--imports", nargs="*", default=[])
    args = parser.parse_args()

    def read(paths):
        out = []
        for path in paths:
            with open(path, encoding="utf-8") as f:
                out.append((path, f.read()))
        return out

    block = gen_pending.compiler.compile_sources(read(args.scripts), read(args.imports))
    found = trivial_methods(block, hand_written_bodies(args.sources))
    for path, line, name, mark in found:
        print(f"{path}:{line}: {name} would be generated from a mark: declare it with {mark}")
    if found:
        print(f"{len(found)} hand-written methods would be generated from a mark")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
