#!/usr/bin/env bash
# Batch moves of ROWS rows (default 1,000,000; the dBASE benchmark's table of five fields) between
# a dBASE table and an SQLite database through `tbk move --mode copy`, beside peers doing the same
# job: the sqlite3 shell importing the same rows as CSV (the CSV made beforehand, not timed), and
# a Python script reading the table with dbfread into SQLite with executemany.
# Usage: bench/batch_move/run.sh [ROWS]   (builds into build-bench-move)
set -euo pipefail
rows=${1:-1000000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench-move}
cmake -S "$root" -B "$build" -G Ninja -DTABULARK_BUILD_GUI=OFF -DTABULARK_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j 1 --target bench_dbase tbk > /dev/null
tbk=$build/tools/tbk/tbk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/formats_dbase/bench_dbase" append "$work/big.dbf" "$rows" > /dev/null
cat > "$work/aliases.ini" <<INI
[FILES]
DRIVER=STANDARD
PATH=$work

[OUT]
DRIVER=SQLITE
PATH=$work/out.sqlite
INI
export TABULARK_ALIASES=$work/aliases.ini
sqlite3 "$work/out.sqlite" "PRAGMA user_version = 1;"
sqlite3 "$work/peer.sqlite" "PRAGMA user_version = 1;"
"$tbk" sql FILES "select * from big.dbf" > "$work/big.csv"

# One line a job: name, wall seconds, CPU seconds, peak RSS in KiB (the child's own rusage).
timed() {
  local name=$1
  shift
  /usr/bin/python3 - "$name" "$@" >> "$work/results" <<'PY'
import os, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit(f'{sys.argv[1]} failed')
print(sys.argv[1], time.monotonic() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)
PY
}
timed tbk-dbase-to-sqlite "$tbk" move --mode copy FILES big.dbf OUT big
timed tbk-sqlite-to-dbase "$tbk" move --mode copy OUT big FILES copy.dbf
timed sqlite3-csv-import sqlite3 "$work/peer.sqlite" ".import --csv $work/big.csv big"
cat > "$work/peer.py" <<'PY'
import sqlite3, sys, dbfread
table = dbfread.DBF(sys.argv[1], encoding='cp1252')
db = sqlite3.connect(sys.argv[2])
db.execute('CREATE TABLE big (%s)' % ', '.join(table.field_names))
db.executemany('INSERT INTO big VALUES (%s)' % ', '.join('?' * len(table.field_names)),
               (tuple(record.values()) for record in table))
db.commit()
PY
timed python-dbfread-to-sqlite /usr/bin/python3 "$work/peer.py" "$work/big.dbf" "$work/py.sqlite"

/usr/bin/python3 - "$work/results" "$rows" <<'PY'
import sys
rows = int(sys.argv[2])
t = {}
for line in open(sys.argv[1]):
    job, wall, cpu, rss = line.split()
    t[job] = (float(wall), float(cpu), int(rss))
print(f'{rows} rows, 5 fields (N 11, C 24, N 12.2, D, L)')
print(f"{'job':<28}{'wall s':>10}{'CPU s':>10}{'peak RSS KiB':>14}")
for job, (wall, cpu, rss) in t.items():
    print(f'{job:<28}{wall:>10.2f}{cpu:>10.2f}{rss:>14}')
print(f"tbk dBASE to SQLite / sqlite3 CSV import   {t['tbk-dbase-to-sqlite'][1] / t['sqlite3-csv-import'][1]:.2f}x CPU")
print(f"python dbfread to SQLite / tbk             {t['python-dbfread-to-sqlite'][1] / t['tbk-dbase-to-sqlite'][1]:.2f}x CPU")
PY
