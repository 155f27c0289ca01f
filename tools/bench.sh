#!/bin/bash
# Builds the native-bench preset, runs every benchmark, then prints every comparison's ratios
# (our median time divided by the peer's, from one round-robin run) with their goals and the
# other measurements. Exits non-zero when a goal was missed (tools/bench-goals.py).
# Usage: tools/bench.sh [build dir]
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
missed=0
python3 "$root/tools/bench-goals.py" "$out"/*.json || missed=$?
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
row = json.load(open(sys.argv[1]))["benchmarks"][0]
image, xml = row["ns:image"], row["ns:xml"]
print("Define data of %.0f KB XML / %.0f KB image: image load %.1f MB/s of image (%.2f ms), XML parse %.1f MB/s of XML (%.2f ms); the same documents load %.2f times as fast from the image"
      % (row["xml_bytes"] / 1024, row["image_bytes"] / 1024, row["image_bytes"] * 1e3 / image, image / 1e6,
         row["xml_bytes"] * 1e3 / xml, xml / 1e6, xml / image))
PY
python3 - "$out/BenchSock.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/repeats")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
for size in ("64", "1400"):
    ours, plain = rows["BM_SockRoundTrip/" + size], rows["BM_PlainSocketRoundTrip/" + size]
    print("Socket module round trip of %s bytes: %.0f per second, plain sockets %.0f per second; overhead ratio %.2f"
          % (size, ours["items_per_second"], plain["items_per_second"], plain["items_per_second"] / ours["items_per_second"]))
PY
python3 - "$out/BenchRnpc.json" <<'PY'
import json, sys
rows = {r["run_name"].split("/repeats")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
rate = lambda name: rows[name]["items_per_second"]
module, plain, echo = rate("BM_RnpcRequestThroughModule"), rate("BM_RnpcRequestPlainSocket"), rate("BM_UdpEcho")
print("RNPC requests answered by the simulator: through the module %.0f/s, the same bytes on a plain socket %.0f/s (ratio %.2f), loopback UDP echo %.0f/s (ratio %.2f)"
      % (module, plain, module / plain, echo, module / echo))
echo_ns = rows["BM_UdpEcho"]["real_time"]
for step in ("Encode", "Decode"):
    r = rows["BM_Field" + step]
    print("RNPC field %s: %.1f MB/s, %.0f ns a payload, %.2f payloads in the time of one loopback UDP echo"
          % (step.lower(), r["bytes_per_second"] / 1e6, r["real_time"], echo_ns / r["real_time"]))
PY
python3 - "$out/BenchECMProbe.json" <<'PY'
import json, sys
rows = {r["run_name"]: r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("run_type") == "iteration"}
per = {n: rows["BM_ProbeSessionPerAnswer/%d/real_time" % n]["per_answer"] * 1e6 for n in (10, 100, 1000)}
print("Probe session per answer: %.0f us at 10, %.0f us at 100, %.0f us at 1 000 devices; 1 000 against 10: ratio %.2f (flat: about 1)"
      % (per[10], per[100], per[1000], per[1000] / per[10]))
PY
python3 - "$out/BenchFramework.json" <<'PY'
import json, sys
rows = {r["run_name"].replace("/repeats:3", ""): r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"}
sizes = (1000, 10000, 100000)
per_callback = lambda name: [rows["BM_Callbacks%s/%d/real_time" % (name, n)]["per_callback"] * 1e9 for n in sizes]
calls, queued, at_once = per_callback("FromEightThreads"), per_callback("QueuedThenDispatched"), per_callback("DispatchedAtOnce")
tree = [rows["BM_PropertyTreeBuildAndDump/%d" % n]["per_node"] * 1e9 for n in sizes]
forest = [rows["BM_PropertyForestBuildAndDump/%d" % n]["per_node"] * 1e9 for n in sizes]
print("Callbacks from 8 threads: %.0f / %.0f / %.0f ns per callback at 1 000 / 10 000 / 100 000; 100 000 against 1 000: ratio %.2f (flat: about 1)"
      % (calls[0], calls[1], calls[2], calls[2] / calls[0]))
print("From one thread, all queued first: %.0f / %.0f / %.0f ns (ratio %.2f); each dispatched at once: %.0f / %.0f / %.0f ns (ratio %.2f, flat in the queue's length: about 1)"
      % (queued[0], queued[1], queued[2], queued[2] / queued[0], at_once[0], at_once[1], at_once[2], at_once[2] / at_once[0]))
print("Property tree built and dumped: %.0f / %.0f / %.0f ns per node at 1 000 / 10 000 / 100 000; 100 000 against 1 000: ratio %.2f"
      % (tree[0], tree[1], tree[2], tree[2] / tree[0]))
print("The same memory in trees of 1 000: %.0f / %.0f / %.0f ns per node; one tree against the forest: ratios %.2f / %.2f / %.2f (flat in the tree's size: about 1)"
      % (forest[0], forest[1], forest[2], tree[0] / forest[0], tree[1] / forest[1], tree[2] / forest[2]))
PY
case "$missed" in
  0) ;;
  1) echo "tools/bench.sh: a goal was missed (the ratios above)" >&2; exit 1 ;;
  *) echo "tools/bench.sh: the ratios could not be read" >&2; exit "$missed" ;;
esac
