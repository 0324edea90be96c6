#!/usr/bin/python3
"""Reads a multipart/form-data body back with Python's email package.

    multipart_readback.py BODY_FILE BOUNDARY

Prints one line per part: its name, its file name (or "-") and its content as hex.
"""
import sys
from email.parser import BytesParser
from email.policy import HTTP

body = open(sys.argv[1], "rb").read()
head = ("Content-Type: multipart/form-data; boundary=\"%s\"\r\n\r\n" % sys.argv[2]).encode()
message = BytesParser(policy=HTTP).parsebytes(head + body)
if not message.is_multipart():
    sys.exit("not multipart")
for part in message.iter_parts():
    name = part.get_param("name", header="content-disposition")
    filename = part.get_param("filename", header="content-disposition") or "-"
    print(name, filename, part.get_payload(decode=True).hex())
