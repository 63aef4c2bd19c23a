#!/usr/bin/env bash
# Runs the dBASE benchmark beside its peers and prints the figures with their ratios:
#   decode (our reader, every field) against a bare scan of the same file (through a 128 KiB buffer,
#   and with the whole file in one buffer) and against dbfread; the same decode and scan on a
#   table of the same fields with irregular values (random lengths, signs, dates, logicals);
#   append (our writer) against writing the same bytes with one buffered write, and a writer of the
#   same records from plain arrays (std::to_chars, no db::Value) and the mere reading of the
#   append's rows against the same;
#   peak RSS of the decode at a tenth of the rows and at all of them (it must not grow).
# Usage: bench/formats_dbase/run.sh [ROWS]   (default 1000000; builds into build-bench-dbase)
set -euo pipefail
rows=${1:-1000000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench-dbase}
cmake -S "$root" -B "$build" -G Ninja -DTABULARK_BUILD_GUI=OFF -DTABULARK_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j 1 --target bench_dbase > /dev/null
bench=$build/bench/formats_dbase/bench_dbase
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each job runs three times (dbfread twice) and keeps its fastest run: the machine is shared, and
# the fastest run is the one least disturbed by others.
best() {
  local out=$1
  shift
  : > "$out.all"
  for _ in 1 2 3; do "$@" >> "$out.all"; done
  sort -g -k6 "$out.all" | head -1 > "$out"
}
small=$((rows / 10))
"$bench" append "$work/small.dbf" "$small" > /dev/null
best "$work/append" "$bench" append "$work/t.dbf" "$rows"
best "$work/write" "$bench" write "$work/t.dbf" "$work/copy.dbf"
cmp -s "$work/t.dbf" "$work/copy.dbf" || { echo "the copy differs" >&2; exit 1; }
best "$work/append-arrays" "$bench" append-arrays "$work/arrays.dbf" "$rows"
cmp -s "$work/t.dbf" "$work/arrays.dbf" || { echo "the plain-array writer's file differs" >&2; exit 1; }
best "$work/read-rows" "$bench" read-rows "$work/unused" "$rows"
best "$work/scan" "$bench" scan "$work/t.dbf"
best "$work/scan-whole" "$bench" scan-whole "$work/t.dbf"
best "$work/decode" "$bench" decode "$work/t.dbf"
best "$work/decode-small" "$bench" decode "$work/small.dbf"
"$bench" make-irregular "$work/irregular.dbf" "$rows"
best "$work/scan-irregular" "$bench" scan "$work/irregular.dbf"
best "$work/decode-irregular" "$bench" decode "$work/irregular.dbf"
: > "$work/dbfread.all"
for _ in 1 2; do
/usr/bin/python3 - "$work/t.dbf" >> "$work/dbfread.all" <<'PY'
import resource, sys, time, dbfread
start = time.monotonic()
n = 0
for record in dbfread.DBF(sys.argv[1], encoding='cp1252'):
    n += 1
usage = resource.getrusage(resource.RUSAGE_SELF)
print('dbfread %.3f %d %d 0 %.3f' % (time.monotonic() - start, n, usage.ru_maxrss, usage.ru_utime + usage.ru_stime))
PY
done
sort -g -k6 "$work/dbfread.all" | head -1 > "$work/dbfread"

/usr/bin/python3 - "$work" "$rows" <<'PY'
import sys
work, rows = sys.argv[1], int(sys.argv[2])
def read(name):
    job, seconds, count, rss, checksum, cpu = open(f'{work}/{name}').read().split()
    return float(seconds), int(rss), float(cpu)
t = {name: read(name) for name in ['append', 'append-arrays', 'read-rows', 'write', 'scan', 'scan-whole', 'decode', 'decode-small', 'dbfread',
                                   'scan-irregular', 'decode-irregular']}
print(f'{rows} rows, 5 fields (N 11, C 24, N 12.2, D, L)')
print(f"{'job':<28}{'wall s':>10}{'CPU s':>10}{'peak RSS KiB':>14}")
for name, label in [('scan', 'bare scan (one field)'), ('scan-whole', 'bare scan, whole file'), ('decode', 'decode every field'), ('dbfread', 'dbfread'),
                    ('write', 'one buffered write'), ('append', 'append (batches of 10000)'),
                    ('append-arrays', 'plain arrays, to_chars'), ('read-rows', "reading the append's rows"),
                    ('decode-small', f'decode {rows // 10} rows'),
                    ('scan-irregular', 'bare scan, irregular values'), ('decode-irregular', 'decode, irregular values')]:
    print(f'{label:<28}{t[name][0]:>10.4f}{t[name][2]:>10.4f}{t[name][1]:>14}')
# Ratios of CPU time: the machine is shared, and the wall clock counts other people's work.
print(f"decode / bare scan      {t['decode'][2] / t['scan'][2]:.2f}x   (goal: at most 3x)")
print(f"decode / whole-file scan {t['decode'][2] / t['scan-whole'][2]:.2f}x")
print(f"decode / bare scan, irregular values {t['decode-irregular'][2] / t['scan-irregular'][2]:.2f}x")
print(f"dbfread / decode        {t['dbfread'][2] / t['decode'][2]:.1f}x   (goal: at least 40x)")
print(f"append / buffered write {t['append'][2] / t['write'][2]:.2f}x   (goal: at most 3x)")
print(f"plain arrays / buffered write {t['append-arrays'][2] / t['write'][2]:.2f}x   (no db::Value: for comparison)")
print(f"reading the rows / buffered write {t['read-rows'][2] / t['write'][2]:.2f}x   (no formatting, no writing: for comparison)")
print(f"decode RSS, all / tenth {t['decode'][1] / t['decode-small'][1]:.2f}   (flat when about 1)")
PY
