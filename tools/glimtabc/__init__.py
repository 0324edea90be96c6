"""Ahead-of-time toolchain for bytecode blocks: declaration compiler, assembler,
disassembler, movie stubs and the C++ glue of compiled-in blocks."""
