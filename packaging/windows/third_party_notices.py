#!/usr/bin/env python3
"""Writes the notice of each piece of third-party code compiled into Qt for
Windows, one file a piece, from Qt's own records of it (kept with the Qt
install as qt-attributions.json by scripts/qt_attributions.py): what it is,
its version, where it comes from, its copyright and its licence, followed by
the full text of the licence.

    third_party_notices.py QT_ATTRIBUTIONS OUT_DIR

Each file is named after the Qt module and the record's Id
(qtbase-freetype.txt), has Windows line ends for Notepad, and is the same
bytes for the same records.
"""
import json
import os
import sys


def main():
    records, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    with open(records, encoding="utf-8") as f:
        for record in json.load(f):
            lines = [
                f"{record['name'] or record['id']}",
                f"Compiled into Qt's {record['module']} as shipped here.",
                f"Version: {record['version'] or 'none given'}",
                f"Homepage: {record['homepage'] or '-'}",
                f"Licence: {record['licenseId'] or record['license'] or 'public domain'}"
                + (f" ({record['license']})" if record['license'] and record['licenseId'] else ""),
                "",
                record["copyright"] or "No copyright claimed.",
            ]
            for text in record["licenseTexts"]:
                lines += ["", f"--- {text['file']}", "", text["text"].rstrip("\n")]
            name = f"{record['module']}-{record['id']}.txt"
            with open(os.path.join(out, name), "w", encoding="utf-8", newline="\r\n") as notice:
                notice.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
