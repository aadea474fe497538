#!/usr/bin/env python3
"""Reads an encrypted database file of the client without the client's code.

A second implementation of the encrypted page format, written from its
description (key derivation after the PDF standard security handler, rev. 3;
page key and IV; AES-128-CBC per page), so that a test of the client's codec
against fixed bytes does not merely repeat the codec. Uses hashlib for MD5, a
few lines for RC4 and the openssl command for AES.

    tools/db-format-reference.py PASSPHRASE [DATABASE]

prints the database key, the first page's key and IV, and, with a database
file, decrypts it page by page and prints its tables' rows.
"""
import hashlib
import sqlite3
import struct
import subprocess
import sys
import tempfile

# The PDF standard security handler's password padding.
PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
# The format's own constants: the page-key salt and the IV generator
# (Park and Miller's minimal standard generator).
SALT = b"sAlT"
IV_MULTIPLIER = 16807
IV_MODULUS = 2**31 - 1


def md5(data):
    return hashlib.md5(data).digest()


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def derive_key(passphrase):
    padded = (passphrase[:32] + PADDING)[:32]
    owner_key = md5(PADDING)
    for _ in range(50):
        owner_key = md5(owner_key)
    owner = padded
    for i in range(20):
        owner = rc4(bytes(b ^ i for b in owner_key), owner)
    key = md5(padded + owner)
    for _ in range(50):
        key = md5(key)
    return key


def page_key(key, page_number):
    return md5(key + struct.pack("<I", page_number) + SALT)


def page_iv(page_number):
    # Plain integer arithmetic: the same sequence as the codec's 32-bit one.
    z = page_number + 1
    sequence = b""
    for _ in range(4):
        z = (IV_MULTIPLIER * z) % IV_MODULUS
        sequence += struct.pack("<I", z)
    return md5(sequence)


def decrypt_page(key, page_number, data):
    return subprocess.run(
        ["openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K", page_key(key, page_number).hex(),
         "-iv", page_iv(page_number).hex()],
        input=data, capture_output=True, check=True).stdout


def decrypt_file(key, data):
    # Page 1's first two blocks hold the header text and the page size
    # (bytes 16-17).
    header = decrypt_page(key, 1, data[:32])
    if not header.startswith(b"SQLite format 3\0"):
        raise SystemExit("page 1 does not decrypt to an SQLite header: wrong passphrase?")
    page_size = struct.unpack(">H", header[16:18])[0]
    page_size = 65536 if page_size == 1 else page_size
    pages = [data[i:i + page_size] for i in range(0, len(data), page_size)]
    return b"".join(decrypt_page(key, n + 1, page) for n, page in enumerate(pages))


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__)
    passphrase = sys.argv[1].encode("utf-8")
    key = derive_key(passphrase)
    print("database key      ", key.hex())
    print("page 1 key        ", page_key(key, 1).hex())
    print("page 1 IV         ", page_iv(1).hex())
    if len(sys.argv) == 3:
        with open(sys.argv[2], "rb") as f:
            plain = decrypt_file(key, f.read())
        with tempfile.NamedTemporaryFile(suffix=".db") as copy:
            copy.write(plain)
            copy.flush()
            db = sqlite3.connect(copy.name)
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"):
                for row in db.execute(f'SELECT * FROM "{table}"'):
                    print(table, row)
            db.close()


if __name__ == "__main__":
    main()
