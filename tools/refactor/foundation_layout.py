#!/usr/bin/env python3
"""Moves the foundation library into its concern folders and its own namespace, and rewrites
the rest of a tree to match.

    python3 tools/refactor/foundation_layout.py [--check] [--list-names] [repository root]

What it does, in order, each step a no-op where it was already done (running it twice
changes nothing the second time):

1. Moves each file of MOVES from its old path to its new one (git mv), when the old path
   exists and the new one does not.
2. Wraps every C++ file under foundation/ (library, internal parts and tests) in
   `namespace foundation { ... }`, except the C entry points of NO_NAMESPACE. Forward
   declarations of types that foundation does not define stay outside the block.
3. Rewrites every old header path to its new one: includes in C++ files, and the paths
   named in CMake, Python and shell files.
4. Qualifies, in every C++ file outside the folder that owns a name, the uses of the names
   the moved headers declare: `SRECT` becomes `foundation::SRECT` where a file can see
   foundation's SRECT through its includes. Global forward declarations of those names move
   into their namespace. A name already qualified (`x::SRECT`), a member access (`a.SRECT`)
   and code inside the owning namespace are left alone.
5. Applies RENAMES: names that changed besides their namespace.
6. Sorts, with the tree's clang-format, the include blocks that name a moved header.

A name that a file (or a header of another library it includes) declares itself in a
namespace around the use keeps its own meaning: only explicit global uses (`::name`) of it
change. Names used inside macro bodies are not rewritten.

To bring a branch made before the move up to date, run the script on it and commit, then
merge: the rewrites on both sides are the same lines. The script does not redo the few
edits made by hand after it (see the commit that added it).

With --check nothing is written; the files that would change are listed and the exit code
is 1 when there is one. --list-names prints the qualified names and their headers.
"""
import os
import re
import subprocess
import sys

# Old path -> new path. Headers, their sources, tests and generators move together.
FOUNDATION_FOLDERS = {
    "containers": ["Array", "ArrayList", "HashTable", "HeapSortedMap", "SortedIntMap", "ByteQueue",
                   "ChainedBuffer", "StreamBackedQueue", "ChunkedStreamStore"],
    "memory": ["ChunkPool", "CodecAllocation", "FixedHeapRef"],
    "text": ["GlimtString", "GlimtString16", "String16Host", "TextEncoding", "TextUtils", "CharacterSetHandler",
             "UnicodeCase", "Locale", "PlatformText", "LegacyText", "LegacyNumber", "CaptureList"],
    "files": ["GlimtFileString", "CTFile", "CTFileManager", "Volumes", "ConfigFile", "CacheAccounting"],
    "threads": ["PlatformThreads"],
    "process": ["ProcessGlobals"],
    "log": ["PlayerLog"],
    "net": ["PlatformSocket", "ServerSocket", "SocketConnection", "SocketSelector", "SocketPlayerServices",
            "NetworkASync", "ConnectionStream", "PeerRandomSource"],
    "geometry": ["Geometry", "Curve", "Matrix3D", "FixedTrig", "FixedTables", "MovieContext"],
    "numeric": ["NumericUtils", "CodecMaths", "RandomBytes"],
}
INTERNAL_MOVES = {
    "foundation/internal/TextSupport.h": "foundation/text/internal/TextSupport.h",
    "foundation/internal/TextSupport.cpp": "foundation/text/internal/TextSupport.cpp",
    "foundation/internal/FilePathText.h": "foundation/files/internal/FilePathText.h",
}
# The player's interfaces go to the layers that implement them; the clocks to the platform.
OTHER_MOVES = {
    "foundation/NetStreamVisitor.h": "movie/NetStreamVisitor.h",
    "foundation/NetStreamVisitor.cpp": "movie/NetStreamVisitor.cpp",
    "foundation/tests/NetStreamVisitorTest.cpp": "movie/tests/NetStreamVisitorTest.cpp",
    "foundation/CorePlayerSupport.h": "movie/CorePlayerSupport.h",
    "foundation/CorePlayerSupport.cpp": "movie/CorePlayerSupport.cpp",
    "foundation/tests/CorePlayerSupportTest.cpp": "movie/tests/CorePlayerSupportTest.cpp",
    "foundation/BitmapCacheItem.h": "bitmap/BitmapCacheItem.h",
    "foundation/BitmapCacheItem.cpp": "bitmap/BitmapCacheItem.cpp",
    "foundation/PlatformTime.h": "platform/PlatformTime.h",
    "foundation/PlatformTime.cpp": "platform/PlatformTime.cpp",
    "foundation/tests/PlatformTimeTest.cpp": "platform/tests/PlatformTimeTest.cpp",
}


def build_moves():
    moves = {}
    for folder, stems in FOUNDATION_FOLDERS.items():
        for stem in stems:
            for suffix in (".h", ".cpp", ".py"):
                moves["foundation/%s%s" % (stem, suffix)] = "foundation/%s/%s%s" % (folder, stem, suffix)
    moves.update(INTERNAL_MOVES)
    moves.update(OTHER_MOVES)
    return moves


MOVES = build_moves()

# The namespace of the names each moved header declares, by the folder it now lives in.
# Files under foundation/ are wrapped by this script; the few headers that left it were put
# in the namespace of their new folder by hand.
OWNERS = [
    # (header path prefix, namespace, folder whose files need no qualification)
    ("foundation/", "foundation", "foundation/"),
    ("platform/PlatformTime.h", "platform", "platform/"),
    ("movie/NetStreamVisitor.h", "movie", "movie/"),
    ("movie/CorePlayerSupport.h", "movie", "movie/"),
    ("movie/PlayerSurfaceCacheItem.h", "movie", "movie/"),
    ("bitmap/BitmapCacheItem.h", "glimt::bitmap", "bitmap/"),
]

# The files that left foundation go into the namespace of the library they joined.
MOVED_NAMESPACES = {
    "movie/NetStreamVisitor.h": "movie",
    "movie/NetStreamVisitor.cpp": "movie",
    "movie/tests/NetStreamVisitorTest.cpp": "movie",
    "movie/CorePlayerSupport.h": "movie",
    "movie/CorePlayerSupport.cpp": "movie",
    "movie/tests/CorePlayerSupportTest.cpp": "movie",
    "bitmap/BitmapCacheItem.h": "glimt::bitmap",
    "bitmap/BitmapCacheItem.cpp": "glimt::bitmap",
    "platform/PlatformTime.h": "platform",
    "platform/PlatformTime.cpp": "platform",
    "platform/tests/PlatformTimeTest.cpp": "platform",
}

# C entry points for the embedded C libraries: their names stay global.
NO_NAMESPACE = {
    "foundation/memory/CodecAllocation.h",
    "foundation/memory/CodecAllocation.cpp",
    "foundation/numeric/CodecMaths.h",
    "foundation/numeric/CodecMaths.cpp",
}

# Names that changed beyond their namespace: the bitmap cache's interface shares the
# bitmap library's namespace with the cache that implements it.
RENAMES = [
    (re.compile(r"(?<![\w:])::BitmapCache\b(?!\w)"), "glimt::bitmap::BitmapCacheBase"),
]

TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_SUITE", "TYPED_TEST_P", "INSTANTIATE_TEST_SUITE_P",
               "BENCHMARK"}
CXX_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc", ".mm")
PATH_SUFFIXES = (".txt", ".cmake", ".py", ".sh")
SKIP_DIRS = {".git", "build", "node_modules", "__pycache__"}
KEYWORDS = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const", "consteval",
    "constexpr", "constinit", "const_cast", "continue", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "final", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr", "operator",
    "override", "private", "protected", "public", "register", "reinterpret_cast", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "__attribute__",
}


# ---------------------------------------------------------------------------------------
# Tokens

TOKEN = re.compile(
    r"""(?P<space>\s+)
      | (?P<comment>//[^\n]*|/\*.*?\*/)
      | (?P<pre>\#(?:[^\n\\]|\\.)*)
      | (?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')
      | (?P<ident>[A-Za-z_]\w*)
      | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>::|->|<<=|>>=|[-+*/%&|^!=<>]=|&&|\|\||<<|>>|\+\+|--|\.\.\.|.)""",
    re.S | re.X)


class Token:
    __slots__ = ("kind", "text", "start", "end")

    def __init__(self, kind, text, start, end):
        self.kind = kind
        self.text = text
        self.start = start
        self.end = end


def tokens(text):
    """Code tokens (identifiers, numbers, punctuation, strings, directives), without space and comments."""
    result = []
    position = 0
    line_start = True
    while position < len(text):
        match = TOKEN.match(text, position)
        kind = match.lastgroup
        if kind == "delim":
            kind = "string"
        value = match.group(0)
        if kind == "pre" and not line_start:
            kind = "punct"
            value = "#"
            match_end = position + 1
        else:
            match_end = match.end()
        if kind not in ("space", "comment"):
            result.append(Token(kind, value, position, match_end))
        if kind == "space":
            line_start = line_start or "\n" in value
        elif kind != "comment":
            line_start = kind == "pre"
        position = match_end
    return result


class Scope:
    """Walks the tokens and tells, for each, the namespaces around it and whether it is at the
    top level of those namespaces (not inside a class, function or initializer)."""

    def __init__(self, toks):
        self.toks = toks
        self.info = []  # per token: (namespace path tuple, top level)
        stack = []  # entries: ("ns", name) | ("extern", None) | ("other", None)
        pending_namespace = None
        for index, tok in enumerate(toks):
            names = tuple(name for kind, name in stack if kind == "ns" and name)
            top = all(kind in ("ns", "extern") for kind, _ in stack)
            self.info.append((names, top))
            if tok.kind == "ident" and tok.text == "namespace" and top:
                pending_namespace = []
                continue
            if pending_namespace is not None:
                if tok.text == "{":
                    stack.append(("ns", "::".join(pending_namespace)))
                    pending_namespace = None
                    continue
                if tok.text == ";" or tok.text == "=":
                    pending_namespace = None
                elif tok.kind == "ident":
                    pending_namespace.append(tok.text)
                continue
            if tok.text == "{":
                previous = toks[index - 1] if index else None
                if previous is not None and previous.kind == "string" and index >= 2 and toks[index - 2].text == "extern":
                    stack.append(("extern", None))
                else:
                    stack.append(("other", None))
            elif tok.text == "}" and stack:
                stack.pop()


# ---------------------------------------------------------------------------------------
# The names a header declares at namespace level

def skip_template_parameters(toks, index):
    """The index after a template<...> parameter list that starts at toks[index] ('<')."""
    depth = 0
    while index < len(toks):
        text = toks[index].text
        if text == "<":
            depth += 1
        elif text == ">":
            depth -= 1
            if depth == 0:
                return index + 1
        elif text == ">>":
            depth -= 2
            if depth <= 0:
                return index + 1
        index += 1
    return index


def declared_names(text):
    """Names declared at namespace level: classes, enums and their unscoped enumerators, type
    aliases, functions and variables. Forward declarations of classes do not count."""
    return [name for name, _namespace in scoped_declarations(text)]


def scoped_declarations(text):
    """declared_names, each with the namespace it is declared in ("" for the global one)."""
    toks = tokens(text)
    scope = Scope(toks)
    names = []
    statement = []
    index = 0

    def flush(terminator, at):
        if not statement:
            return
        namespace = "::".join(scope.info[at][0])
        declared = statement_names(statement, terminator, toks, at)
        for name in declared:
            if (name, namespace) not in names:
                names.append((name, namespace))

    while index < len(toks):
        tok = toks[index]
        _namespaces, top = scope.info[index]
        if not top or tok.kind == "pre":
            index += 1
            continue
        if tok.text == "namespace":
            # Skip the namespace head; its body is walked as top level.
            while index < len(toks) and toks[index].text not in ("{", ";"):
                index += 1
            index += 1
            statement = []
            continue
        if tok.kind == "string" and statement == [] and index + 1 < len(toks) and toks[index - 1].text == "extern":
            index += 1
            continue
        if tok.text == "extern" and index + 2 < len(toks) and toks[index + 1].kind == "string" and toks[index + 2].text == "{":
            index += 3
            statement = []
            continue
        if tok.text in (";", "{"):
            flush(tok.text, index)
            statement = []
            if tok.text == "{":
                index = skip_block(toks, index)
                # A definition's closing brace may be followed by declarators or a semicolon.
                continue
            index += 1
            continue
        if tok.text == "}":
            statement = []
            index += 1
            continue
        statement.append(tok)
        index += 1
    return names


def skip_block(toks, index):
    """The index after the block that opens at toks[index]."""
    depth = 0
    while index < len(toks):
        if toks[index].text == "{":
            depth += 1
        elif toks[index].text == "}":
            depth -= 1
            if depth == 0:
                return index + 1
        index += 1
    return index


def statement_names(statement, terminator, toks, brace_index):
    texts = [tok.text for tok in statement]
    # Drop a template head.
    while texts and texts[0] == "template":
        position = 1
        statement_tokens = statement
        end = skip_template_parameters(statement_tokens, position)
        statement = statement[end:]
        texts = texts[end:]
    if not texts:
        return []
    if texts[0] in ("using",) and len(texts) >= 3 and texts[2] == "=":
        return [texts[1]]
    if texts[0] in ("using", "friend", "static_assert"):
        return []
    if texts[0] == "typedef":
        identifiers = [tok.text for tok in statement if tok.kind == "ident" and tok.text not in KEYWORDS]
        return identifiers[-1:] if identifiers else []
    for keyword in ("class", "struct", "union", "enum"):
        if texts[0] == keyword or (texts[0] in ("typedef",) and keyword in texts):
            return class_names(statement, terminator, toks, brace_index)
    if "(" in texts:
        first = texts.index("(")
        # A function: the name right before its parameter list, unless qualified.
        if first >= 1 and statement[first - 1].kind == "ident" and statement[first - 1].text not in KEYWORDS:
            if first >= 2 and texts[first - 2] in ("::", "operator", "~"):
                return []
            if "=" in texts[:first]:
                return []
            return [texts[first - 1]]
        if first >= 1 and texts[first - 1] == "__attribute__":
            return []
        return []
    # A variable: the name before its initializer, bounds or end.
    cut = len(texts)
    for stop in ("=", "["):
        if stop in texts:
            cut = min(cut, texts.index(stop))
    identifiers = [tok for tok in statement[:cut] if tok.kind == "ident" and tok.text not in KEYWORDS]
    if identifiers and terminator == ";" and len(statement[:cut]) >= 2:
        last = identifiers[-1]
        position = statement.index(last)
        if position >= 1 and statement[position - 1].text == "::":
            return []
        return [last.text]
    return []


def class_names(statement, terminator, toks, brace_index):
    texts = [tok.text for tok in statement]
    keyword = texts[0]
    scoped = keyword == "enum" and len(texts) > 1 and texts[1] in ("class", "struct")
    position = 2 if scoped else 1
    # Attributes such as alignas(...) and [[...]] come before the name.
    while position < len(texts) and texts[position] in ("alignas", "[", "__attribute__"):
        if texts[position] == "[":
            while position < len(texts) and texts[position] != "]":
                position += 1
            position += 2
        else:
            depth = 0
            position += 1
            while position < len(texts):
                if texts[position] == "(":
                    depth += 1
                elif texts[position] == ")":
                    depth -= 1
                    if depth == 0:
                        position += 1
                        break
                position += 1
    if position >= len(texts) or statement[position].kind != "ident":
        return []
    name = texts[position]
    if terminator != "{":
        return []  # a forward declaration, or an elaborated type in a declaration
    names = [name]
    if keyword == "enum" and not scoped:
        names.extend(enumerators(toks, brace_index))
    return names


def enumerators(toks, brace_index):
    names = []
    index = brace_index + 1
    expect = True
    depth = 0
    while index < len(toks) and not (toks[index].text == "}" and depth == 0):
        text = toks[index].text
        if text in ("(", "[", "{"):
            depth += 1
        elif text in (")", "]", "}"):
            depth -= 1
        elif text == "," and depth == 0:
            expect = True
        elif expect and toks[index].kind == "ident":
            names.append(text)
            expect = False
        index += 1
    return names


# ---------------------------------------------------------------------------------------
# The tree

def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("."))
        for name in sorted(files):
            yield os.path.relpath(os.path.join(folder, name), root)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="surrogateescape") as handle:
        return handle.read()


def write(root, path, text):
    with open(os.path.join(root, path), "w", encoding="utf-8", errors="surrogateescape") as handle:
        handle.write(text)


def move_files(root, check):
    moved = []
    in_git = os.path.isdir(os.path.join(root, ".git")) or os.path.isfile(os.path.join(root, ".git"))
    for old, new in sorted(MOVES.items()):
        source = os.path.join(root, old)
        target = os.path.join(root, new)
        if not os.path.exists(source) or os.path.exists(target):
            continue
        moved.append((old, new))
        if check:
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if in_git and subprocess.run(["git", "-C", root, "ls-files", "--error-unmatch", old],
                                     capture_output=True).returncode == 0:
            subprocess.run(["git", "-C", root, "mv", old, new], check=True)
        else:
            os.rename(source, target)
    return moved


PATH_PATTERNS = None


def path_patterns():
    global PATH_PATTERNS
    if PATH_PATTERNS is None:
        PATH_PATTERNS = [(re.compile(r"(?<![\w/.-])" + re.escape(old) + r"(?![\w])"), new)
                         for old, new in sorted(MOVES.items(), key=lambda item: -len(item[0]))]
    return PATH_PATTERNS


def rewrite_paths(text):
    if "foundation/" not in text:
        return text
    for pattern, new in path_patterns():
        text = pattern.sub(new, text)
    return text


def owner_of(path):
    for prefix, namespace, folder in OWNERS:
        if path.startswith(prefix):
            return namespace, folder
    return None


def is_cxx(path):
    return path.endswith(CXX_SUFFIXES)


def wrapping_namespace(path):
    """The namespace this script puts the whole file in, or None."""
    if path in MOVED_NAMESPACES:
        return MOVED_NAMESPACES[path]
    if path.startswith("foundation/tests/reference/"):
        return None  # records of generated tables, included before the test's namespace opens
    if path.startswith("foundation/") and is_cxx(path) and not path.endswith(".inc") and path not in NO_NAMESPACE:
        return "foundation"
    return None


# ---------------------------------------------------------------------------------------
# Wrapping foundation's own files

FORWARD = re.compile(r"^(class|struct)\s+(\w+)\s*;\s*(//.*)?$")
def wrap_in_namespace(text, own_names, namespace):
    """Puts everything after the includes in the namespace. Forward declarations of names the
    namespace does not define, and namespace blocks of other libraries that only
    forward-declare, stay before the block."""
    if re.search(r"^namespace %s \{" % re.escape(namespace), text, re.M):
        return text
    lines = text.split("\n")
    # The head: leading comments, #pragma once, includes and blank lines between them.
    last_directive = -1
    in_comment = False
    for number, line in enumerate(lines):
        stripped = line.strip()
        if in_comment:
            if "*/" in stripped:
                in_comment = False
            continue
        if stripped.startswith("/*") and "*/" not in stripped:
            in_comment = True
            continue
        if stripped.startswith("#"):
            if stripped.startswith(("#if", "#endif", "#else", "#elif")) and not stripped.startswith("#ifndef GUARD"):
                # Conditional blocks at the head stay in the head only when they hold includes.
                pass
            last_directive = number
            continue
        if stripped == "" or stripped.startswith("//"):
            continue
        break
    # Comments directly above the first declaration belong to it, not to the head.
    head = lines[:last_directive + 1]
    body = lines[last_directive + 1:]
    hoisted = []
    kept = []
    number = 0
    while number < len(body):
        line = body[number]
        match = FORWARD.match(line)
        if match and match.group(2) not in own_names:
            hoisted.append(line)
            number += 1
            continue
        namespace_match = re.match(r"^namespace ([\w:]+) \{\s*$", line)
        if namespace_match and namespace_match.group(1) != namespace:
            end = number + 1
            while end < len(body) and not body[end].startswith("}"):
                end += 1
            inner = body[number + 1:end]
            if all(FORWARD.match(inner_line.strip()) or not inner_line.strip() for inner_line in inner):
                hoisted.extend(body[number:end + 1])
                number = end + 1
                continue
        kept.append(line)
        number += 1
    while kept and not kept[0].strip():
        kept.pop(0)
    while kept and not kept[-1].strip():
        kept.pop()
    while head and not head[-1].strip():
        head.pop()
    out = head[:]
    if hoisted:
        out += [""] + hoisted
    out += ["", "namespace %s {" % namespace, ""] + kept + ["", "} // namespace %s" % namespace, ""]
    if not head:
        out = out[1:]
    return "\n".join(out)


# ---------------------------------------------------------------------------------------
# Qualifying the names in other files

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


class Tree:
    def __init__(self, root, texts):
        self.root = root
        self.texts = texts  # path -> text as rewritten so far
        self.closures = {}
        self.scoped = {}
        self.forwards = {}

    def global_forward_declarations(self, path):
        """Names the file forward-declares in the global namespace."""
        if path not in self.forwards:
            toks = tokens(self.texts.get(path, ""))
            scope = Scope(toks)
            names = set()
            for index in range(1, len(toks) - 1):
                namespaces, top = scope.info[index]
                if top and not namespaces and toks[index].kind == "ident" and toks[index - 1].text in ("class", "struct") \
                        and toks[index + 1].text == ";":
                    names.add(toks[index].text)
            self.forwards[path] = names
        return self.forwards[path]

    def declarations(self, path):
        if path not in self.scoped:
            self.scoped[path] = scoped_declarations(self.texts.get(path, ""))
        return self.scoped[path]

    def resolve(self, including, included):
        for candidate in (included, os.path.normpath(os.path.join(os.path.dirname(including), included))):
            if candidate in self.texts:
                return candidate
        return None

    def closure(self, path):
        if path in self.closures:
            return self.closures[path]
        self.closures[path] = set()
        result = set()
        for included in INCLUDE.findall(self.texts.get(path, "")):
            target = self.resolve(path, included)
            if target is None:
                continue
            result.add(target)
            result |= self.closure(target)
        self.closures[path] = result
        return result


def name_table(tree):
    """Qualified name -> (namespace, header) for every header the owners declare."""
    table = {}
    for path in sorted(tree.texts):
        if not path.endswith(".h") or any(part in path for part in ("/tests/", "/fuzz/", "/bench/", "/internal/")):
            # Private headers are used only inside their own library, in its namespace.
            continue
        owner = owner_of(path)
        if owner is None or path in NO_NAMESPACE:
            continue
        namespace, _folder = owner
        for name in declared_names(tree.texts[path]):
            table.setdefault(name, (namespace, path))
    return table


def encloses(outer, inner):
    """Whether namespace outer ("" for the global one) is inner or holds it."""
    return outer == "" or inner == outer or inner.startswith(outer + "::")


def qualify(path, text, tree, table):
    """Qualifies the uses of table's names that the file sees through its includes. A name
    that the file, or a header of another library it includes, declares in a namespace
    around the use keeps its meaning there: only its explicit global uses (::name) change."""
    visible_headers = tree.closure(path) | {path}
    visible = {name: entry for name, entry in table.items() if entry[1] in visible_headers}
    # A header that only forward-declares a name uses it as well.
    for header in visible_headers:
        if owner_of(header) is None or header == path:
            for name in tree.global_forward_declarations(header):
                if name in table:
                    visible[name] = table[name]
    if not visible:
        return text
    rivals = {}  # name -> namespaces where another declaration of it lives
    for header in sorted(visible_headers):
        if owner_of(header) is not None and header != path:
            continue
        for name, namespace in tree.declarations(header):
            if name in visible:
                rivals.setdefault(name, set()).add(namespace)
    toks = tokens(text)
    scope = Scope(toks)
    edits = []  # (start, end, replacement)
    index = 0
    while index < len(toks):
        tok = toks[index]
        if tok.kind != "ident" or tok.text not in visible:
            index += 1
            continue
        namespace, _header = visible[tok.text]
        namespaces, top = scope.info[index]
        enclosing = "::".join(namespaces)
        if enclosing == namespace or enclosing.startswith(namespace + "::"):
            index += 1
            continue
        previous = toks[index - 1].text if index else ""
        before = toks[index - 2] if index >= 2 else None
        if previous == "::" and (before is None or (before.kind != "ident" or before.text in KEYWORDS) and before.text != ">"):
            # An explicit use of the global name.
            edits.append((toks[index - 1].start, tok.end, "%s::%s" % (namespace, tok.text)))
            index += 1
            continue
        if any(encloses(rival, enclosing) for rival in rivals.get(tok.text, ())):
            index += 1
            continue
        if previous == "(" and index >= 2 and toks[index - 2].text in TEST_MACROS:
            index += 1  # a test suite's name, not a use of the type
            continue
        if previous in ("::", ".", "->", "~", "enum", "union", "#"):
            index += 1
            continue
        if previous in ("class", "struct"):
            following = toks[index + 1].text if index + 1 < len(toks) else ""
            if top and following == ";" and not namespaces:
                # A global forward declaration: declare it in its namespace instead.
                keyword_tok = toks[index - 1]
                edits.append((keyword_tok.start, toks[index + 1].end,
                              "namespace %s {\n%s %s;\n}" % (namespace, previous, tok.text)))
            index += 1
            continue
        edits.append((tok.start, tok.end, "%s::%s" % (namespace, tok.text)))
        index += 1
    if not edits:
        return text
    for start, end, replacement in sorted(edits, reverse=True):
        text = text[:start] + replacement + text[end:]
    return merge_forward_blocks(text)


def merge_forward_blocks(text):
    """Joins adjacent one-declaration namespace blocks of the same namespace."""
    pattern = re.compile(r"namespace ([\w:]+) \{\n((?:(?:class|struct) \w+;\n)+)\}\n(?:\n?)namespace \1 \{\n")
    while True:
        merged = pattern.sub(lambda m: "namespace %s {\n%s" % (m.group(1), m.group(2)), text)
        if merged == text:
            return text
        text = merged


def sort_moved_includes(path, text, root):
    """Sorts, with the tree's clang-format, each block of includes that names a moved header,
    as the formatter would after the paths changed. Without clang-format nothing is sorted."""
    new_paths = set(MOVES.values())
    lines = text.split("\n")
    ranges = []
    number = 0
    while number < len(lines):
        if not lines[number].startswith("#include"):
            number += 1
            continue
        end = number
        while end + 1 < len(lines) and lines[end + 1].startswith("#include"):
            end += 1
        block = lines[number:end + 1]
        if end > number and any(re.search(r'"([^"]+)"', line) and re.search(r'"([^"]+)"', line).group(1) in new_paths
                                for line in block):
            ranges.append("--lines=%d:%d" % (number + 1, end + 1))
        number = end + 1
    if not ranges or CLANG_FORMAT is None:
        return text
    result = subprocess.run([CLANG_FORMAT, "--style=file:" + os.path.join(root, ".clang-format"),
                             "--assume-filename=" + path] + ranges,
                            input=text, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else text


def find_clang_format():
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = os.path.join(folder, "clang-format")
        if os.access(candidate, os.X_OK):
            return candidate
    return None


CLANG_FORMAT = find_clang_format()


# ---------------------------------------------------------------------------------------

def run(root, check=False, list_names=False):
    moved = move_files(root, check)
    paths = [path for path in source_files(root)]
    texts = {}
    for path in paths:
        if path.startswith("tools/refactor/"):
            continue  # the tables of this script name the old paths
        if is_cxx(path) or path.endswith(PATH_SUFFIXES):
            texts[path] = read(root, path)
    if check:
        # Show the tree as it would be after the moves.
        for old, new in moved:
            if old in texts:
                texts[new] = texts.pop(old)
    originals = dict(texts)

    for path in list(texts):
        texts[path] = rewrite_paths(texts[path])

    tree = Tree(root, texts)
    first_table = name_table(tree)
    for path in sorted(texts):
        namespace = wrapping_namespace(path)
        if namespace:
            own_names = {name for name, (owner, _h) in first_table.items() if owner == namespace}
            texts[path] = wrap_in_namespace(texts[path], own_names, namespace)

    tree = Tree(root, texts)
    table = name_table(tree)
    if list_names:
        for name, (namespace, header) in sorted(table.items()):
            print("%s::%s\t%s" % (namespace, name, header))
        return 0

    for path in sorted(texts):
        if not is_cxx(path):
            continue
        owner_folders = {folder for _prefix, _namespace, folder in OWNERS}
        text = texts[path]
        for pattern, replacement in RENAMES:
            text = pattern.sub(replacement, text)
        texts[path] = text
        if any(path.startswith(folder) for folder in owner_folders):
            # Files of an owning folder see the names of the other owners only.
            own = [namespace for prefix, namespace, folder in OWNERS if path.startswith(folder)]
            foreign = {name: entry for name, entry in table.items() if entry[0] not in own}
            texts[path] = qualify(path, texts[path], tree, foreign)
        else:
            texts[path] = qualify(path, texts[path], tree, table)

    for path in sorted(texts):
        if is_cxx(path) and os.path.exists(os.path.join(root, ".clang-format")):
            texts[path] = sort_moved_includes(path, texts[path], root)

    changed = [path for path in sorted(texts) if texts[path] != originals.get(path)]
    for old, new in moved:
        print("move %s -> %s" % (old, new))
    for path in changed:
        print("rewrite %s" % path)
        if not check:
            write(root, path, texts[path])
    return 1 if check and (changed or moved) else 0


def main(argv):
    check = "--check" in argv
    list_names = "--list-names" in argv
    rest = [arg for arg in argv if not arg.startswith("--")]
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    return run(os.path.abspath(root), check=check, list_names=list_names)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
