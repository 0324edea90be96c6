"""Lexer and parser of GlimtScript 3 declarations.

The parser keeps what a bytecode block declares: packages, imports, namespaces,
classes and interfaces, metadata, slots with constant defaults, and method
signatures. A method either has no body (native and interface methods), an
empty compiled body (`;` or a `body(...)` clause), or an `asm { ... }` body of
instructions.
"""

import os
import re
from dataclasses import dataclass, field

from .errors import ToolError

KEYWORDS = {"package", "import", "class", "interface", "extends", "implements", "function", "var", "const",
            "namespace", "get", "set", "true", "false", "null", "undefined", "use"}
ATTRIBUTES = {"public", "private", "protected", "internal", "static", "final", "override", "native", "dynamic",
              "sealed"}

TOKEN_RE = re.compile(r"""
    (?P<ws>[ \t\r]+) |
    (?P<nl>\n) |
    (?P<linecomment>//[^\n]*) |
    (?P<blockcomment>/\*.*?\*/) |
    (?P<number>0[xX][0-9A-Fa-f]+|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?) |
    (?P<string>"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*') |
    (?P<ident>(?:[^\W\d]|\$)[\w$]*) |
    (?P<punct>\.\.\.|::|\.<|[{}()\[\];:,=.<>*@+\-\#])
""", re.VERBOSE | re.DOTALL)


@dataclass
class Token:
    kind: str  # ident, number, string, punct, eof
    value: str
    line: int
    start: int  # offset in the source text
    end: int


def tokenize(text, path):
    tokens = []
    pos = 0
    line = 1
    while pos < len(text):
        match = TOKEN_RE.match(text, pos)
        if not match:
            raise ToolError(f"unexpected character {text[pos]!r}", path, line)
        kind = match.lastgroup
        value = match.group(kind)
        if kind not in ("ws", "nl", "linecomment", "blockcomment"):
            tokens.append(Token(kind, value, line, match.start(), match.end()))
        line += value.count("\n")
        pos = match.end()
        if kind == "ident" and value == "asm":
            # An instruction body is taken as raw text: its lines follow the assembler's rules.
            brace = pos
            while brace < len(text) and text[brace] in " \t\r\n":
                brace += 1
            if brace < len(text) and text[brace] == "{":
                line += text.count("\n", pos, brace)
                end = _raw_block_end(text, brace + 1)
                if end < 0:
                    raise ToolError("asm body not closed", path, line)
                tokens.append(Token("asm", text[brace + 1:end], line, brace, end + 1))
                line += text.count("\n", brace, end + 1)
                pos = end + 1
    tokens.append(Token("eof", "", line, len(text), len(text)))
    return tokens


def _raw_block_end(text, pos):
    """Position of the '}' that closes a raw block; string literals and // comments may hold braces."""
    in_string = False
    escaped = False
    while pos < len(text):
        ch = text[pos]
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"' or ch == "\n":
                in_string = False
        elif ch == '"':
            in_string = True
        elif text.startswith("//", pos):
            newline = text.find("\n", pos)
            if newline < 0:
                return -1
            pos = newline
            continue
        elif ch == "}":
            return pos
        pos += 1
    return -1


@dataclass
class TypeRef:
    name: str  # dotted name, "*" or "void"
    params: list = field(default_factory=list)  # TypeRefs of Vector.<T>
    line: int = 0


@dataclass
class Literal:
    kind: str  # number, string, true, false, null, undefined, nan, infinity, name
    value: object = None
    line: int = 0


@dataclass
class Metadata:
    name: str
    items: list  # (key or None, value)
    line: int


@dataclass
class Param:
    name: str
    type: TypeRef
    default: Literal = None
    rest: bool = False


@dataclass
class BodyOptions:
    figures: dict = field(default_factory=dict)  # maxstack, locals, initscope, maxscope
    flags: set = field(default_factory=set)  # arguments, activation, setsdxns, paramnames, ignorerest
    catches: list = field(default_factory=list)  # (TypeRef or None, name or None)


@dataclass
class FunctionDef:
    name: str
    attrs: list
    metadata: list
    accessor: str  # "", "get", "set"
    params: list
    return_type: TypeRef
    body: str  # "none", "compiled", "asm"
    options: BodyOptions
    asm_text: str = ""
    asm_line: int = 0
    closure: bool = False
    line: int = 0


@dataclass
class VarDef:
    name: str
    attrs: list
    metadata: list
    const: bool
    type: TypeRef
    default: Literal
    line: int


@dataclass
class NamespaceDef:
    name: str
    attrs: list
    metadata: list
    uri: str
    line: int


@dataclass
class InitDef:
    """The class initializer (`static init ...`) or the script initializer (`script init ...`)."""
    body: str
    options: BodyOptions
    asm_text: str = ""
    asm_line: int = 0
    line: int = 0


@dataclass
class ClassDef:
    name: str
    attrs: list
    metadata: list
    interface: bool
    extends: list  # TypeRefs (one for classes, any number for interfaces)
    implements: list
    members: list
    static_init: InitDef = None
    line: int = 0


POOL_KINDS = {"int", "uint", "double", "string", "namespace", "name"}


@dataclass
class PoolEntry:
    kind: str
    name: str
    text: str  # the value in the operand syntax of asm bodies
    line: int


@dataclass
class PoolDef:
    entries: list
    line: int


@dataclass
class Import:
    name: str
    line: int


@dataclass
class PackageDef:
    name: str
    directives: list
    line: int


@dataclass
class SourceFile:
    path: str
    directives: list  # PackageDef, ClassDef, FunctionDef, VarDef, NamespaceDef, Import (outside packages)
    script_init: InitDef = None
    classes_first: bool = False  # `script classes first;`: its classes take the first class indexes
    private_name: str = None  # `script private "name";`: the name of the file's private namespace


class Parser:
    def __init__(self, text, path):
        self.text = text
        self.path = path
        self.tokens = tokenize(text, path)
        self.pos = 0

    # Token helpers.

    @property
    def tok(self):
        return self.tokens[self.pos]

    def peek(self, ahead=1):
        return self.tokens[min(self.pos + ahead, len(self.tokens) - 1)]

    def error(self, message, token=None):
        token = token or self.tok
        return ToolError(message, self.path, token.line)

    def at(self, value, kind=None):
        tok = self.tok
        return tok.value == value and tok.kind in ((kind,) if kind else ("ident", "punct"))

    def accept(self, value):
        if self.at(value):
            self.pos += 1
            return True
        return False

    def expect(self, value, what=None):
        if not self.at(value):
            found = self.tok.value or "end of file"
            raise self.error(f"expected '{value}'{' ' + what if what else ''}, found '{found}'")
        token = self.tok
        self.pos += 1
        return token

    def ident(self, what="a name"):
        tok = self.tok
        if tok.kind != "ident":
            raise self.error(f"expected {what}, found '{tok.value or 'end of file'}'")
        self.pos += 1
        return tok.value

    def dotted(self, what="a name"):
        parts = [self.ident(what)]
        while self.at(".") and self.peek().kind == "ident":
            self.pos += 1
            parts.append(self.ident(what))
        return ".".join(parts)

    # Grammar.

    def parse_file(self):
        source = SourceFile(self.path, [])
        while self.tok.kind != "eof":
            if self.at("package"):
                line = self.tok.line
                self.pos += 1
                name = self.dotted("a package name") if self.tok.kind == "ident" else ""
                self.expect("{", "after the package name")
                directives = []
                while not self.at("}"):
                    if self.tok.kind == "eof":
                        raise self.error("package block not closed")
                    directives += self.directive(in_package=True)
                self.expect("}")
                source.directives.append(PackageDef(name, directives, line))
            elif self.at("script") and self.peek().value == "init":
                line = self.tok.line
                self.pos += 2
                if source.script_init is not None:
                    raise self.error("the script initializer is declared twice")
                source.script_init = self.init_body(line)
            elif self.at("script") and self.peek().value == "classes":
                self.pos += 2
                self.expect("first", "after 'script classes'")
                self.expect(";", "after 'script classes first'")
                source.classes_first = True
            elif self.at("script") and self.peek().value == "include":
                source.directives += self.include()
            elif self.at("script") and self.peek().value == "private":
                self.pos += 2
                if self.tok.kind != "string":
                    raise self.error("script private takes the name of the private namespace as a string")
                if source.private_name is not None:
                    raise self.error("the private namespace is named twice")
                source.private_name = _unquote(self.tok.value, self.path, self.tok.line)
                self.pos += 1
                self.expect(";", "after the private namespace name")
            else:
                source.directives += self.directive(in_package=False)
        return source

    def include(self):
        """`script include "path";`: the definitions of another file, relative to this one, read
        in place as part of this script (its private names are this script's)."""
        self.pos += 2
        if self.tok.kind != "string":
            raise self.error("script include takes the path of a file as a string")
        relative = _unquote(self.tok.value, self.path, self.tok.line)
        line = self.tok.line
        self.pos += 1
        self.expect(";", "after the included path")
        path = os.path.normpath(os.path.join(os.path.dirname(self.path), relative))
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise ToolError(f"cannot read included file {relative}: {e.strerror}", self.path, line)
        part = Parser(text, path).parse_file()
        if part.script_init is not None or part.classes_first or part.private_name is not None:
            raise ToolError("an included file holds definitions only, not script directives", path, 1)
        return part.directives

    def directive(self, in_package):
        if self.at("import"):
            line = self.tok.line
            self.pos += 1
            name = self.dotted("an imported name")
            if self.accept("."):
                self.expect("*")
                name += ".*"
            self.expect(";", "after the import")
            return [Import(name, line)]
        if self.at("use"):
            raise self.error("'use namespace' is not supported in declarations; qualify names instead")
        if self.accept(";"):
            return []
        if self.at("pool") and self.peek().value == "{":
            return [self.pool_block()]
        return [self.definition(class_member=False)]

    def pool_block(self):
        """`pool { name NAME = multiname; string NAME = "text"; ... }`: table entries that compiled
        code refers to, with C++ constants for their indexes."""
        line = self.tok.line
        self.pos += 2
        entries = []
        while not self.accept("}"):
            if self.tok.kind == "eof":
                raise self.error("pool block not closed")
            entry_line = self.tok.line
            kind = self.ident("a table kind")
            if kind not in POOL_KINDS:
                raise self.error(f"unknown table kind {kind} (known: {', '.join(sorted(POOL_KINDS))})")
            name = self.ident("a constant name")
            self.expect("=")
            start = self.tok.start
            while not self.at(";"):
                if self.tok.kind == "eof" or self.at("}"):
                    raise self.error("expected ';' after the pool entry")
                self.pos += 1
            text = self.text[start:self.tok.start].strip()
            self.pos += 1
            if not text:
                raise self.error(f"pool entry {name} has no value", None)
            entries.append(PoolEntry(kind, name, text, entry_line))
        return PoolDef(entries, line)

    def metadata_list(self):
        result = []
        while self.at("["):
            line = self.tok.line
            self.pos += 1
            name = self.ident("a metadata name")
            items = []
            if self.accept("("):
                while not self.at(")"):
                    if self.tok.kind == "ident" and self.peek().value == "=":
                        key = self.ident()
                        self.pos += 1
                        items.append((key, self.metadata_value()))
                    else:
                        items.append((None, self.metadata_value()))
                    if not self.accept(","):
                        break
                self.expect(")", "to close the metadata items")
            self.expect("]", "to close the metadata")
            result.append(Metadata(name, items, line))
        return result

    def metadata_value(self):
        tok = self.tok
        if tok.kind == "string":
            self.pos += 1
            return _unquote(tok.value, self.path, tok.line)
        if tok.kind in ("ident", "number"):
            self.pos += 1
            return tok.value
        raise self.error("expected a metadata value")

    def attributes(self):
        attrs = []
        while self.tok.kind == "ident":
            value = self.tok.value
            following = self.peek()
            is_attr = value in ATTRIBUTES
            # A user namespace used as an attribute: an identifier followed by a definition keyword.
            is_ns_attr = (value not in KEYWORDS and following.kind == "ident" and
                          (following.value in KEYWORDS | ATTRIBUTES or following.value == "closure"))
            if not (is_attr or is_ns_attr) or value in ("closure",):
                break
            if value in attrs:
                raise self.error(f"attribute {value} given twice")
            attrs.append(value)
            self.pos += 1
        return attrs

    def definition(self, class_member, class_name=None):
        metadata = self.metadata_list()
        line = self.tok.line
        attrs = self.attributes()
        closure = False
        if self.at("closure"):
            closure = True
            self.pos += 1
        if self.at("class") or self.at("interface"):
            if class_member:
                raise self.error("classes cannot be nested")
            return self.class_def(attrs, metadata)
        if self.at("function"):
            return self.function_def(attrs, metadata, closure, class_name)
        if closure:
            raise self.error("'closure' goes before 'function'")
        if self.at("var") or self.at("const"):
            return self.var_def(attrs, metadata)
        if self.at("namespace"):
            self.pos += 1
            name = self.ident("a namespace name")
            uri = None
            if self.accept("="):
                tok = self.tok
                if tok.kind != "string":
                    raise self.error("a namespace is given a string URI")
                self.pos += 1
                uri = _unquote(tok.value, self.path, tok.line)
            self.expect(";", "after the namespace")
            return NamespaceDef(name, attrs, metadata, uri, line)
        raise self.error(f"expected a definition, found '{self.tok.value or 'end of file'}'")

    def class_def(self, attrs, metadata):
        line = self.tok.line
        interface = self.tok.value == "interface"
        self.pos += 1
        name = self.ident("a class name")
        extends, implements = [], []
        if self.accept("extends"):
            extends.append(self.type_ref())
            while interface and self.accept(","):
                extends.append(self.type_ref())
        if self.accept("implements"):
            if interface:
                raise self.error("an interface extends other interfaces; it does not implement them")
            implements.append(self.type_ref())
            while self.accept(","):
                implements.append(self.type_ref())
        self.expect("{", "to open the class body")
        cls = ClassDef(name, attrs, metadata, interface, extends, implements, [], line=line)
        while not self.at("}"):
            if self.tok.kind == "eof":
                raise self.error(f"class {name} not closed")
            if self.accept(";"):
                continue
            if self.at("static") and self.peek().value == "init":
                init_line = self.tok.line
                self.pos += 2
                if cls.static_init is not None:
                    raise self.error("the class initializer is declared twice")
                cls.static_init = self.init_body(init_line)
                continue
            cls.members.append(self.definition(class_member=True, class_name=name))
        self.expect("}")
        return cls

    def function_def(self, attrs, metadata, closure, class_name):
        line = self.tok.line
        self.expect("function")
        accessor = ""
        if self.tok.value in ("get", "set") and self.peek().kind == "ident":
            accessor = self.tok.value
            self.pos += 1
        name = self.ident("a function name")
        self.expect("(", "to open the parameter list")
        params = []
        while not self.at(")"):
            if self.accept("..."):
                pname = self.ident("a rest parameter name")
                ptype = TypeRef("Array", line=self.tok.line)
                if self.accept(":"):
                    ptype = self.type_ref()
                params.append(Param(pname, ptype, rest=True))
                if not self.at(")"):
                    raise self.error("the rest parameter comes last")
                break
            pname = self.ident("a parameter name")
            ptype = TypeRef("*", line=self.tok.line)
            if self.accept(":"):
                ptype = self.type_ref()
            default = None
            if self.accept("="):
                default = self.literal()
            elif params and params[-1].default is not None:
                raise self.error(f"parameter {pname} needs a default: it follows a parameter with one")
            params.append(Param(pname, ptype, default))
            if not self.accept(","):
                break
        self.expect(")", "to close the parameter list")
        return_type = TypeRef("*", line=self.tok.line)
        if self.accept(":"):
            return_type = self.type_ref()
        func = FunctionDef(name, attrs, metadata, accessor, params, return_type, "none", BodyOptions(),
                           closure=closure, line=line)
        func.body, func.options, func.asm_text, func.asm_line = self.body_clause("native" in attrs)
        return func

    def init_body(self, line):
        body, options, asm_text, asm_line = self.body_clause(False)
        if body == "none":
            body = "compiled"
        return InitDef(body, options, asm_text, asm_line, line)

    def body_clause(self, native):
        """`;`, `body(...);`, or `asm { ... }`."""
        if self.at("{"):
            raise self.error("script statements are not compiled here: end the declaration with ';', "
                             "a body(...) clause, or give an asm { ... } body")
        if self.at("asm"):
            self.pos += 1
            text, line = self.raw_block()
            return "asm", BodyOptions(), text, line
        options = BodyOptions()
        if self.at("body"):
            self.pos += 1
            options = self.body_options()
            self.expect(";", "after the body clause")
            return "compiled", options, "", 0
        self.expect(";", "after the declaration")
        return "none", options, "", 0

    def body_options(self):
        options = BodyOptions()
        self.expect("(", "to open the body clause")
        while not self.at(")"):
            key = self.ident("a body option")
            if key in ("maxstack", "locals", "initscope", "maxscope"):
                self.expect("=")
                tok = self.tok
                if tok.kind != "number":
                    raise self.error(f"{key} takes a number")
                self.pos += 1
                options.figures[key] = int(tok.value, 0)
            elif key in ("arguments", "activation", "setsdxns", "paramnames", "ignorerest"):
                options.flags.add(key)
            elif key == "catch":
                self.expect("(")
                ctype = None if self.accept("*") else self.type_ref()
                cname = None
                if self.accept(","):
                    cname = self.ident("a catch variable name")
                self.expect(")")
                options.catches.append((ctype, cname))
            else:
                raise self.error(f"unknown body option {key}")
            if not self.accept(","):
                break
        self.expect(")", "to close the body clause")
        return options

    def raw_block(self):
        tok = self.tok
        if tok.kind != "asm":
            raise self.error("expected '{' to open the asm body")
        self.pos += 1
        return tok.value, tok.line

    def var_def(self, attrs, metadata):
        is_const = self.tok.value == "const"
        self.pos += 1
        result = []
        while True:
            line = self.tok.line
            name = self.ident("a variable name")
            vtype = TypeRef("*", line=line)
            if self.accept(":"):
                vtype = self.type_ref()
            default = None
            if self.accept("="):
                default = self.literal()
            result.append(VarDef(name, attrs, metadata, is_const, vtype, default, line))
            if not self.accept(","):
                break
        self.expect(";", "after the variable")
        return result if len(result) > 1 else result[0]

    def type_ref(self):
        line = self.tok.line
        if self.accept("*"):
            return TypeRef("*", line=line)
        name = self.dotted("a type name")
        params = []
        if self.accept(".<"):
            params.append(self.type_ref())
            self.expect(">", "to close the type parameter")
        return TypeRef(name, params, line)

    def literal(self):
        tok = self.tok
        line = tok.line
        negative = False
        if tok.value in ("-", "+") and tok.kind == "punct":
            negative = tok.value == "-"
            self.pos += 1
            tok = self.tok
        if tok.kind == "number":
            self.pos += 1
            text = tok.value
            if re.fullmatch(r"0[xX][0-9A-Fa-f]+|\d+", text):
                value = int(text, 0)
            else:
                value = float(text)
            if negative and value == 0:
                value = -0.0  # Keeps its sign where the default is a double.
            return Literal("number", -value if negative and value != 0 else value, line)
        if tok.kind == "ident" and tok.value in ("NaN", "Infinity"):
            self.pos += 1
            if tok.value == "NaN":
                return Literal("number", float("nan"), line)
            return Literal("number", float("-inf") if negative else float("inf"), line)
        if negative:
            raise self.error("a minus sign goes before a number")
        if tok.kind == "string":
            self.pos += 1
            return Literal("string", _unquote(tok.value, self.path, tok.line), line)
        if tok.kind == "ident" and tok.value in ("true", "false", "null", "undefined"):
            self.pos += 1
            return Literal(tok.value, None, line)
        if tok.kind == "ident":
            # A namespace constant used as a default value.
            self.pos += 1
            return Literal("name", tok.value, line)
        raise self.error(f"expected a constant value, found '{tok.value or 'end of file'}'")


_UNQUOTE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "b": "\b", "f": "\f", "v": "\v"}


def _unquote(text, path, line):
    body = text[1:-1]
    out = []
    i = 0
    while i < len(body):
        ch = body[i]
        if ch != "\\":
            out.append(ch)
            i += 1
            continue
        esc = body[i + 1]
        if esc == "u" and re.fullmatch(r"[0-9A-Fa-f]{4}", body[i + 2:i + 6]):
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        elif esc == "x" and re.fullmatch(r"[0-9A-Fa-f]{2}", body[i + 2:i + 4]):
            out.append(chr(int(body[i + 2:i + 4], 16)))
            i += 4
        elif esc in _UNQUOTE_ESCAPES:
            out.append(_UNQUOTE_ESCAPES[esc])
            i += 2
        elif esc in "\"'\\":
            out.append(esc)
            i += 2
        else:
            raise ToolError(f"unknown escape \\{esc} in a string", path, line)
    return "".join(out)


def parse_source(text, path):
    return Parser(text, path).parse_file()
