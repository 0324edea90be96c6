#!/usr/bin/env python3
"""Decrypts one page of an encrypted database file with Python's cryptography, independently
of the system's code, and checks its tag.

    page_codec_check.py FILE HEXKEY PAGE

Prints "ok" and the page's first 16 plain bytes in hex, or "tag mismatch". The page format:
the content XOR an AES-128 counter-mode keystream (counter block = the nonce, bytes 4 and 5
counting), then the CBC-MAC tag of the plain content (first block AES(nonce)) XOR the next
keystream block, then the nonce in plain; page 1 keeps its bytes 16 to 23 in plain.
"""
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def main():
    path, hexkey, number = sys.argv[1], sys.argv[2], int(sys.argv[3])
    key = bytes.fromhex(hexkey)
    key = bytes(key[i % min(len(key), 16)] for i in range(16))
    data = open(path, 'rb').read()
    page_size = int.from_bytes(data[16:18], 'big')
    page_size = 65536 if page_size == 1 else page_size
    usable = page_size - data[20]
    page = bytearray(data[(number - 1) * page_size:number * page_size])
    nonce = bytes(page[usable + 16:usable + 32])
    aes = Cipher(algorithms.AES(key), modes.ECB()).encryptor()

    counters = bytearray()
    counter = bytearray(nonce)
    for _ in range(usable // 16 + 1):
        counters += counter
        counter[4] = (counter[4] + 1) & 0xFF
        if counter[4] == 0:
            counter[5] = (counter[5] + 1) & 0xFF
    stream = aes.update(bytes(counters))
    plain = bytearray(a ^ b for a, b in zip(page[:usable + 16], stream))
    if number == 1:
        plain[16:24] = page[16:24]

    tag = aes.update(nonce)
    for offset in range(0, usable, 16):
        tag = aes.update(bytes(a ^ b for a, b in zip(tag, plain[offset:offset + 16])))
    if tag != bytes(plain[usable:usable + 16]):
        print('tag mismatch')
        return
    print('ok', plain[:16].hex())


if __name__ == '__main__':
    main()
