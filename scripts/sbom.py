#!/usr/bin/env python3
"""Writes the bill of materials of a release as CycloneDX 1.5 JSON.

    sbom.py DIST QT_SOURCE_RECORD QT_ATTRIBUTIONS UNINSTALLER VERSION COMMIT > bom.json

DIST holds the release's files (the .deb, the Windows zip and installer, the
archive of Qt's sources, the record of the build's tools); the bill never
lists itself, SHA256SUMS or signatures, which are made after it. Every file
shipped is listed with its SHA-256: the release's files, every file of the
zip (the program folder, which the installer installs as it is), the
uninstaller the installer writes (UNINSTALLER, kept by the build) and every
file of the .deb. Components:

- the program twice, as it is built: for Linux (the .deb's files, depending on
  the Debian packages the .deb names) and for Windows (its files in the zip,
  depending on Qt, the MinGW-w64 run time and the fonts); both name the
  commit they were built from (COMMIT);
- each Qt module, from Debian's source package with the patches applied
  (those for CVEs marked as resolving them), or from the archive that stood
  in for it (QT_SOURCE_RECORD, written by scripts/qt-windows.sh), with the
  third-party code Qt compiled into it, as Qt's own records of it say
  (QT_ATTRIBUTIONS, written when Qt for Windows was built);
- the MinGW-w64 run time and NSIS (the installer's and the uninstaller's
  code), with the Debian packages they come from, as dpkg says;
- the fonts.

Debian packages have purls with distro=debian-12, and components a scanner
knows have CPEs. The same inputs give the same bytes: the time is
SOURCE_DATE_EPOCH, the serial number is derived from the contents, and every
list is sorted.
"""
import datetime
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import urllib.parse
import uuid
import zipfile

QT_VERSION = "6.4.2"
QT_LICENCE = "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only"
PROGRAM_LICENCE = "LicenseRef-Korvane"
# Which shipped Windows files belong to which Qt module.
QT_FILES = {
    "qt6-base": ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll",
                 "styles/qwindowsvistastyle.dll"),
    "qt6-serialport": ("Qt6SerialPort.dll",),
    "qt6-svg": ("Qt6Svg.dll",),
}
# Qt's attribution records are by module (qtbase), the sources by package.
QT_MODULES = {"qtbase": "qt6-base", "qtserialport": "qt6-serialport", "qtsvg": "qt6-svg"}
# The MinGW-w64 run time: the DLL and the Debian package it is copied from.
RUNTIME = {
    "libstdc++-6.dll": "gcc-mingw-w64-x86-64-posix-runtime",
    "libgcc_s_seh-1.dll": "gcc-mingw-w64-x86-64-posix-runtime",
    "libwinpthread-1.dll": "mingw-w64-x86-64-dev",
}
# Licences of the Debian sources whose copyright files are not machine-readable.
SOURCE_LICENCES = {
    "gcc-12": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "glibc": "LGPL-2.1-or-later",
    "mingw-w64": "ZPL-2.1 AND MIT AND BSD-3-Clause",
}
# The names scanners know components by (CPE 2.3 vendor and product), by the
# Id of Qt's record or the source package.
CPE = {
    "freetype": ("freetype", "freetype"),
    "harfbuzz-ng": ("harfbuzz_project", "harfbuzz"),
    "libpng": ("libpng", "libpng"),
    "zlib": ("zlib", "zlib"),
    "pcre2": ("pcre", "pcre2"),
    "md4c": ("md4c_project", "md4c"),
    "gcc-12": ("gnu", "gcc"),
    "nsis": ("nullsoft", "nullsoft_scriptable_install_system"),
}
# Debian's licence short names, as SPDX names them.
DEBIAN_LICENCES = {"GPL-2": "GPL-2.0-only", "GPL-2+": "GPL-2.0-or-later", "GPL-3": "GPL-3.0-only",
                   "GPL-3+": "GPL-3.0-or-later", "LGPL-2.1": "LGPL-2.1-only",
                   "LGPL-2.1+": "LGPL-2.1-or-later", "LGPL-3": "LGPL-3.0-only",
                   "LGPL-3+": "LGPL-3.0-or-later", "Expat": "MIT"}
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}
SNAPSHOT = "https://snapshot.debian.org"
SPDX_TERM = re.compile(r"^[A-Za-z0-9.+-]+$")
# The SPDX identifiers the release's components use; any other name is the
# licence of its own (LicenseRef-). tests/release/check_release.sh checks
# every identifier against SPDX's list.
SPDX_IDS = {
    "Apache-2.0", "BSD-2-Clause", "BSD-3-Clause", "CC0-1.0", "FTL", "GCC-exception-3.1",
    "GPL-2.0-only", "GPL-2.0-or-later", "GPL-3.0-only", "GPL-3.0-or-later", "HPND", "Imlib2",
    "LGPL-2.1-only", "LGPL-2.1-or-later", "LGPL-3.0-only", "LGPL-3.0-or-later", "Libpng",
    "libpng-2.0", "MIT", "MIT-open-group", "OFL-1.1", "Unicode-DFS-2016", "X11", "Zlib",
    "ZPL-2.1", "bzip2-1.0.6",
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def quote(text):
    return urllib.parse.quote(text, safe="")


def cpe(key, version):
    vendor, product = CPE[key]
    return f"cpe:2.3:a:{vendor}:{product}:{version}:*:*:*:*:*:*:*"


def spdx(expression):
    """A licence expression as SPDX writes it, from Qt's or Debian's spelling;
    None where it is no SPDX expression (then named as it stands)."""
    words = [w.upper() if w.lower() in ("or", "and", "with") else w
             for w in expression.replace("(", " ( ").replace(")", " ) ").split()]
    words = [DEBIAN_LICENCES.get(w, w) for w in words]
    # Identifiers and operators take turns (parentheses aside).
    terms = [w for w in words if w not in ("(", ")")]
    if any((w in ("AND", "OR", "WITH")) != (i % 2 == 1) for i, w in enumerate(terms)) or \
            len(terms) % 2 == 0:
        return None
    # Qt's records write GPL-2.0 for version 2 only.
    words = ["GPL-2.0-only" if w == "GPL-2.0" else w for w in words]
    if not all(w in ("AND", "OR", "WITH", "(", ")") or SPDX_TERM.match(w) for w in words):
        return None
    words = [w if w in ("AND", "OR", "WITH", "(", ")") or w in SPDX_IDS or w.startswith("LicenseRef-")
             else "LicenseRef-" + w for w in words]
    return " ".join(words).replace("( ", "(").replace(" )", ")")


def licences(expression, name=None):
    normal = spdx(expression) if expression else None
    if normal:
        return [{"expression": normal}]
    return [{"license": {"name": name or expression or "Public domain"}}]


def file_component(ref, name, data):
    return {"type": "file", "bom-ref": ref, "name": name,
            "hashes": [{"alg": "SHA-256", "content": sha256(data)}]}


def dpkg(package, fields):
    """Fields of an installed Debian package, as dpkg-query gives them."""
    out = subprocess.run(["dpkg-query", "-W", "-f", "\t".join(f"${{{f}}}" for f in fields), package],
                         check=True, capture_output=True, text=True).stdout
    return dict(zip(fields, out.split("\t")))


def debian_purl(package, version, arch):
    return f"pkg:deb/debian/{package}@{quote(version)}?arch={arch}&distro=debian-12"


def copyright_licence(package, source, files=("*",)):
    """The licences of the given Files paragraphs of a package's
    machine-readable copyright file, joined with AND."""
    path = f"/usr/share/doc/{package}/copyright"
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        text = ""
    found = []
    if text.startswith("Format:"):
        for paragraph in text.split("\n\n"):
            field = re.search(r"^Files: (.+)$", paragraph, re.M)
            licence = re.search(r"^License: (.+)$", paragraph, re.M)
            if field and licence and field.group(1).split()[0] in files:
                found.append(licence.group(1).strip())
    if found:
        return " AND ".join(f"({l})" if " " in l and len(found) > 1 else l for l in found)
    return SOURCE_LICENCES.get(source, "")


def debian_component(ref, package, role):
    """A Debian binary package the release uses or copies from, as installed."""
    info = dpkg(package, ["Version", "Architecture", "source:Package", "source:Version",
                          "Built-Using"])
    source, source_version = info["source:Package"], info["source:Version"]
    # A package built from another's source says so (Built-Using): that is
    # the real source, not the packaging around it.
    built = re.match(r"^\s*([\w.+-]+) \(= ([^)]+)\)", info["Built-Using"])
    if built:
        source, source_version = built.groups()
    component = {
        "type": "library", "bom-ref": ref, "name": package, "version": info["Version"],
        "supplier": DEBIAN,
        "licenses": licences(copyright_licence(package, source)),
        "description": f"{role} Debian 12's package {package} {info['Version']} "
                       f"({info['Architecture']}), built from the source package {source} "
                       f"{source_version}",
        "purl": debian_purl(package, info["Version"], info["Architecture"]),
        "externalReferences": [{
            "type": "distribution",
            "url": f"{SNAPSHOT}/package/{source}/{quote(source_version)}/",
            "comment": f"apt-get source {source}={source_version}"}],
    }
    upstream = source_version.split(":")[-1].split("-")[0]
    if source in CPE:
        component["cpe"] = cpe(source, upstream)
    elif package in CPE:
        component["cpe"] = cpe(package, upstream)
    return component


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


def patch_entry(package, version, patch):
    entry = {"type": "backport" if patch.startswith(("cve-", "upstream_")) else "unofficial",
             "diff": {"url": f"https://sources.debian.org/src/{package}/{quote(version)}"
                             f"/debian/patches/{quote(patch)}/"}}
    cve = re.match(r"^cve-(\d{4})-(\d+)", patch, re.I)
    if cve:
        cve_id = f"CVE-{cve.group(1)}-{cve.group(2)}"
        entry["resolves"] = [{"type": "security", "id": cve_id, "name": cve_id,
                              "source": {"name": "NVD",
                                         "url": f"https://nvd.nist.gov/vuln/detail/{cve_id}"}}]
    return entry


def bundled_component(module, record, archive):
    ref = f"qt3rdparty:{module}:{record['id']}"
    version = record["version"] or QT_VERSION
    component = {
        "type": "library", "bom-ref": ref, "name": record["name"] or record["id"],
        "version": version, "group": module,
        "supplier": {"name": record["name"] or record["id"]},
        "licenses": licences(record["licenseId"], record["license"]),
        "copyright": record["copyright"],
        "description": (f"Compiled into Qt's {module} (Qt's record {record['id']}, found by "
                        f"{record['foundBy']}): {record['qtUsage']}").strip(),
        "purl": f"pkg:generic/{quote(record['id'])}@{quote(version)}",
        "externalReferences": [archive],
    }
    if not record["version"]:
        component["description"] += f" Qt's record gives no version of its own; it is Qt {QT_VERSION}'s."
    if record["homepage"]:
        component["externalReferences"].append({"type": "website", "url": record["homepage"]})
    if record["id"] in CPE and record["version"]:
        component["cpe"] = cpe(record["id"], record["version"])
    return component


def qt_component(name, module, bundled, archive):
    package, debian_version = module["package"].split("=")
    upstream_name = "qt" + name.removeprefix("qt6-")
    component = {
        "type": "library", "bom-ref": f"qt:{name}", "name": upstream_name, "version": QT_VERSION,
        "supplier": {"name": "The Qt Company", "url": ["https://www.qt.io/"]},
        "licenses": [{"expression": QT_LICENCE}],
        "cpe": cpe_qt(),
    }
    references = [dict(archive)]
    if module["kind"] == "debian":
        component["description"] = (f"Built from Debian 12's source package {package} "
                                    f"{debian_version} with Debian's patches")
        component["purl"] = debian_purl(package, debian_version, "source")
        for digest, file in module["files"]:
            references.append({
                "type": "distribution", "comment": f"{file} (apt-get source {package}={debian_version})",
                "url": f"{SNAPSHOT}/package/{package}/{quote(debian_version)}/",
                "hashes": [{"alg": "SHA-256", "content": digest}]})
        component["pedigree"] = {"patches": [patch_entry(package, debian_version, p)
                                             for p in module["patches"]]}
    else:
        repository, tag = module["origin"]
        digest, file = module["files"][0]
        component["description"] = (
            f"Built from {file}, an archive made from the tag {tag} of Qt's public repository "
            f"{repository} (not Qt's release tarball, which differs), unmodified; Debian 12's "
            f"source package {package} {debian_version} was not available to the build. The "
            f"archive is in the release's Qt source archive.")
        component["purl"] = (f"pkg:generic/qt/{upstream_name}@{QT_VERSION}"
                             f"?vcs_url={quote('git+' + repository + '@' + tag)}")
        references.append({"type": "vcs", "url": repository, "comment": f"tag {tag}"})
        # The very archive, where it can be had: in the release's source archive.
        references.append({"type": "distribution",
                           "url": f"{archive['url']}#qt-6.4.2-sources/{package}/{file}",
                           "comment": f"{file}, in this release's Qt source archive",
                           "hashes": [{"alg": "SHA-256", "content": digest}]})
    component["externalReferences"] = references
    if bundled:
        component["components"] = bundled
    return component


def cpe_qt():
    return f"cpe:2.3:a:qt:qt:{QT_VERSION}:*:*:*:*:*:*:*"


def main():
    dist, record, attributions, uninstaller, version, commit = sys.argv[1:7]
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    shipped = sorted(p for p in os.listdir(dist)
                     if not p.endswith((".cdx.json", ".asc", ".sig")) and p != "SHA256SUMS")
    deb = next(p for p in shipped if p.endswith(".deb"))
    zip_name = next(p for p in shipped if p.endswith("-win64.zip"))
    setup = next(p for p in shipped if p.endswith("-setup.exe"))
    sources = next(p for p in shipped if "-qt-sources" in p)
    built_from = f"commit {commit}" if commit else f"the tree of SOURCE_DATE_EPOCH {epoch}"

    # Every file of the zip and of the .deb, by the component it belongs to.
    owned = {}  # bom-ref of a component -> its files

    def own(ref, component):
        owned.setdefault(ref, []).append(component)

    with zipfile.ZipFile(os.path.join(dist, zip_name)) as z:
        for info in sorted(z.infolist(), key=lambda i: i.filename):
            if info.is_dir():
                continue
            path = info.filename.split("/", 1)[1]
            owner = "ringlatch-windows"
            for module, files in QT_FILES.items():
                if path in files:
                    owner = f"qt:{module}"
            if path in RUNTIME:
                owner = f"runtime:{path}"
            own(owner, file_component(f"file:{zip_name}/{info.filename}", info.filename,
                                      z.read(info)))
    with open(uninstaller, "rb") as f:
        own("nsis", file_component(f"file:{setup}/Uninstall.exe", "Uninstall.exe", f.read()))
    fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", os.path.join(dist, deb)],
                          check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(fsys)) as t:
        for member in sorted(t.getmembers(), key=lambda m: m.name):
            if member.isfile():
                data = t.extractfile(member).read()
                own("ringlatch-linux", file_component(f"file:{deb}/{member.name}", member.name, data))

    with open(os.path.join(dist, sources), "rb") as f:
        archive = {"type": "distribution", "url": sources,
                   "comment": f"in this release: every source Qt for Windows was built from",
                   "hashes": [{"alg": "SHA-256", "content": sha256(f.read())}]}

    components = []
    # The commit the program was built from, where the tree knows it.
    identity = [{"name": "ringlatch:commit", "value": commit}] if commit else []
    components.append({
        "type": "application", "bom-ref": "ringlatch-linux", "name": "ringlatch", "version": version,
        "supplier": {"name": "Korvane"}, "author": "Korvane",
        "copyright": "Copyright (c) 2026 Korvane", "licenses": [{"expression": PROGRAM_LICENCE}],
        "purl": f"pkg:deb/korvane/ringlatch@{quote(version)}?arch=amd64",
        "description": f"The program for Linux (ELF, amd64), as the .deb installs it, built from "
                       f"{built_from}",
        "properties": identity,
    })
    components.append({
        "type": "application", "bom-ref": "ringlatch-windows", "name": "Ringlatch_1",
        "version": version, "supplier": {"name": "Korvane"}, "author": "Korvane",
        "copyright": "Copyright (c) 2026 Korvane", "licenses": [{"expression": PROGRAM_LICENCE}],
        "purl": f"pkg:generic/korvane/Ringlatch_1@{quote(version)}?arch=x86_64-windows",
        "description": f"The program for Windows (PE, x86-64): Ringlatch_1.exe and "
                       f"ringlatch-window.dll with their guide and licences, built from {built_from}",
        "properties": identity,
    })

    with open(attributions, encoding="utf-8") as f:
        records = json.load(f)
    bundled = {}
    for r in records:
        bundled.setdefault(QT_MODULES[r["module"]], []).append(
            bundled_component(r["module"], r, archive))
    for name, module in read_record(record).items():
        components.append(qt_component(name, module, bundled.get(name, []), archive))
    runtime_packages = sorted(set(RUNTIME.values()))
    for package in runtime_packages:
        components.append(debian_component(f"debian:{package}", package,
                                           "The MinGW-w64 run time, copied from"))
    for dll, package in sorted(RUNTIME.items()):
        components.append({
            "type": "library", "bom-ref": f"runtime:{dll}", "name": dll,
            "version": dpkg(package, ["Version"])["Version"], "supplier": DEBIAN,
            "licenses": next(c for c in components if c["bom-ref"] == f"debian:{package}")["licenses"],
            "description": f"Copied unchanged (but stripped) from Debian 12's package {package}",
            "purl": debian_purl(package, dpkg(package, ["Version"])["Version"],
                                dpkg(package, ["Architecture"])["Architecture"]),
            "externalReferences": next(c for c in components
                                       if c["bom-ref"] == f"debian:{package}")["externalReferences"],
        })
    nsis = debian_component("nsis", "nsis", "The installer's and the uninstaller's code, from")
    # The stubs hold NSIS's own code and its LZMA decompressor.
    nsis["licenses"] = licences(copyright_licence("nsis", "nsis", ("*", "Source/7zip/*")))
    components.append(nsis)
    deb_depends = subprocess.run(["dpkg-deb", "-f", os.path.join(dist, deb), "Depends"],
                                 check=True, capture_output=True, text=True).stdout
    linux_depends = []
    for entry in deb_depends.split(","):
        package = entry.split()[0].split(":")[0] if entry.strip() else ""
        if package:
            component = debian_component(f"debian:{package}", package,
                                         "Named by the .deb's Depends (not shipped):")
            component["scope"] = "required"
            components.append(component)
            linux_depends.append(component["bom-ref"])
    for style in ("Regular", "Bold"):
        with open(os.path.join(os.path.dirname(__file__), "..", "resources", "fonts",
                               f"LiberationSans-{style}.ttf"), "rb") as f:
            data = f.read()
        components.append({
            "type": "data", "bom-ref": f"font:LiberationSans-{style}",
            "name": f"Liberation Sans {style}", "version": "2.1.5",
            "supplier": {"name": "Red Hat, Inc."},
            "licenses": [{"expression": "OFL-1.1"}],
            "hashes": [{"alg": "SHA-256", "content": sha256(data)}],
            "description": "Built into the program's window module; an unmodified copy from "
                           "Debian 12's package fonts-liberation2",
            "purl": "pkg:deb/debian/fonts-liberation2@2.1.5-1?arch=all&distro=debian-12",
            "externalReferences": [
                {"type": "vcs", "url": "https://github.com/liberationfonts/liberation-fonts"},
                {"type": "distribution",
                 "url": f"{SNAPSHOT}/package/fonts-liberation2/2.1.5-1/"}],
        })
    for component in components:
        files = owned.get(component["bom-ref"])
        if files:
            component.setdefault("components", []).extend(files)
        for empty in ("externalReferences", "properties"):
            if not component.get(empty):
                component.pop(empty, None)

    package_components = []
    for name in shipped:
        with open(os.path.join(dist, name), "rb") as f:
            package_components.append(file_component(f"package:{name}", name, f.read()))
    fonts = ["font:LiberationSans-Bold", "font:LiberationSans-Regular"]
    qt = sorted(f"qt:{m}" for m in QT_FILES)
    runtime = sorted(f"runtime:{d}" for d in RUNTIME)
    dependencies = [
        {"ref": f"package:{deb}", "dependsOn": ["ringlatch-linux"]},
        {"ref": "ringlatch-linux", "dependsOn": sorted(fonts + linux_depends)},
        {"ref": f"package:{zip_name}", "dependsOn": ["ringlatch-windows"]},
        {"ref": f"package:{setup}", "dependsOn": ["nsis", "ringlatch-windows"]},
        {"ref": "ringlatch-windows", "dependsOn": sorted(fonts + qt + runtime)},
        {"ref": f"package:{sources}", "dependsOn": qt},
    ]
    for name, items in sorted(bundled.items()):
        dependencies.append({"ref": f"qt:{name}", "dependsOn": sorted(b["bom-ref"] for b in items)})
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.5", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
                                  .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {"type": "application", "bom-ref": "release", "name": "Ringlatch",
                          "version": version, "supplier": {"name": "Korvane"},
                          "licenses": [{"expression": PROGRAM_LICENCE}]},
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
