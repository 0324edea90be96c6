#!/usr/bin/env python3
"""Runs the E4X and describeType tests of vmlibrary_tests with GLIMT_XML_OUT set and parses every
document they printed with Python's XML parser: each must be well formed.

Usage: check_xml_with_python.py <vmlibrary_tests binary>
"""
import glob
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, GLIMT_XML_OUT=folder)
        subprocess.run([binary, "--gtest_filter=E4XTest.*:DescribeTypeTest.*:E4XScriptTest.*:DescribeTypeScriptTest.*"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        documents = sorted(glob.glob(os.path.join(folder, "*.xml")))
        if not documents:
            sys.exit("the tests printed no documents")
        for path in documents:
            text = open(path, encoding="utf-8").read()
            try:
                ElementTree.fromstring(text)
            except ElementTree.ParseError as error:
                sys.exit(f"not well formed ({error}):\n{text}")
        print(f"{len(documents)} printed documents parsed by Python's XML parser")


if __name__ == "__main__":
    main()
