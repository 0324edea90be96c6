#!/usr/bin/env python3
"""Builds the small malformed and edge-case fonts of the font engine's tests with fontTools."""
import sys

def main(out):
    pass

if __name__ == "__main__":
    main(sys.argv[1])
