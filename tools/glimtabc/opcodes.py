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

# (number, name, operand formats, stack effect without counts, may throw)
_TABLE = [
    (0x01, "bkpt", ()),
    (0x02, "nop", ()),
    (0x03, "throw", ()),
    (0x04, "getsuper", ("multiname",)),
    (0x05, "setsuper", ("multiname",)),
    (0x06, "dxns", ("string",)),
    (0x07, "dxnslate", ()),
    (0x08, "kill", ("u30",)),
    (0x09, "label", ()),
    (0x0C, "ifnlt", ("branch",)),
    (0x0D, "ifnle", ("branch",)),
    (0x0E, "ifngt", ("branch",)),
    (0x0F, "ifnge", ("branch",)),
    (0x10, "jump", ("branch",)),
    (0x11, "iftrue", ("branch",)),
    (0x12, "iffalse", ("branch",)),
    (0x13, "ifeq", ("branch",)),
    (0x14, "ifne", ("branch",)),
    (0x15, "iflt", ("branch",)),
    (0x16, "ifle", ("branch",)),
    (0x17, "ifgt", ("branch",)),
    (0x18, "ifge", ("branch",)),
    (0x19, "ifstricteq", ("branch",)),
    (0x1A, "ifstrictne", ("branch",)),
    (0x1B, "lookupswitch", ("switch",)),
    (0x1C, "pushwith", ()),
    (0x1D, "popscope", ()),
    (0x1E, "nextname", ()),
    (0x1F, "hasnext", ()),
    (0x20, "pushnull", ()),
    (0x21, "pushundefined", ()),
    (0x23, "nextvalue", ()),
    (0x24, "pushbyte", ("s8",)),
    (0x25, "pushshort", ("u30",)),
    (0x26, "pushtrue", ()),
    (0x27, "pushfalse", ()),
    (0x28, "pushnan", ()),
    (0x29, "pop", ()),
    (0x2A, "dup", ()),
    (0x2B, "swap", ()),
    (0x2C, "pushstring", ("string",)),
    (0x2D, "pushint", ("int",)),
    (0x2E, "pushuint", ("uint",)),
    (0x2F, "pushdouble", ("double",)),
    (0x30, "pushscope", ()),
    (0x31, "pushnamespace", ("namespace",)),
    (0x32, "hasnext2", ("u30", "u30")),
    (0x35, "li8", ()),
    (0x36, "li16", ()),
    (0x37, "li32", ()),
    (0x38, "lf32", ()),
    (0x39, "lf64", ()),
    (0x3A, "si8", ()),
    (0x3B, "si16", ()),
    (0x3C, "si32", ()),
    (0x3D, "sf32", ()),
    (0x3E, "sf64", ()),
    (0x40, "newfunction", ("method",)),
    (0x41, "call", ("u30",)),
    (0x42, "construct", ("u30",)),
    (0x43, "callmethod", ("u30", "u30")),
    (0x44, "callstatic", ("method", "u30")),
    (0x45, "callsuper", ("multiname", "u30")),
    (0x46, "callproperty", ("multiname", "u30")),
    (0x47, "returnvoid", ()),
    (0x48, "returnvalue", ()),
    (0x49, "constructsuper", ("u30",)),
    (0x4A, "constructprop", ("multiname", "u30")),
    (0x4C, "callproplex", ("multiname", "u30")),
    (0x4E, "callsupervoid", ("multiname", "u30")),
    (0x4F, "callpropvoid", ("multiname", "u30")),
    (0x50, "sxi1", ()),
    (0x51, "sxi8", ()),
    (0x52, "sxi16", ()),
    (0x53, "applytype", ("u30",)),
    (0x55, "newobject", ("u30",)),
    (0x56, "newarray", ("u30",)),
    (0x57, "newactivation", ()),
    (0x58, "newclass", ("class",)),
    (0x59, "getdescendants", ("multiname",)),
    (0x5A, "newcatch", ("exception",)),
    (0x5D, "findpropstrict", ("multiname",)),
    (0x5E, "findproperty", ("multiname",)),
    (0x5F, "finddef", ("multiname",)),
    (0x60, "getlex", ("multiname",)),
    (0x61, "setproperty", ("multiname",)),
    (0x62, "getlocal", ("u30",)),
    (0x63, "setlocal", ("u30",)),
    (0x64, "getglobalscope", ()),
    (0x65, "getscopeobject", ("u8",)),
    (0x66, "getproperty", ("multiname",)),
    (0x67, "getouterscope", ("u30",)),
    (0x68, "initproperty", ("multiname",)),
    (0x6A, "deleteproperty", ("multiname",)),
    (0x6C, "getslot", ("u30",)),
    (0x6D, "setslot", ("u30",)),
    (0x6E, "getglobalslot", ("u30",)),
    (0x6F, "setglobalslot", ("u30",)),
    (0x70, "convert_s", ()),
    (0x71, "esc_xelem", ()),
    (0x72, "esc_xattr", ()),
    (0x73, "convert_i", ()),
    (0x74, "convert_u", ()),
    (0x75, "convert_d", ()),
    (0x76, "convert_b", ()),
    (0x77, "convert_o", ()),
    (0x78, "checkfilter", ()),
    (0x80, "coerce", ("multiname",)),
    (0x81, "coerce_b", ()),
    (0x82, "coerce_a", ()),
    (0x83, "coerce_i", ()),
    (0x84, "coerce_d", ()),
    (0x85, "coerce_s", ()),
    (0x86, "astype", ("multiname",)),
    (0x87, "astypelate", ()),
    (0x88, "coerce_u", ()),
    (0x89, "coerce_o", ()),
    (0x90, "negate", ()),
    (0x91, "increment", ()),
    (0x92, "inclocal", ("u30",)),
    (0x93, "decrement", ()),
    (0x94, "declocal", ("u30",)),
    (0x95, "typeof", ()),
    (0x96, "not", ()),
    (0x97, "bitnot", ()),
    (0xA0, "add", ()),
    (0xA1, "subtract", ()),
    (0xA2, "multiply", ()),
    (0xA3, "divide", ()),
    (0xA4, "modulo", ()),
    (0xA5, "lshift", ()),
    (0xA6, "rshift", ()),
    (0xA7, "urshift", ()),
    (0xA8, "bitand", ()),
    (0xA9, "bitor", ()),
    (0xAA, "bitxor", ()),
    (0xAB, "equals", ()),
    (0xAC, "strictequals", ()),
    (0xAD, "lessthan", ()),
    (0xAE, "lessequals", ()),
    (0xAF, "greaterthan", ()),
    (0xB0, "greaterequals", ()),
    (0xB1, "instanceof", ()),
    (0xB2, "istype", ("multiname",)),
    (0xB3, "istypelate", ()),
    (0xB4, "in", ()),
    (0xC0, "increment_i", ()),
    (0xC1, "decrement_i", ()),
    (0xC2, "inclocal_i", ("u30",)),
    (0xC3, "declocal_i", ("u30",)),
    (0xC4, "negate_i", ()),
    (0xC5, "add_i", ()),
    (0xC6, "subtract_i", ()),
    (0xC7, "multiply_i", ()),
    (0xD0, "getlocal0", ()),
    (0xD1, "getlocal1", ()),
    (0xD2, "getlocal2", ()),
    (0xD3, "getlocal3", ()),
    (0xD4, "setlocal0", ()),
    (0xD5, "setlocal1", ()),
    (0xD6, "setlocal2", ()),
    (0xD7, "setlocal3", ()),
    (0xEF, "debug", ("debug",)),
    (0xF0, "debugline", ("u30",)),
    (0xF1, "debugfile", ("string",)),
    (0xF2, "bkptline", ("u30",)),
    (0xF3, "timestamp", ()),
]

# Nominal stack effects (argument counts of calls not included).
_STACK = {}
for _names, _effect in (
    ("bkpt nop label popscope swap returnvoid typeof not timestamp kill jump bkptline getsuper dxns construct "
     "applytype newclass getdescendants getproperty deleteproperty getslot coerce astype inclocal declocal istype "
     "inclocal_i declocal_i debugline debugfile li8 li16 li32 lf32 lf64 sxi1 sxi8 sxi16 convert_s esc_xelem "
     "esc_xattr convert_i convert_u convert_d convert_b convert_o checkfilter coerce_b coerce_a coerce_i coerce_d "
     "coerce_s coerce_u coerce_o negate increment decrement bitnot increment_i decrement_i negate_i callmethod "
     "callstatic callsuper callproperty constructprop callproplex debug", 0),
    ("throw dxnslate pushwith nextname hasnext nextvalue pushscope returnvalue astypelate add subtract multiply "
     "divide modulo lshift rshift urshift bitand bitor bitxor equals strictequals lessthan lessequals greaterthan "
     "greaterequals instanceof istypelate in add_i subtract_i multiply_i iftrue iffalse setlocal lookupswitch pop "
     "setlocal0 setlocal1 setlocal2 setlocal3 call constructsuper setglobalslot callsupervoid callpropvoid", -1),
    ("setsuper ifnlt ifnle ifngt ifnge ifeq ifne iflt ifle ifgt ifge setproperty initproperty setslot ifstricteq "
     "ifstrictne si8 si16 si32 sf32 sf64", -2),
    ("pushnull pushundefined pushtrue pushfalse pushnan dup getglobalscope getlocal0 getlocal1 getlocal2 getlocal3 "
     "pushbyte pushshort pushstring pushint pushuint pushdouble pushnamespace getlocal getscopeobject getouterscope "
     "getglobalslot hasnext2 newfunction newobject newarray newcatch findpropstrict findproperty finddef getlex "
     "newactivation", 1),
):
    for _name in _names.split():
        _STACK[_name] = _effect

BY_NAME = {}
BY_NUMBER = {}
for _number, _name, _operands in _TABLE:
    BY_NAME[_name] = (_number, _operands)
    BY_NUMBER[_number] = (_name, _operands)
assert set(_STACK) == set(BY_NAME), set(BY_NAME) ^ set(_STACK)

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
