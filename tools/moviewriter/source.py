"""The movie source: lines of statements, blocks closed by `end`, read into a tree."""

import os
import re
import shlex

from .errors import SourceError

# A comment runs from a '#' that stands alone (a colour is '#' and hex digits) to the line end.
COMMENT = re.compile(r"(^|\s)#(\s.*)?$")

# Statements that open a block closed by `end`.
BLOCKS = {"shape", "sprite", "button", "font", "glyph", "repeat"}


class Statement:
    def __init__(self, keyword, args, options, line, path):
        self.keyword = keyword
        self.args = args
        self.options = options
        self.line = line
        self.path = path
        self.children = []

    def error(self, message):
        return SourceError(message, self.path, self.line)

    def arg(self, index, what):
        if index >= len(self.args):
            raise self.error(f"{self.keyword}: {what} is missing")
        return self.args[index]

    def int_arg(self, index, what):
        return parse_int(self.arg(index, what), self, what)

    def option(self, name, default=None):
        return self.options.get(name, default)

    def int_option(self, name, default=None):
        value = self.options.get(name)
        if value is None:
            return default
        return parse_int(value, self, name)

    def float_option(self, name, default=None):
        value = self.options.get(name)
        if value is None:
            return default
        try:
            return float(value)
        except ValueError:
            raise self.error(f"{name}: not a number: {value}") from None

    def has(self, word):
        return word in self.args


def parse_int(text, statement, what):
    try:
        return int(text, 0)
    except ValueError:
        raise statement.error(f"{what}: not an integer: {text}") from None


# A counter's value in a repeated statement: {NAME}, {NAME+K} or {NAME-K}.
COUNTER = re.compile(r"\{(\w+)([+-]\d+)?\}")


def substituted(statement, name, value):
    """A copy of the statement and its children with the counter name's references replaced
    by value (plus or minus the offset each reference gives)."""
    def text(word):
        def one(match):
            if match.group(1) != name:
                return match.group(0)
            return str(value + int(match.group(2) or 0))
        return COUNTER.sub(one, word)
    copy = Statement(statement.keyword, [text(a) for a in statement.args],
                     {key: text(v) for key, v in statement.options.items()}, statement.line, statement.path)
    copy.children = [substituted(child, name, value) for child in statement.children]
    return copy


def repetitions(statement):
    """The bodies of a `repeat N [counter=NAME from=START step=STEP]` block, one list of
    statements per time round; with a counter each body has its references replaced."""
    count = statement.int_arg(0, "count")
    name = statement.option("counter")
    if not name:
        return [statement.children] * count
    start = statement.int_option("from", 0)
    step = statement.int_option("step", 1)
    return [[substituted(child, name, start + i * step) for child in statement.children] for i in range(count)]


# Sources that include each other stop at this depth instead of recursing without end.
MAX_INCLUDE_DEPTH = 16


def parse(text, path="<source>", depth=0, search=()):
    """The statements of a source text; blocks hold their statements as children. A line
    `include FILE` puts the statements of another source (relative to this one's folder, or
    else to the first search folder that holds it: sources the build generates) in its place,
    at the top level only."""
    root = Statement("movie-source", [], {}, 0, path)
    stack = [root]
    for number, raw in enumerate(text.splitlines(), 1):
        try:
            tokens = shlex.split(COMMENT.sub("", raw))
        except ValueError as error:
            raise SourceError(str(error), path, number) from None
        if not tokens:
            continue
        keyword = tokens[0]
        if keyword == "end":
            if len(stack) == 1:
                raise SourceError("end without a block", path, number)
            stack.pop()
            continue
        args = []
        options = {}
        for token in tokens[1:]:
            if "=" in token and not token.startswith("#"):
                name, value = token.split("=", 1)
                options[name] = value
            else:
                args.append(token)
        statement = Statement(keyword, args, options, number, path)
        if keyword == "include":
            stack[-1].children.extend(included(statement, stack, depth, search))
            continue
        stack[-1].children.append(statement)
        if keyword in BLOCKS:
            stack.append(statement)
    if len(stack) > 1:
        raise SourceError(f"{stack[-1].keyword} block is not closed", path, stack[-1].line)
    return root


def included(statement, stack, depth, search):
    """The statements of the source an include line names."""
    if len(stack) > 1:
        raise statement.error("include: only at the top level")
    if depth >= MAX_INCLUDE_DEPTH:
        raise statement.error("include: sources include each other too deeply")
    name = statement.arg(0, "file")
    folder = os.path.dirname(statement.path) if statement.path != "<source>" else "."
    target = os.path.join(folder, name)
    for other in search:
        if os.path.exists(target):
            break
        target = os.path.join(other, name)
    if not os.path.exists(target):
        target = os.path.join(folder, name)
    try:
        with open(target, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        raise statement.error(f"include: cannot read {name}: {error.strerror}") from None
    return parse(text, target, depth + 1, search).children
