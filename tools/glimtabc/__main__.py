"""Command line of the toolchain: python3 -m glimtabc <command> ...

  compile   declarations (.gs) -> block, optional listing and C++ glue
  asm       block listing -> block
  disasm    block -> block listing
  check     reports what the loader would refuse in a block
  stub      block -> 24-byte movie stub (version word 0, then the digest)
"""

import argparse
import os
import sys

from . import abc as A
from . import abctext, check, compiler, cppgen
from .errors import ToolError


def _read(path, mode="r"):
    try:
        with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
            return f.read()
    except OSError as error:
        raise ToolError(f"cannot read: {error.strerror}", path) from None
    except UnicodeDecodeError as error:
        raise ToolError(f"not UTF-8 text: {error.reason} at byte {error.start}", path) from None


def _write(path, data):
    """Writes only when the content changes, so that the build does not recompile needlessly."""
    mode = "wb" if isinstance(data, bytes) else "w"
    try:
        with open(path, "rb") as f:
            current = f.read()
        if current == (data if isinstance(data, bytes) else data.encode("utf-8")):
            return
    except OSError:
        pass
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        f.write(data)
    os.replace(tmp, path)


def cmd_compile(args):
    sources = [(p, _read(p)) for p in args.sources]
    imports = [(p, _read(p)) for p in args.imports or []]
    block = compiler.compile_sources(sources, imports, args.interpreted)
    check.require_loadable(block.abc, args.sources[0])
    data = A.write_abc(block.abc)
    if args.out:
        _write(args.out, data)
    if args.listing:
        _write(args.listing, abctext.disassemble(block.abc))
    if args.stub:
        _write(args.stub, cppgen.stub_bytes(data))
    if args.cpp_header or args.cpp_source:
        if not (args.cpp_header and args.cpp_source and args.name):
            raise ToolError("C++ output needs --cpp-header, --cpp-source and --name")
        header, source = cppgen.generate(block, data, args.name, args.namespace or args.name,
                                         args.native_header or [], args.dependency or [])
        _write(args.cpp_header, header)
        _write(args.cpp_source, source)


def cmd_asm(args):
    abc = abctext.assemble_text(_read(args.listing), args.listing)
    _write(args.out, A.write_abc(abc))


def cmd_disasm(args):
    data = _read(args.block, "rb")
    abc = A.read_abc(data)
    text = abctext.disassemble(abc)
    if args.check and A.write_abc(abctext.assemble_text(text, args.block)) != data:
        raise ToolError("the listing does not give the same bytes back (non-canonical encodings)", args.block)
    if args.out:
        _write(args.out, text)
    else:
        sys.stdout.write(text)


def cmd_check(args):
    abc = A.read_abc(_read(args.block, "rb"))
    check.require_loadable(abc, args.block)
    if args.code:
        problems = check.check_code(abc)
        if problems:
            raise ToolError("the code would not verify: " + "; ".join(problems[:10]), args.block)


def cmd_stub(args):
    _write(args.out, cppgen.stub_bytes(_read(args.block, "rb")))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="glimtabc")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("compile")
    p.add_argument("sources", nargs="+")
    p.add_argument("--import", dest="imports", action="append", help="declarations of other blocks")
    p.add_argument("--interpreted", action="store_true",
                   help="bytecode bodies for methods declared without one, instead of compiled functions")
    p.add_argument("--out")
    p.add_argument("--listing")
    p.add_argument("--stub")
    p.add_argument("--cpp-header")
    p.add_argument("--cpp-source")
    p.add_argument("--name")
    p.add_argument("--namespace")
    p.add_argument("--native-header", action="append")
    p.add_argument("--dependency", action="append", help="C++ namespace of a block this one depends on")
    p.set_defaults(run=cmd_compile)
    p = commands.add_parser("asm")
    p.add_argument("listing")
    p.add_argument("-o", "--out", required=True)
    p.set_defaults(run=cmd_asm)
    p = commands.add_parser("disasm")
    p.add_argument("block")
    p.add_argument("-o", "--out")
    p.add_argument("--check", action="store_true")
    p.set_defaults(run=cmd_disasm)
    p = commands.add_parser("check")
    p.add_argument("block")
    p.add_argument("--code", action="store_true", help="also check instructions, operands and branches")
    p.set_defaults(run=cmd_check)
    p = commands.add_parser("stub")
    p.add_argument("block")
    p.add_argument("-o", "--out", required=True)
    p.set_defaults(run=cmd_stub)
    args = parser.parse_args(argv)
    try:
        args.run(args)
    except ToolError as error:
        print(f"glimtabc: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
