"""Assembles the loader's test blocks.

Each .abcs listing here is the listing of the .gs file of the same name (compile it with
`python3 -m glimtabc compile X.gs --import Base.gs --listing X.abcs ...` after changing the source).
Every variant below is a listing with one edit; the tests name what the loader makes of each.

usage: make_blocks.py <data folder> <output folder>
"""
import os
import re
import sys

from glimtabc.__main__ import main as glimtabc_main

def exec_policy(key, value):
    """Edits that put [ExecPolicy(key=value)] on Shape's method move."""
    return [(re.compile(r'(\.string 22 .*\n)'), '\\1.string 23 "ExecPolicy"\n.string 24 "%s"\n.string 25 "%s"\n' % (key, value)),
            extra_method(".metadata 0 name=23 items=[(24 25)]"),
            (".trait method name=10 dispid=0 method=12", ".trait method name=10 dispid=0 method=12 meta=[0]")]


def extra_method(line):
    """An edit that adds a method after the last one of the base listing."""
    return (re.compile(r"(\.method 20 .*\n)"), "\\1" + line + "\n")


# name: [(old text or pattern, new text), ...]; each old text must occur in the base listing.
VARIANTS = {
    "BadVersion": [(".abc 46.16", ".abc 45.16")],
    "NamespaceIndexRange": [(".multiname 1 qname 2 3", ".multiname 1 qname 99 3")],
    "StringIndexRange": [(".multiname 1 qname 2 3", ".multiname 1 qname 2 99")],
    "NameNotQualified": [(".multiname 7 qname 2 13", ".multiname 7 rtqname 13")],
    "NamespaceSetZero": [(".multiname 1 qname 2 3", ".nsset 1 [0]\n.multiname 1 qname 2 3")],
    "TypeNameTwoParameters": [(".method 0 ", ".multiname 16 typename 1 [1 1]\n.method 0 ")],
    "TypeNameOfTypeName": [(".method 0 ", ".multiname 16 typename 1 [1]\n.multiname 17 typename 16 [1]\n.method 0 ")],
    "TypeNameCycle": [(".method 0 ", ".multiname 16 typename 1 [17]\n.multiname 17 typename 1 [16]\n.method 0 ")],
    "OptionalCountZero": [(".method 12 return=11 params=[3 3] name=15 flags=0x00",
                           ".method 12 return=11 params=[3 3] name=15 flags=0x08 options=[]")],
    "OptionalCountAboveParameters": [(".method 13 return=11 params=[] name=17 flags=0x00",
                                      ".method 13 return=11 params=[] name=17 flags=0x08 options=[(1 int)]")],
    "MethodIndexRange": [("iinit=16", "iinit=99")],
    "NativeMethod": [(".method 13 return=11 params=[] name=17 flags=0x00",
                      ".method 13 return=11 params=[] name=17 flags=0x20")],
    "TraitKindFunction": [(".trait method name=10 dispid=0 method=12", ".trait function name=10 slotid=0 method=12")],
    "ClassBeforeDefinition": [(".trait getter name=13 dispid=0 method=14", ".trait getter name=13 dispid=0 method=14\n  .trait class name=1 slotid=0 class=5")],
    "ClassIndexRange": [(".trait class name=14 slotid=6 class=5", ".trait class name=14 slotid=6 class=9")],
    "InitializerBoundTwice": [("iinit=16", "iinit=10")],
    "ClassInitializerIsConstructor": [(".class 5 cinit=19", ".class 5 cinit=16")],
    "ScriptInitializerBound": [(".script 0 init=20", ".script 0 init=19")],
    "DuplicateBody": [(".body method=20 ", ".body method=19 maxstack=1 locals=1 initscope=0 maxscope=1\n  .code\n  .end\n\n.body method=20 ")],
    "InterfaceMethodBody": [(".body method=9 ", ".body method=7 maxstack=1 locals=1 initscope=0 maxscope=1\n  .code\n  .end\n\n.body method=9 ")],
    "ExtendFinalClass": [("name=14 super=7", "name=14 super=3")],
    "ExtendInterface": [("name=14 super=7", "name=14 super=4")],
    "ImplementClass": [("interfaces=[4] iinit=10", "interfaces=[1] iinit=10")],
    "BaseNotFound": [("name=14 super=7", "name=14 super=10")],
    "ParameterTypeNotFound": [(".method 12 return=11 params=[3 3]", ".method 12 return=11 params=[3 10]")],
    "VoidParameter": [(".method 12 return=11 params=[3 3]", ".method 12 return=11 params=[3 11]")],
    "VoidBase": [("name=14 super=7", "name=14 super=11")],
    "NoScripts": [(re.compile(r"\.script 0 init=20\n(  \.trait.*\n)*"), "")],
    "ExecPolicyNotInteger": exec_policy("OSR", "often"),
    "ExecPolicyOsr": exec_policy("OSR", "-250"),
    "ExecPolicyOtherKey": exec_policy("JIT", "often"),
    "MethodNamedLikeItsSlot": [(".trait method name=9 dispid=0 method=17 attrs=2", ".trait method name=15 dispid=0 method=17")],
    "SkippedSlotId": [(".trait slot name=15 slotid=2 type=3 value=0", ".trait slot name=15 slotid=2 type=3 value=0\n  .trait slot name=1 slotid=4 type=0 value=0")],
    "DefaultTrueForNumber": [(".method 12 return=11 params=[3 3] name=15 flags=0x00",
                              ".method 12 return=11 params=[3 3] name=15 flags=0x08 options=[(11 true)]")],
    "DefaultStringForNumberSlot": [(".trait slot name=8 slotid=1 type=3 value=0", ".trait slot name=8 slotid=1 type=3 value=14 valuekind=utf8")],
    "DefaultIndexRange": [(".trait slot name=8 slotid=1 type=3 value=0", ".trait slot name=8 slotid=1 type=3 value=99 valuekind=int")],
    "DefaultOfUnknownKind": [(".trait slot name=8 slotid=1 type=3 value=0", ".trait slot name=8 slotid=1 type=3 value=1 valuekind=7")],
    # Overrides and slots.
    "OverrideWithoutAttribute": [(".trait method name=9 dispid=0 method=17 attrs=2", ".trait method name=9 dispid=0 method=17")],
    "OverrideOfNothing": [(".trait setter name=13 dispid=0 method=18", ".trait setter name=13 dispid=0 method=18\n  .trait method name=1 dispid=0 method=21 attrs=2"), extra_method(".method 21 return=0 params=[] name=3 flags=0x00")],
    "OverrideFinal": [(".trait setter name=13 dispid=0 method=18", ".trait setter name=13 dispid=0 method=18\n  .trait method name=12 dispid=0 method=21 attrs=2"), extra_method(".method 21 return=11 params=[] name=17 flags=0x00")],
    "OverrideReturnType": [(".method 17 return=3 ", ".method 17 return=1 ")],
    "OverrideParameterType": [(".method 12 return=11 params=[3 3]", ".method 12 return=11 params=[3 1]"), (".trait setter name=13 dispid=0 method=18", ".trait setter name=13 dispid=0 method=18\n  .trait method name=10 dispid=0 method=21 attrs=2"), extra_method(".method 21 return=11 params=[3 3] name=15 flags=0x00")],
    "OverrideParameterCount": [(".trait setter name=13 dispid=0 method=18", ".trait setter name=13 dispid=0 method=18\n  .trait method name=10 dispid=0 method=21 attrs=2"), extra_method(".method 21 return=11 params=[3] name=15 flags=0x00")],
    "MethodOverGetter": [(".trait setter name=13 dispid=0 method=18", ".trait method name=13 dispid=0 method=18 attrs=2")],
    "GetterOverrideWithoutAttribute": [(".trait setter name=13 dispid=0 method=18", ".trait getter name=13 dispid=0 method=18")],
    "SlotOverBaseSlot": [(".trait slot name=15 slotid=2 type=3 value=0", ".trait slot name=8 slotid=0 type=3 value=0")],
    "TwoSlotsOneName": [(".trait slot name=15 slotid=2 type=3 value=0", ".trait slot name=15 slotid=2 type=3 value=0\n  .trait slot name=15 slotid=3 type=3 value=0")],
    "SlotIdBeyondTraits": [(".trait slot name=15 slotid=2 type=3 value=0", ".trait slot name=15 slotid=40 type=3 value=0")],
    "SlotInInterface": [(".trait getter name=6 dispid=0 method=8", ".trait getter name=6 dispid=0 method=8\n  .trait slot name=15 slotid=0 type=0 value=0")],
    "InterfaceNotImplemented": [(re.compile(r"  \.trait method name=9 dispid=0 method=11 .*\n"), "")],
    "InterfaceGetterMissing": [(re.compile(r"  \.trait getter name=13 dispid=0 method=14 .*\n"), "")],
    # Not a fault: the kind byte's bit 0x80 names nothing and the loader reads past it.
    "UnnamedTraitAttribute": [(".trait method name=10 dispid=0 method=12", ".trait method name=10 dispid=0 method=12 attrs=8")],
}


# Variants of other listings: name: (listing, edits).
OTHER_VARIANTS = {
    # The override with one more optional parameter is accepted only in package glimt.geom.
    "GeomOtherPackage": ("Geom.abcs", [('"glimt.geom"', '"glimt.other"')]),
    # Slot ids that fall on the slot of the base, which another block declares.
    "SubCollidingSlotIds": ("Sub.abcs", [("name=3 slotid=2", "name=3 slotid=1"), ("name=5 slotid=3", "name=5 slotid=2")]),
}


def edited(base, edits, name):
    text = base
    for old, new in edits:
        if isinstance(old, re.Pattern):
            text, count = old.subn(new, text, count=1)
        else:
            count = text.count(old)
            text = text.replace(old, new, 1)
        if not count:
            raise SystemExit(f"make_blocks.py: {name}: '{old}' is not in the base listing")
    return text


def assemble(listing_path, block_path):
    status = glimtabc_main(["asm", listing_path, "-o", block_path])
    if status:
        raise SystemExit(f"make_blocks.py: cannot assemble {listing_path}")


def main():
    data_dir, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    for file in sorted(os.listdir(data_dir)):
        if file.endswith(".abcs"):
            name = file[:-5]
            assemble(os.path.join(data_dir, file), os.path.join(out_dir, name + ".abc"))
    with open(os.path.join(data_dir, "Base.abcs"), encoding="utf-8") as f:
        base = f.read()
    for name, edits in VARIANTS.items():
        listing = os.path.join(out_dir, name + ".abcs")
        with open(listing, "w", encoding="utf-8") as f:
            f.write(edited(base, edits, name))
        assemble(listing, os.path.join(out_dir, name + ".abc"))
    for name, (listing_name, edits) in OTHER_VARIANTS.items():
        with open(os.path.join(data_dir, listing_name), encoding="utf-8") as f:
            original = f.read()
        listing = os.path.join(out_dir, name + ".abcs")
        with open(listing, "w", encoding="utf-8") as f:
            f.write(edited(original, edits, name))
        assemble(listing, os.path.join(out_dir, name + ".abc"))
    if glimtabc_main(["stub", os.path.join(out_dir, "Base.abc"), "-o", os.path.join(out_dir, "Base.stub")]):
        raise SystemExit("make_blocks.py: cannot write the stub")


if __name__ == "__main__":
    main()
