#!/usr/bin/env python3
"""Runs the LZMA test of vmlibrary_tests with GLIMT_LZMA_OUT set and decompresses every form
our compressor wrote with Python's lzma (FORMAT_ALONE, the header's size field filled in).

Usage: check_lzma_with_python.py <vmlibrary_tests binary>
"""
import glob
import lzma
import os
import subprocess
import sys
import tempfile


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, GLIMT_LZMA_OUT=folder)
        subprocess.run([binary, "--gtest_filter=ByteArrayTest.LzmaRoundTripsAndReadsPythonsForm"],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        forms = sorted(glob.glob(os.path.join(folder, "*.lzma")))
        if not forms:
            sys.exit("the test wrote no LZMA forms")
        for form_path in forms:
            form = open(form_path, "rb").read()
            plain = open(form_path[:-5] + ".plain", "rb").read()
            if int.from_bytes(form[5:13], "little") != len(plain):
                sys.exit(f"{form_path}: size field {form[5:13].hex()} for {len(plain)} bytes")
            if lzma.decompress(form, format=lzma.FORMAT_ALONE) != plain:
                sys.exit(f"{form_path}: Python's lzma reads other bytes")
        print(f"{len(forms)} LZMA forms read back by Python's lzma")


if __name__ == "__main__":
    main()
