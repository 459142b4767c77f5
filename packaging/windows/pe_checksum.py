#!/usr/bin/env python3
"""Makes each PE file given as a signature leaves it: its length a multiple of
8 bytes and the correct checksum in its header.

    pe_checksum.py FILE...

Authenticode appends the signature at an 8-byte boundary and writes the true
checksum (osslsigncode pads the file with zeros first); removing the
signature keeps both. NSIS writes its installer and uninstaller with a
checksum of 0, and no file's length is a multiple of 8 by itself. Made so
from the start, a signed file without its signature is the unsigned file,
byte for byte, and the loader of a signed file finds the checksum it may
check. Zeros after the last section are no part of the image.
"""
import sys

import pefile


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        data += b"\0" * (-len(data) % 8)
        pe = pefile.PE(data=data, fast_load=True)
        pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
        with open(path, "wb") as f:
            f.write(pe.write())


if __name__ == "__main__":
    main()
