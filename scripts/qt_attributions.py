#!/usr/bin/env python3
"""Which third-party code Qt for Windows carries, from Qt's own records.

    qt_attributions.py OUT.json TARGETS MODULE=SOURCE_DIR:BUILD_DIR...

Qt keeps what it bundles (FreeType, HarfBuzz, zlib, PCRE2, the Unicode data
...) in qt_attribution.json files beside that code: name, version, licence,
copyright and the licence's file. A record applies where the build compiled
its files into a shipped library: the dependency log of ninja (`ninja -t
deps`, kept in BUILD_DIR/deps.txt) names every source and header each object
was made from, and TARGETS names the CMake targets whose objects ship
(comma-separated; the bundled libraries, BundledFreetype and the like, are
always counted, as only what uses them makes them built). Writes the records
that apply, each with the text of its licence files and one file it was
found by, sorted by module and Id.

Qt's records are not strict JSON: strings hold line breaks and keys repeat
(the last one counts, as for Qt's own scanner).
"""
import glob
import json
import os
import re
import sys


def records(source):
    for path in sorted(glob.glob(os.path.join(source, "**", "qt_attribution.json"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)
        for record in data if isinstance(data, list) else [data]:
            yield os.path.dirname(path), record


def covered(folder, record):
    """The files and folders a record speaks for: its Files, its Path, or its
    whole folder."""
    names = record.get("Files") or record.get("Path")
    if not names:
        return [folder]
    return [os.path.normpath(os.path.join(folder, n)) for n in re.split(r"[\s,]+", names) if n]


def built_from(build, targets):
    """Every file the shipped targets' objects were compiled from."""
    wanted = re.compile(r"/CMakeFiles/(%s|Bundled\w+)\.dir/" % "|".join(map(re.escape, targets)))
    files = set()
    take = False
    with open(os.path.join(build, "deps.txt"), encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.strip():
                take = False
            elif not line[0].isspace():
                take = bool(wanted.search("/" + line.split(":", 1)[0]))
            elif take:
                dep = line.strip()
                files.add(os.path.normpath(dep if os.path.isabs(dep) else os.path.join(build, dep)))
    return files


def licence_texts(folder, record):
    """The licence files the record names, and the licence documents they
    in turn name (FreeType's LICENSE.txt: "found in the file
    `docs/FTL.TXT`"): text files, not sources with a licence in a comment."""
    texts = []
    pending = [n for n in re.split(r"[\s,]+", record.get("LicenseFile") or "") if n]
    while pending:
        name = pending.pop(0)
        path = os.path.normpath(os.path.join(folder, name))
        if any(t["path"] == path for t in texts):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        texts.append({"path": path, "file": os.path.relpath(path, folder), "text": text})
        if len(texts) > 1:
            continue  # one level: the record's own files name the documents
        for named in re.findall(r"`([\w./-]+)`", text):
            document = re.search(r"(\.txt|README|LICEN[CS]E|COPYING)$", named, re.I)
            if document and os.path.isfile(os.path.join(os.path.dirname(path), named)):
                pending.append(os.path.relpath(os.path.join(os.path.dirname(path), named), folder))
    for t in texts:
        del t["path"]
    return texts


def main():
    out, targets, *modules = sys.argv[1:]
    found = []
    for module in modules:
        name, dirs = module.split("=", 1)
        source, build = (os.path.realpath(d) for d in dirs.split(":", 1))
        compiled = built_from(build, targets.split(","))
        for folder, record in records(source):
            paths = covered(folder, record)
            match = sorted(f for f in compiled for p in paths
                           if f == p or f.startswith(p + os.sep))
            if not match:
                continue
            found.append({
                "module": name,
                "id": record.get("Id", ""),
                "name": record.get("Name", ""),
                "version": record.get("Version", ""),
                "licenseId": record.get("LicenseId", ""),
                "license": record.get("License", ""),
                "copyright": record.get("Copyright", ""),
                "homepage": record.get("Homepage", ""),
                "qtUsage": record.get("QtUsage", ""),
                "foundBy": os.path.relpath(match[0], source),
                "licenseTexts": licence_texts(folder, record),
            })
    found.sort(key=lambda r: (r["module"], r["id"]))
    with open(out, "w", encoding="utf-8") as f:
        json.dump(found, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
