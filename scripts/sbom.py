#!/usr/bin/env python3
"""Writes the bill of materials of a release as CycloneDX 1.5 JSON.

    sbom.py DIST QT_SOURCE_RECORD VERSION > bom.json

DIST holds the release's packages (the .deb, the Windows zip and installer).
Every file shipped is listed with its SHA-256: the packages, every file of the
zip (the program folder, which the installer installs as it is) and every
file of the .deb. Every component is listed with its version, licence,
supplier and where its source is: the program; each Qt module, from Debian's
source package with the patches applied or from the upstream tarball that
stood in for it (QT_SOURCE_RECORD, written by scripts/qt-windows.sh); the
MinGW-w64 run time with the Debian packages it comes from; the fonts.

The same inputs give the same bytes: the time is SOURCE_DATE_EPOCH, the serial
number is derived from the contents, and every list is sorted.
"""
import datetime
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile
import uuid
import zipfile

QT_LICENCE = "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only"
# Which shipped Windows files belong to which Qt module.
QT_FILES = {
    "qt6-base": ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll",
                 "styles/qwindowsvistastyle.dll"),
    "qt6-serialport": ("Qt6SerialPort.dll",),
    "qt6-svg": ("Qt6Svg.dll",),
}
# The MinGW-w64 run time: the DLL, the Debian package it is copied from, its licence.
RUNTIME = {
    "libstdc++-6.dll": ("gcc-mingw-w64-x86-64-posix-runtime", "GPL-3.0-or-later WITH GCC-exception-3.1"),
    "libgcc_s_seh-1.dll": ("gcc-mingw-w64-x86-64-posix-runtime", "GPL-3.0-or-later WITH GCC-exception-3.1"),
    "libwinpthread-1.dll": ("mingw-w64-x86-64-dev", "MIT AND BSD-3-Clause"),
}
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def file_component(ref, name, data, licences=None):
    component = {"type": "file", "bom-ref": ref, "name": name,
                 "hashes": [{"alg": "SHA-256", "content": sha256(data)}]}
    if licences:
        component["licenses"] = licences
    return component


def debian_package(package):
    """Version, source package and source version of an installed Debian package."""
    out = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Version}\t${source:Package}\t${source:Version}", package],
        check=True, capture_output=True, text=True).stdout
    return out.split("\t")


def read_record(path):
    modules = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, name, *rest = line.split()
            if kind == "module":
                modules[name] = {"kind": rest[0], "package": rest[1], "files": [], "patches": []}
            elif kind == "file":
                modules[name]["files"].append(rest)
            elif kind == "patch":
                modules[name]["patches"].append(rest[0])
            elif kind == "origin":
                modules[name]["origin"] = rest
    return modules


def qt_component(name, module):
    package, debian_version = module["package"].split("=")
    upstream_name = "qt" + name.removeprefix("qt6-")
    component = {
        "type": "library", "bom-ref": f"qt:{name}", "name": upstream_name, "version": "6.4.2",
        "supplier": {"name": "The Qt Company", "url": ["https://www.qt.io/"]},
        "licenses": [{"expression": QT_LICENCE}],
    }
    hashes = [{"alg": "SHA-256", "content": s} for s, _ in module["files"]]
    if module["kind"] == "debian":
        component["description"] = (f"Built from Debian 12's source package {package} "
                                    f"{debian_version} with Debian's patches")
        component["purl"] = f"pkg:deb/debian/{package}@{debian_version.replace('+', '%2B')}?arch=source"
        component["externalReferences"] = [
            {"type": "distribution", "comment": f"{file} (apt-get source {package}={debian_version})",
             "url": f"https://snapshot.debian.org/package/{package}/{debian_version}/",
             "hashes": [{"alg": "SHA-256", "content": s}]}
            for s, file in module["files"]]
        component["pedigree"] = {"patches": [
            {"type": "backport" if patch.startswith(("cve-", "upstream_")) else "unofficial",
             "diff": {"url": f"debian/patches/{patch} in {package}_{debian_version}.debian.tar.xz"}}
            for patch in module["patches"]]}
    else:
        repository, tag = module["origin"]
        file = module["files"][0][1]
        component["description"] = (f"Built from Qt's release tarball {file}, unmodified, made from "
                                     f"the tag {tag} of {repository}; Debian 12's source package "
                                     f"{package} {debian_version} was not available to the build")
        component["purl"] = f"pkg:generic/qt/{upstream_name}@6.4.2?vcs_url=git%2B{repository}%40{tag}"
        component["externalReferences"] = [
            {"type": "vcs", "url": repository, "comment": f"tag {tag}"},
            {"type": "distribution", "url": f"{repository}#{tag}", "comment": f"{file}, made from the tag {tag}",
             "hashes": hashes}]
    return component


def main():
    dist, record, version = sys.argv[1:4]
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    packages = sorted(os.listdir(dist))
    deb = next(p for p in packages if p.endswith(".deb"))
    zip_name = next(p for p in packages if p.endswith("-win64.zip"))
    setup = next(p for p in packages if p.endswith("-setup.exe"))

    # Every file of the zip and of the .deb, by the component it belongs to.
    owned = {}  # bom-ref of a component -> its files

    def own(ref, component):
        owned.setdefault(ref, []).append(component)

    with zipfile.ZipFile(os.path.join(dist, zip_name)) as z:
        for info in sorted(z.infolist(), key=lambda i: i.filename):
            if info.is_dir():
                continue
            path = info.filename.split("/", 1)[1]
            data = z.read(info)
            component = file_component(f"file:{zip_name}/{info.filename}", info.filename, data)
            owner = "ringlatch"
            for module, files in QT_FILES.items():
                if path in files:
                    owner = f"qt:{module}"
            if path in RUNTIME:
                owner = f"runtime:{path}"
            own(owner, component)
    fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", os.path.join(dist, deb)],
                          check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(fsys)) as t:
        for member in sorted(t.getmembers(), key=lambda m: m.name):
            if member.isfile():
                data = t.extractfile(member).read()
                own("ringlatch", file_component(f"file:{deb}/{member.name}", member.name, data))

    components = []
    program = {
        "type": "application", "bom-ref": "ringlatch", "name": "ringlatch", "version": version,
        "supplier": {"name": "Korvane"}, "author": "Korvane",
        "copyright": "Copyright (c) 2026 Korvane",
        "licenses": [{"license": {"name": "Proprietary (Korvane)"}}],
        "description": "The program, built from this repository's commit of SOURCE_DATE_EPOCH "
                       f"{epoch}; its Windows files are Ringlatch_1.exe and ringlatch-window.dll",
    }
    components.append(program)
    for name, module in read_record(record).items():
        components.append(qt_component(name, module))
    for dll, (package, licence) in sorted(RUNTIME.items()):
        package_version, source, source_version = debian_package(package)
        components.append({
            "type": "library", "bom-ref": f"runtime:{dll}", "name": dll,
            "version": package_version, "supplier": DEBIAN,
            "licenses": [{"expression": licence}],
            "description": f"Copied from Debian 12's package {package} {package_version}, "
                           f"built from the source package {source} {source_version}",
            "purl": f"pkg:deb/debian/{package}@{package_version.replace('+', '%2B')}?arch=all",
            "externalReferences": [{
                "type": "distribution",
                "url": f"https://snapshot.debian.org/package/{source}/{source_version}/",
                "comment": f"apt-get source {source}={source_version}"}],
        })
    for style in ("Regular", "Bold"):
        with open(os.path.join(os.path.dirname(__file__), "..", "resources", "fonts",
                               f"LiberationSans-{style}.ttf"), "rb") as f:
            data = f.read()
        components.append({
            "type": "data", "bom-ref": f"font:LiberationSans-{style}",
            "name": f"Liberation Sans {style}", "version": "2.1.5",
            "supplier": {"name": "Red Hat, Inc."},
            "licenses": [{"license": {"id": "OFL-1.1"}}],
            "hashes": [{"alg": "SHA-256", "content": sha256(data)}],
            "description": "Built into the program's window module; an unmodified copy from "
                           "Debian 12's package fonts-liberation2",
            "externalReferences": [
                {"type": "vcs", "url": "https://github.com/liberationfonts/liberation-fonts"},
                {"type": "distribution",
                 "url": "https://snapshot.debian.org/package/fonts-liberation2/"}],
        })
    for component in components:
        files = owned.get(component["bom-ref"])
        if files:
            component["components"] = files

    refs = [c["bom-ref"] for c in components]
    windows = [r for r in refs if r != "ringlatch"]
    package_components = []
    for name in packages:
        with open(os.path.join(dist, name), "rb") as f:
            package_components.append(file_component(f"package:{name}", name, f.read()))
    dependencies = [
        {"ref": f"package:{deb}", "dependsOn": ["ringlatch", "font:LiberationSans-Bold",
                                                 "font:LiberationSans-Regular"]},
        {"ref": f"package:{zip_name}", "dependsOn": sorted(refs)},
        {"ref": f"package:{setup}", "dependsOn": sorted(refs)},
        {"ref": "ringlatch", "dependsOn": sorted(windows)},
    ]
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.5", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
                                  .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {"type": "application", "bom-ref": "release", "name": "Ringlatch",
                          "version": version, "supplier": {"name": "Korvane"}},
            "supplier": {"name": "Korvane"},
        },
        "components": package_components + components,
        "dependencies": sorted(dependencies, key=lambda d: d["ref"]),
    }
    text = json.dumps(bom, indent=2, sort_keys=True)
    bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, sha256(text.encode())))
    sys.stdout.write(json.dumps(bom, indent=2, sort_keys=True) + "\n")


if __name__ == "__main__":
    main()
