"""Shared helpers of the toolchain tests."""

import glob
import os

from glimtabc import compiler

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = sorted(glob.glob(os.path.join(HERE, "data", "corpus", "*.gs")))
NATIVE_SAMPLE = os.path.join(HERE, "data", "native", "Counter.gs")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def compile_files(paths, imports=()):
    return compiler.compile_sources([(path, read(path)) for path in paths],
                                    [(path, read(path)) for path in imports])


def compile_text(text, path="test.gs", imports=()):
    return compiler.compile_sources([(path, text)], imports)
