#!/usr/bin/env bash
# Runs the text table benchmark beside its peers and prints the figures with their ratios:
#   decode (our reader, every field) against a bare scan of the same file and against Python's csv
#   module (which only splits the fields: it converts no value);
#   append (batches and one row a call) against writing the same bytes with one buffered write;
#   peak RSS of the decode at a tenth of the rows and at all of them.
# Usage: bench/formats_text/run.sh [ROWS]   (default 1000000; builds into build-bench-text)
set -euo pipefail
rows=${1:-1000000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench-text}
cmake -S "$root" -B "$build" -G Ninja -DTABULARK_BUILD_GUI=OFF -DTABULARK_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j 1 --target bench_text > /dev/null
bench=$build/bench/formats_text/bench_text
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

small=$((rows / 10))
"$bench" append "$work/small.txt" "$small" > /dev/null
"$bench" append "$work/t.txt" "$rows" > "$work/append"
"$bench" append1 "$work/one.txt" "$small" > "$work/append1"
"$bench" write "$work/t.txt" "$work/copy.txt" > "$work/write"
cmp -s "$work/t.txt" "$work/copy.txt" || { echo "the copy differs" >&2; exit 1; }
"$bench" scan "$work/t.txt" > "$work/scan"
"$bench" decode "$work/t.txt" > "$work/decode"
"$bench" decode "$work/small.txt" > "$work/decode-small"
/usr/bin/python3 - "$work/t.txt" > "$work/python" <<'PY'
import csv, resource, sys, time
start = time.monotonic()
n = 0
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f):
        n += 1
print('python %.3f %d %d 0' % (time.monotonic() - start, n, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY

/usr/bin/python3 - "$work" "$rows" <<'PY'
import sys
work, rows = sys.argv[1], int(sys.argv[2])
def read(name):
    job, seconds, count, rss, _ = open(f'{work}/{name}').read().split()
    return float(seconds), int(rss)
t = {n: read(n) for n in ['append', 'append1', 'write', 'scan', 'decode', 'decode-small', 'python']}
print(f'{rows} rows, 5 fields (CHAR 24, LONGINT, FLOAT, DATE, BOOL), VARYING')
print(f"{'job':<34}{'seconds':>10}{'peak RSS KiB':>14}")
for name, label in [('scan', 'bare scan (one field)'), ('decode', 'open + decode every field'),
                    ('python', 'Python csv (split only)'), ('write', 'one buffered write'),
                    ('append', 'append (batches of 10000)'), ('append1', f'append {rows // 10}, one a call'),
                    ('decode-small', f'decode {rows // 10} rows')]:
    print(f'{label:<34}{t[name][0]:>10.3f}{t[name][1]:>14}')
print(f"decode / bare scan          {t['decode'][0] / t['scan'][0]:.2f}x")
print(f"Python csv / decode         {t['python'][0] / t['decode'][0]:.2f}x")
print(f"append / buffered write     {t['append'][0] / t['write'][0]:.2f}x")
print(f"one a call, per row         {t['append1'][0] / (rows // 10) * 1e6:.1f} us")
print(f"decode RSS, all / tenth     {t['decode'][1] / t['decode-small'][1]:.2f}   (the index: 24 bytes a row)")
PY
