"""The instruction set: opcode numbers, names and operand formats.

Operand formats:
  u30      plain unsigned value (local, slot id, count, line, ...)
  int, uint, double, string, namespace, multiname, method, class, exception
           u30 index into that table of the block
  u8       unsigned byte (getscopeobject)
  s8       signed byte (pushbyte)
  branch   s24 offset relative to the end of the instruction
  switch   lookupswitch: s24 default, u30 case count - 1, case offsets, all
           relative to the start of the instruction
  debug    u8 kind, u30 string, u8 register, u30 extra
"""

import os
import re

# The one definition of the instruction set, shared with the engine's C++ code.
OPCODE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "vm", "exec", "Opcodes.def")
_LINE = re.compile(r'^GLIMT_OPCODE\((0x[0-9A-F]{2}), (\w+), "([^"]*)", (-?\d+), (true|false), (INPUT|ENGINE|RESERVED), (\w+)\)$')


def _read_table(path):
    """The opcodes a block may hold: (number, name, operand formats, stack effect)."""
    table = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.strip()
            if not line.startswith("GLIMT_OPCODE("):
                continue
            match = _LINE.match(line)
            if not match:
                raise ValueError("malformed opcode line: " + line)
            number, name, formats, effect, _throws, kind, _family = match.groups()
            if kind == "INPUT":
                table.append((int(number, 16), name, tuple(formats.split()), int(effect)))
    return table


_TABLE = _read_table(OPCODE_TABLE)
# Nominal stack effects (argument counts of calls not included).
_STACK = {name: effect for _number, name, _formats, effect in _TABLE}

BY_NAME = {}
BY_NUMBER = {}
for _number, _name, _operands, _effect in _TABLE:
    BY_NAME[_name] = (_number, _operands)
    BY_NUMBER[_number] = (_name, _operands)

BRANCHES = {name for name, (_, ops) in BY_NAME.items() if ops == ("branch",)}
# Instructions after which control does not fall through.
TERMINATORS = {"jump", "lookupswitch", "throw", "returnvoid", "returnvalue"}
# Calls whose second operand (or only operand) is an argument count popped besides the nominal effect.
ARGC_OPERAND = {"call": 0, "construct": 0, "constructsuper": 0, "applytype": 0, "callmethod": 1, "callstatic": 1,
                "callsuper": 1, "callproperty": 1, "constructprop": 1, "callproplex": 1, "callsupervoid": 1,
                "callpropvoid": 1}
# Instructions whose multiname operand may carry run-time parts taken from the stack.
RUNTIME_NAME_OPS = {"getsuper", "setsuper", "getdescendants", "getproperty", "setproperty", "initproperty",
                    "deleteproperty", "findpropstrict", "findproperty", "callsuper", "callproperty", "constructprop",
                    "callproplex", "callsupervoid", "callpropvoid"}


def stack_effect(name):
    return _STACK[name]
