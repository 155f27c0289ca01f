#!/bin/bash
# Builds the native-bench preset and runs every benchmark, then prints how CRNMD5's
# throughput compares with OpenSSL's from the same run. Usage: tools/bench.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native-bench}"
cmake --preset native-bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j3
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for bench in "$build"/bin/Bench*; do
  name="$(basename "$bench")"
  echo "== $name"
  "$bench" --benchmark_out="$out/$name.json" --benchmark_out_format=json
done
python3 - "$out/BenchMD5.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
ours, ssl = rows["BM_CRNMD5"]["bytes_per_second"], rows["BM_OpenSSLMD5"]["bytes_per_second"]
print("MD5 median throughput: CRNMD5 %.0f MB/s, OpenSSL %.0f MB/s, ratio %.2f" % (ours / 1e6, ssl / 1e6, ours / ssl))
PY
python3 - "$out/BenchXmlParser.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/repeats")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
for arg, label in (("0", "define-like ~300 KB"), ("1", "~10 MB")):
    mb = lambda name: rows["%s/%s" % (name, arg)]["bytes_per_second"] / 1e6
    pxp, expat, libxml = mb("BM_PXPParser"), mb("BM_Expat"), mb("BM_LibXml2")
    print("XML parse %-20s PXP %.0f MB/s, expat %.0f MB/s (ratio %.2f), libxml2 %.0f MB/s; document load %.0f MB/s"
          % (label, pxp, expat, pxp / expat, libxml, mb("BM_DocumentLoad")))
PY
python3 - "$out/BenchScript.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
for name in ("Loop", "Recursion", "Text"):
    ours, lua = rows["BM_Script" + name]["real_time"], rows["BM_Lua" + name]["real_time"]
    print("Script %-9s ours %.1f ms, Lua 5.4 %.1f ms, ratio %.2f (at most 3)" % (name.lower(), ours, lua, ours / lua))
PY
python3 - "$out/BenchSnmpEngine.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/repeats")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
for step in ("Encode", "Decode"):
    for n in ("1", "20", "200"):
        ours, peer = rows["BM_Ours%s/%s" % (step, n)]["real_time"], rows["BM_NetSnmp%s/%s" % (step, n)]["real_time"]
        print("SNMP GetResponse %s %3s bindings: ours %.0f ns, net-snmp %.0f ns, ratio %.2f (at most 1)" % (step.lower(), n, ours, peer, ours / peer))
PY
python3 - "$out/BenchDefineLoader.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
image, xml = rows["BM_DefineImageLoad"], rows["BM_DefineXmlParse"]
print("Define data of %.0f KB XML / %.0f KB image: image load %.1f MB/s of image (%.1f ms), XML parse %.1f MB/s of XML (%.1f ms); the same documents load %.2f times as fast from the image"
      % (image["xml_bytes"] / 1024, xml["image_bytes"] / 1024, image["bytes_per_second"] / 1e6, image["real_time"],
         xml["bytes_per_second"] / 1e6, xml["real_time"], xml["real_time"] / image["real_time"]))
PY
python3 - "$out/BenchSock.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/repeats")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
for size in ("64", "1400"):
    ours, plain = rows["BM_SockRoundTrip/" + size], rows["BM_PlainSocketRoundTrip/" + size]
    print("Socket module round trip of %s bytes: %.0f per second, plain sockets %.0f per second; overhead ratio %.2f"
          % (size, ours["items_per_second"], plain["items_per_second"], plain["items_per_second"] / ours["items_per_second"]))
PY
python3 - "$out/BenchECMProbe.json" <<'PY'
import json, sys
rows = {r["run_name"]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") == "iteration"}
per = {n: rows["BM_ProbeSessionPerAnswer/%d/real_time" % n]["per_answer"] * 1e6 for n in (10, 100, 1000)}
print("Probe session per answer: %.0f us at 10, %.0f us at 100, %.0f us at 1 000 devices; 1 000 against 10: ratio %.2f (flat: about 1)"
      % (per[10], per[100], per[1000], per[1000] / per[10]))
PY
