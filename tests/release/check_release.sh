#!/usr/bin/env bash
# A release's dist/ as a user, a packager and a licence auditor check it:
# SHA256SUMS holds every other file (but its own signature) and agrees with
# it; the bill of materials is valid CycloneDX 1.5 by CycloneDX's own
# validator in strict mode (from npm, kept in the cache), and is checked fact
# by fact against the files: every file shipped (the release's files, every
# file of the zip and the .deb, the uninstaller, read out of the installer by
# 7-Zip, which also shows that the installer holds the zip's files) with its
# SHA-256 recomputed, and no other; every Debian package's version as dpkg has it; every piece of
# third-party code in Qt as Qt's own qt_attribution.json says, read from the
# sources in the release's Qt source archive; every component with a
# version, a licence, a supplier and where its source is, Debian's packages
# with purls a scanner matches (distro=debian-12), Debian's CVE patches
# marked as resolving their CVEs.
#   check_release.sh DIST
set -euo pipefail
dist=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export ROOT=${ROOT:-$(cd "$here/../.." && pwd)}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not agree with the files"
listed=$(awk '{print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' -printf '%P\n' | sort | tr '\n' ' ')
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed', dist/ holds '$present'"
echo "ok - SHA256SUMS: $(wc -l <"$dist/SHA256SUMS") files"

# The Linux program as the .deb installs it, hardened as Debian's tools check
# it: PIE, stack protector, read-only relocations with immediate binding, and
# the fortified C library: built with _FORTIFY_SOURCE (the .buildinfo records
# the flags), where hardening-check may find nothing left to check at run
# time ("only unprotected functions found": every size was known when the
# call was compiled). Debian 12's hardening flags have no stack clash or
# control-flow protection, so neither is asked of the program.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
# What the installer holds, as 7-Zip reads it: the zip's program folder and the
# uninstaller it writes.
mkdir -p "$unpacked/setup" "$unpacked/zip"
(cd "$unpacked/setup" && 7zz x -y "$dist"/Ringlatch_1-*-setup.exe >/dev/null) ||
    fail "7-Zip cannot read the installer"
rm -rf "$unpacked/setup/\$PLUGINSDIR"
unzip -q "$dist"/Ringlatch_1-*-win64.zip -d "$unpacked/zip"
uninstaller=$unpacked/setup/Uninstall.exe
[ -f "$uninstaller" ] || fail "the installer holds no uninstaller"
mv "$uninstaller" "$unpacked/Uninstall.exe"
uninstaller=$unpacked/Uninstall.exe
diff -r "$unpacked/setup" "$unpacked/zip/Ringlatch_1" >/dev/null ||
    fail "the installer does not hold the zip's program folder: $(diff -rq "$unpacked/setup" "$unpacked/zip/Ringlatch_1" | head -5)"
echo "ok - the installer holds the zip's program folder, and its uninstaller"

dpkg-deb -x "$dist"/ringlatch_*.deb "$unpacked"
grep -q '^ CPPFLAGS=".*-D_FORTIFY_SOURCE=2' "$dist"/*.buildinfo ||
    fail "the .buildinfo records no _FORTIFY_SOURCE in the Linux build's flags"
for binary in "$unpacked/usr/bin/ringlatch" "$unpacked"/usr/lib/*/ringlatch/ringlatch-window.so; do
    hardening-check --nocfprotection --nofortify "$binary" >"$unpacked/hardening.log" 2>&1 ||
        fail "hardening-check: $(cat "$unpacked/hardening.log")"
    report=$(hardening-check "$binary" 2>&1 || true)
    sed 's/^/    /' <<<"$report"
    grep -Eq "Fortify Source functions: (yes|no, only unprotected)" <<<"$report" ||
        fail "hardening-check finds no fortified build of $binary"
done
echo "ok - hardening-check passes the .deb's program and window module"

bom=$(ls "$dist"/*.cdx.json)
validator=${RINGLATCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ringlatch}/cyclonedx-library-10.3.0
if [ ! -f "$validator/.complete" ]; then
    rm -rf "$validator"
    mkdir -p "$validator"
    npm install --prefix "$validator" --no-audit --no-fund --silent \
        @cyclonedx/cyclonedx-library@10.3.0 ajv@8.20.0 ajv-formats@3.0.1 \
        ajv-formats-draft2019@1.6.1 >"$validator.log" 2>&1 ||
        fail "cannot install CycloneDX's validator from npm: $(tail -5 "$validator.log")"
    touch "$validator/.complete"
fi
NODE_PATH=$validator/node_modules node "$here/validate_cyclonedx.js" "$bom" ||
    fail "the bill of materials is not valid CycloneDX 1.5"

spdx_list=$validator/node_modules/@cyclonedx/cyclonedx-library/res/schema/spdx.SNAPSHOT.schema.json
/usr/bin/python3 - "$dist" "$bom" "$uninstaller" "$spdx_list" <<'PY'
import hashlib, io, json, lzma, os, re, subprocess, sys, tarfile, zipfile
sys.path.insert(0, os.path.join(os.environ.get("ROOT", "."), "scripts"))
dist, bom_path, uninstaller, spdx_list = sys.argv[1:]
spdx_ids = set(json.load(open(spdx_list))["enum"])
bom = json.load(open(bom_path))
failures = []
def walk(components):
    for c in components:
        yield c
        yield from walk(c.get("components", []))
everything = list(walk(bom["components"]))
def sha(data): return hashlib.sha256(data).hexdigest()

# Every shipped file, with the SHA-256 it has: and nothing else.
shipped = {}
for name in sorted(os.listdir(dist)):
    if name.endswith((".cdx.json", ".sig", ".asc")) or name == "SHA256SUMS":
        continue
    data = open(os.path.join(dist, name), "rb").read()
    shipped[f"package:{name}"] = (name, sha(data))
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for i in z.infolist():
                if not i.is_dir():
                    shipped[f"file:{name}/{i.filename}"] = (i.filename, sha(z.read(i)))
    if name.endswith(".deb"):
        fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", os.path.join(dist, name)],
                              check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(fsys)) as t:
            for m in t.getmembers():
                if m.isfile():
                    shipped[f"file:{name}/{m.name}"] = (m.name, sha(t.extractfile(m).read()))
    if name.endswith("-setup.exe"):
        shipped[f"file:{name}/Uninstall.exe"] = ("Uninstall.exe", sha(open(uninstaller, "rb").read()))
files = {c["bom-ref"]: (c["name"], c["hashes"][0]["content"]) for c in everything if c["type"] == "file"}
for ref, fact in sorted(shipped.items()):
    if files.get(ref) != fact:
        failures.append(f"{ref}: the bill says {files.get(ref)}, the file is {fact}")
for ref in sorted(set(files) - set(shipped)):
    failures.append(f"{ref}: listed, but not shipped")
print(f"ok - every shipped file, with its SHA-256, and no other ({len(shipped)} files)"
      if not failures else "")

# Debian's packages: the versions dpkg has; purls with distro=debian-12.
for c in everything:
    purl = c.get("purl", "")
    m = re.match(r"pkg:deb/debian/([^@]+)@([^?]+)\?(.*)", purl)
    if not m:
        continue
    package, version, qualifiers = m.group(1), m.group(2).replace("%2B", "+").replace("%3A", ":"), m.group(3)
    if "distro=debian-12" not in qualifiers.split("&"):
        failures.append(f"{c['name']}: purl {purl} has no distro=debian-12")
    if "arch=source" in qualifiers or package == "fonts-liberation2":
        continue
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Version} ${Architecture}", package],
                         capture_output=True, text=True).stdout.split()
    if out[:1] != [version] or f"arch={out[1] if len(out) > 1 else '?'}" not in qualifiers.split("&"):
        failures.append(f"{c['name']}: the bill says {package} {version} ({qualifiers}), dpkg has {out}")

# Debian's CVE patches resolve their CVEs.
for c in everything:
    for patch in c.get("pedigree", {}).get("patches", []):
        url = patch["diff"]["url"]
        if " " in url:
            failures.append(f"{c['name']}: a patch's URL has blanks: {url}")
        cve = re.search(r"/cve-(\d{4})-(\d+)", url, re.I)
        ids = [r["id"] for r in patch.get("resolves", [])]
        if cve and f"CVE-{cve.group(1)}-{cve.group(2)}" not in ids:
            failures.append(f"{c['name']}: {url} does not resolve its CVE")

# The third-party code in Qt, as Qt's records in the sources that were built say.
archive = next(n for n in os.listdir(dist) if "-qt-sources" in n)
records = {}
with tarfile.open(os.path.join(dist, archive)) as outer:
    for member in outer.getmembers():
        if not member.name.endswith((".orig.tar.xz", "-src-6.4.2.tar.xz")):
            continue
        module = {"qt6-base": "qtbase", "qt6-serialport": "qtserialport", "qt6-svg": "qtsvg"}[member.name.split("/")[1]]
        with tarfile.open(fileobj=outer.extractfile(member), mode="r:xz") as inner:
            for m in inner.getmembers():
                if m.name.endswith("/qt_attribution.json"):
                    data = json.loads(inner.extractfile(m).read().decode(), strict=False)
                    for r in data if isinstance(data, list) else [data]:
                        records[(module, r.get("Id"))] = r
bundled = [c for c in everything if c["bom-ref"].startswith("qt3rdparty:")]
from sbom import spdx  # the bill's own reading of licence names
for c in bundled:
    _, module, ident = c["bom-ref"].split(":", 2)
    r = records.get((module, ident))
    if r is None:
        failures.append(f"{c['bom-ref']}: no such record in Qt's sources")
        continue
    want = {"name": r.get("Name") or ident, "version": r.get("Version") or "6.4.2",
            "copyright": r.get("Copyright", "")}
    for key, value in want.items():
        if c.get(key) != value:
            failures.append(f"{c['bom-ref']}: {key} is {c.get(key)!r}, Qt's record says {value!r}")
    licence = c["licenses"][0]
    expected = spdx(r.get("LicenseId", "")) if r.get("LicenseId") else None
    if expected and licence.get("expression") != expected:
        failures.append(f"{c['bom-ref']}: licence {licence}, Qt's record says {r.get('LicenseId')}")
ids = {c["bom-ref"].split(":", 2)[2] for c in bundled}
# What the shipped DLLs are known to carry (their version strings are in them).
for needed in ("freetype", "harfbuzz-ng", "libpng", "zlib", "pcre2", "doubleconversion", "md4c",
               "tinycbor", "unicode-character-database"):
    if needed not in ids:
        failures.append(f"Qt's {needed} is not a component of the bill")
print(f"ok - the third-party code in Qt, as Qt's records say: {len(bundled)} components")

# Every component: version, licence, supplier, and where its source is.
for c in everything:
    if c["type"] == "file":
        continue
    for key in ("version", "licenses", "supplier"):
        if not c.get(key):
            failures.append(f"{c['name']} has no {key}")
    if not any(r["type"] in ("vcs", "distribution")
               for r in c.get("externalReferences", [])) and not c["bom-ref"].startswith("ringlatch"):
        failures.append(f"{c['name']} does not say where its source is")
    for licence in c.get("licenses", []):
        if "license" in licence and "Proprietary" in licence["license"].get("name", ""):
            failures.append(f"{c['name']}: licence {licence} is no SPDX expression")
        # Every identifier is SPDX's, or a licence of its own (LicenseRef-).
        for word in re.findall(r"[^\s()]+", licence.get("expression", "")):
            if word not in ("AND", "OR", "WITH") and word not in spdx_ids \
                    and not word.startswith("LicenseRef-"):
                failures.append(f"{c['name']}: {word} in {licence['expression']} is no SPDX identifier")
for ref in ("ringlatch-linux", "ringlatch-windows"):
    if not any(c["bom-ref"] == ref for c in everything):
        failures.append(f"no component {ref}")
if not any("cpe" in c and "harfbuzz" in c["cpe"] for c in everything):
    failures.append("HarfBuzz has no CPE: a scanner matches nothing")
if failures:
    sys.exit("FAIL: " + "\n      ".join(failures))
names = sorted(f"{c['name']} {c['version']}" for c in everything
               if c["type"] != "file" and not c["bom-ref"].startswith("qt3rdparty:"))
print("ok - components with version, licence, supplier and source: " + ", ".join(names))
PY
