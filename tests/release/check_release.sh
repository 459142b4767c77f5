#!/usr/bin/env bash
# A release's dist/ as a user checks it: SHA256SUMS holds every other file
# and agrees with it; the bill of materials is valid CycloneDX 1.5 by
# CycloneDX's own validator (from npm, kept in the cache) and lists every
# package with its SHA-256, every file of the zip and the .deb, and every
# component with a version, a licence, a supplier and where its source is.
#   check_release.sh DIST
set -euo pipefail
dist=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not agree with the files"
listed=$(awk '{print $2}' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' | sort | tr '\n' ' ')
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed', dist/ holds '$present'"
echo "ok - SHA256SUMS: $(wc -l <"$dist/SHA256SUMS") files"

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

python3 - "$dist" "$bom" <<'PY'
import hashlib, io, json, os, subprocess, sys, tarfile, zipfile
dist, bom_path = sys.argv[1:]
bom = json.load(open(bom_path))
hashes = {}
def walk(components):
    for c in components:
        yield c
        yield from walk(c.get("components", []))
everything = list(walk(bom["components"]))
listed = {(c["name"], h["content"]) for c in everything if c["type"] == "file" for h in c["hashes"]}
def sha(data): return hashlib.sha256(data).hexdigest()
missing = []
for name in sorted(os.listdir(dist)):
    if name.endswith(".cdx.json") or name == "SHA256SUMS":
        continue
    data = open(os.path.join(dist, name), "rb").read()
    if (name, sha(data)) not in listed:
        missing.append(name)
    if name.endswith(".zip"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            missing += [i.filename for i in z.infolist()
                        if not i.is_dir() and (i.filename, sha(z.read(i))) not in listed]
    if name.endswith(".deb"):
        fsys = subprocess.run(["dpkg-deb", "--fsys-tarfile", os.path.join(dist, name)],
                              check=True, capture_output=True).stdout
        with tarfile.open(fileobj=io.BytesIO(fsys)) as t:
            missing += [m.name for m in t.getmembers()
                        if m.isfile() and (m.name, sha(t.extractfile(m).read())) not in listed]
if missing:
    sys.exit("FAIL: the bill lacks these shipped files or their SHA-256: " + ", ".join(missing))
print(f"ok - the bill lists every shipped file with its SHA-256 ({len(listed)} files)")
lacking = []
for c in everything:
    if c["type"] == "file":
        continue
    for key in ("version", "licenses", "supplier"):
        if not c.get(key):
            lacking.append(f"{c['name']} has no {key}")
    if not any(r["type"] in ("vcs", "distribution")
               for r in c.get("externalReferences", [])) and c["bom-ref"] != "ringlatch":
        lacking.append(f"{c['name']} does not say where its source is")
if lacking:
    sys.exit("FAIL: " + "; ".join(lacking))
names = sorted(c["name"] for c in everything if c["type"] != "file")
print("ok - components with version, licence, supplier and source: " + ", ".join(names))
PY
