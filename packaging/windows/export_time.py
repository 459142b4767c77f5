#!/usr/bin/env python3
"""Sets the time stamp of each DLL's export table to SOURCE_DATE_EPOCH.

    export_time.py EPOCH DLL...

The linker writes its clock into a DLL's export table as well as into its
header; strip rewrites the header's but keeps the export table's. Qt's DLLs
would then differ with every build of Qt, although nothing else in them does.
The header's checksum is computed again, as the loader of a driver or a
signed file may check it.
"""
import sys

import pefile


def main():
    epoch = int(sys.argv[1])
    for path in sys.argv[2:]:
        pe = pefile.PE(path, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        export = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
        if export is None or export.struct.TimeDateStamp == epoch:
            pe.close()
            continue
        export.struct.TimeDateStamp = epoch
        stamped = pefile.PE(data=bytes(pe.write()), fast_load=True)
        pe.close()
        stamped.OPTIONAL_HEADER.CheckSum = stamped.generate_checksum()
        data = stamped.write()
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
