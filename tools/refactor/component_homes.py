#!/usr/bin/env python3
"""Rewrites calls after the core's classes took back their definitions and the execution
layer's operations on them became functions of vm/exec.

    python3 tools/refactor/component_homes.py [tree]

Rules, applied to every .cpp, .h and .inc file of the tree's vm, player, api and bench folders
(the resolve rule only in files that include a VTable.h):
    E->op(args)                ->  op(E, args)          op: an operation of MethodEnvOperations.h,
    E->op()                    ->  op(E)                E ending in env, env(), Env, from or own
    MethodEnv::installEntries( ->  installEntries(      (and MethodEnv::checkScope)
    E->resolve(A)              ->  resolveVTable(E, A)  (E.resolve(&A) -> resolveVTable(&E, &A))
    VTable::instantiateVectorType(  ->  instantiateVectorType(
    E->resolveSignature()      ->  resolveSignature(E)
    "vm/exec/types/VTable.h"   ->  "vm/core/VTable.h"
A file that a rule changed gets the header of the functions it now calls. Left to the
compiler: a dispatch table held by a unique_ptr needs .get() in resolveVTable, a local that
shadows an operation's name needs pondrak::, and FunctionEnv, ScriptEnv and FunctionFactory
come from "vm/exec/execution/ScriptEnv.h". Idempotent.
"""
import os
import re
import sys

ENV_OPERATIONS = (
    "argcError throwArgumentCountError throwNullOrUndefined findDefinition findGlobalProperty findWithScope "
    "findProperty internNamespace createRest createArguments lexicalScopes newObject nextName nextValue "
    "nextNameIndex hasNext2 getDescendants checkFilter deleteProperty callSuper getSuper setSuper initProperty "
    "getPropertyInt getPropertyUint getPropertyDouble setPropertyInt setPropertyUint setPropertyDouble "
    "activationTable newActivation newActivationAndInit newCatchObject newFunction newClass").split()
RECEIVER = r'((?<![\w>.])(?:\w+(?:\(\))?(?:->|\.))*%s(?:\(\))?)'
ENV_CALL = re.compile((RECEIVER % r'(?:\w*[eE]nv|from|own)') + r'->(%s)\((\)?)' % "|".join(ENV_OPERATIONS))
ENV_STATIC = re.compile(r'\bMethodEnv::(installEntries|checkScope)\(')
RESOLVE_ARROW = re.compile((RECEIVER % r'\w+') + r'->resolve\((?=[^)])')
RESOLVE_DOT = re.compile(r'(?<![\w>.])(\w+)\.resolve\((?=&)')
SIGNATURE = re.compile((RECEIVER % r'\w+') + r'->resolveSignature\(\)')


FOLDERS = ("vm", "player", "api", "bench")


def add_include(text, header):
    line = '#include "%s"' % header
    if line in text:
        return text
    lines = text.split("\n")
    last = max((i for i, l in enumerate(lines) if l.startswith('#include "vm/')), default=None)
    if last is None:
        return text
    lines.insert(last + 1, line)
    return "\n".join(lines)


def rewrite(text):
    new = ENV_CALL.sub(lambda m: "%s(%s%s" % (m.group(2), m.group(1), ")" if m.group(3) else ", "), text)
    # A call whose arguments started on the next line keeps no trailing space.
    new = re.sub(r"\b(%s)\(([^\n]*), \n" % "|".join(ENV_OPERATIONS), r"\1(\2,\n", new)
    new = ENV_STATIC.sub(r"\1(", new)
    if new != text:
        new = add_include(new, "vm/exec/execution/MethodEnvOperations.h")
    resolved = new
    if "VTable.h\"" in new:
        resolved = RESOLVE_ARROW.sub(r"resolveVTable(\1, ", resolved)
        resolved = RESOLVE_DOT.sub(r"resolveVTable(&\1, ", resolved)
    resolved = resolved.replace("VTable::instantiateVectorType(", "instantiateVectorType(")
    if resolved != new:
        resolved = add_include(resolved, "vm/exec/types/VTableResolution.h")
    signed = SIGNATURE.sub(r"resolveSignature(\1)", resolved)
    if signed != resolved:
        signed = add_include(signed, "vm/exec/types/MethodSignature.h")
    return signed.replace('#include "vm/exec/types/VTable.h"', '#include "vm/core/VTable.h"')


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else "."
    skip = {"MethodEnvOperations.cpp", "VTableResolution.cpp", "MethodSignature.cpp"}
    for folder, dirs, files in (walked for top in FOLDERS for walked in os.walk(os.path.join(tree, top))):
        dirs[:] = [d for d in dirs if d not in (".git", "build")]
        for name in files:
            if not name.endswith((".cpp", ".h", ".inc")) or name in skip:
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            new = rewrite(text)
            if new != text:
                with open(path, "w", encoding="utf-8") as target:
                    target.write(new)
                print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
