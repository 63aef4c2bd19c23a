#!/usr/bin/env bash
# Batch moves and scripted output of ROWS rows (default 1,000,000; the dBASE benchmark's table of
# five fields) beside the single-purpose tools that do the same job, each pair timed alternately
# REPS times (default 3) in one run, medians and ratios printed as a table. After every run the
# result is checked (counts and sums, or the bytes against the peer's): a fast wrong result fails.
# The timed part holds /tmp/tabulark-heavy.lock, so that no other heavy job runs meanwhile.
# Usage: bench/batch_move/run.sh [ROWS] [REPS]   (builds Release into build-bench-move, or BUILD_DIR)
set -euo pipefail
rows=${1:-1000000}
reps=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench-move}
# NO_BUILD=1 with BUILD_DIR runs the programs of a build made otherwise (a trial of the script).
[ -n "${NO_BUILD:-}" ] || flock /tmp/tabulark-heavy.lock bash -c "
  cmake -S '$root' -B '$build' -G Ninja -DTABULARK_BUILD_GUI=OFF -DTABULARK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build '$build' -j 2 --target bench_dbase tbk plain_dbf_writer > /dev/null"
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

[KEYED]
DRIVER=SQLITE
PATH=$work/keyed.sqlite
INI
export TABULARK_ALIASES=$work/aliases.ini
# The inputs that are not timed: the rows as CSV, an SQLite table of them, a .dbf copy of that
# table as the plain writer's template, and a keyed table of the same ids for the updates.
sqlite3 "$work/out.sqlite" "PRAGMA user_version = 1;"
"$tbk" sql FILES "select * from big.dbf" > "$work/big.csv"
"$tbk" move --mode copy FILES big.dbf OUT big > /dev/null
"$tbk" move --mode copy OUT big FILES template.dbf > /dev/null
sqlite3 "$work/keyed.base" "ATTACH '$work/out.sqlite' AS o;
  CREATE TABLE keyed(ID INTEGER PRIMARY KEY, NAME VARCHAR(24), AMOUNT DECIMAL(12,2), BORN DATE, ACTIVE BOOLEAN);
  INSERT INTO keyed SELECT ID, 'old', 0, '2000-01-01', 0 FROM o.big;"

cat > "$work/setup.sh" <<SH
# Puts each job's destination back as it was before the job (not timed).
case \$1 in
  dbf-to-sqlite) rm -f $work/out.sqlite.new && sqlite3 $work/out.sqlite.new "PRAGMA user_version = 1;" ;;
  import-csv) rm -f $work/peer.sqlite ;;
  update|update-from) cp $work/keyed.base $work/keyed.sqlite; cp $work/keyed.base $work/peer-keyed.sqlite ;;
  *) ;;
esac
SH
cat > "$work/check.sh" <<SH
# Checks a job's result; prints nothing when it is right, else what is wrong.
sums() { sqlite3 "\$1" "SELECT count(*), sum(ID), printf('%.2f', sum(AMOUNT)) FROM \$2"; }
want=\$(sums $work/out.sqlite big)
case \$1 in
  dbf-to-sqlite) [ "\$(sums $work/out.sqlite.new big)" = "\$want" ] || echo "dbf-to-sqlite: \$(sums $work/out.sqlite.new big) != \$want" ;;
  import-csv) [ "\$(sums $work/peer.sqlite big)" = "\$want" ] || echo "import-csv: \$(sums $work/peer.sqlite big) != \$want" ;;
  sqlite-to-dbf) cmp -s $work/copy.dbf $work/template.dbf || echo "sqlite-to-dbf: copy.dbf differs from the first copy" ;;
  plain-writer) cmp -s $work/plain.dbf $work/template.dbf || echo "plain-writer: plain.dbf differs from our copy" ;;
  update) [ "\$(sums $work/keyed.sqlite keyed)" = "\$want" ] || echo "update: \$(sums $work/keyed.sqlite keyed) != \$want" ;;
  update-from) [ "\$(sums $work/peer-keyed.sqlite keyed)" = "\$want" ] || echo "update-from: \$(sums $work/peer-keyed.sqlite keyed) != \$want" ;;
  sql-csv|sqlite3-csv)
    got=\$(awk -F, -v skip=\$([ \$1 = sql-csv ] && echo 1 || echo 0) 'NR > skip { n++; s += \$1 } END { printf "%d %.0f", n, s }' $work/\$1.out)
    [ "\$got" = "\$(echo "\$want" | awk -F'|' '{ printf "%d %.0f", \$1, \$2 }')" ] || echo "\$1: \$got rows and id sum" ;;
  scan) ;;
esac
SH

flock /tmp/tabulark-heavy.lock /usr/bin/python3 - "$work" "$rows" "$reps" "$tbk" "$build" <<'PY'
import os, statistics, subprocess, sys, time
work, rows, reps, tbk, build = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
bench = build + '/bench/formats_dbase/bench_dbase'
plain = build + '/bench/batch_move/plain_dbf_writer'
w = lambda name: os.path.join(work, name)
# name: (command, stdout file or None)
jobs = {
    'dbf-to-sqlite': ([tbk, 'move', '--mode', 'copy', 'FILES', 'big.dbf', 'NEW', 'big'], None),
    'import-csv': (['sqlite3', w('peer.sqlite'), '.import --csv ' + w('big.csv') + ' big'], None),
    'sqlite-to-dbf': ([tbk, 'move', '--mode', 'copy', 'OUT', 'big', 'FILES', 'copy.dbf'], None),
    'plain-writer': ([plain, w('out.sqlite'), 'big', w('template.dbf'), w('plain.dbf')], None),
    'update': ([tbk, 'move', '--mode', 'update', 'FILES', 'big.dbf', 'KEYED', 'keyed'], None),
    'update-from': (['sqlite3', w('peer-keyed.sqlite'), '.import --csv ' + w('big.csv') + ' src',
                     'UPDATE keyed SET NAME = src.NAME, AMOUNT = src.AMOUNT, BORN = src.BORN, ACTIVE = src.ACTIVE '
                     'FROM src WHERE keyed.ID = src.ID'], None),
    'sql-csv': ([tbk, 'sql', 'FILES', 'select * from big.dbf'], w('sql-csv.out')),
    'sqlite3-csv': (['sqlite3', '-csv', w('out.sqlite'), 'select * from big'], w('sqlite3-csv.out')),
    'scan': ([bench, 'scan', w('big.dbf')], None),
}
with open(w('aliases.ini'), 'a') as f:
    f.write('\n[NEW]\nDRIVER=SQLITE\nPATH=' + w('out.sqlite.new') + '\n')
pairs = [('.dbf -> SQLite, copy', 'dbf-to-sqlite', ['import-csv'], 'sqlite3 .import --csv'),
         ('SQLite -> .dbf, copy', 'sqlite-to-dbf', ['plain-writer'], 'a plain C++ writer of the same bytes'),
         (f'update {rows} rows of SQLite by key', 'update', ['update-from'], 'sqlite3 .import + UPDATE ... FROM'),
         ('tbk sql "select * from t.dbf" to a file', 'sql-csv', ['sqlite3-csv', 'scan'], 'sqlite3 -csv of the same rows; a bare scan')]
times = {name: [] for name in jobs}
def run(name):
    subprocess.run(['bash', w('setup.sh'), name], check=True)
    command, out = jobs[name]
    start = time.monotonic()
    stdout = open(out, 'wb') if out else subprocess.DEVNULL
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, cwd=work)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if out: stdout.close()
    if status != 0:
        sys.exit(f'{name} failed ({os.waitstatus_to_exitcode(status)})')
    wrong = subprocess.run(['bash', w('check.sh'), name], capture_output=True, text=True).stdout.strip()
    if wrong: sys.exit('wrong result: ' + wrong)
    times[name].append((wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss))
for rep in range(reps):
    for _, ours, peers, _ in pairs:
        # Alternately: ours first in even rounds, the peers first in odd ones.
        for name in ([ours] + peers if rep % 2 == 0 else peers + [ours]):
            run(name)
med = lambda name, i: statistics.median(t[i] for t in times[name])
print(f'{rows} rows, 5 fields (N 11, C 24, N 12.2, D, L); medians of {reps} alternating runs, wall seconds')
print('| Job | Ours | Peer | Ours / peer | Our CPU s | Our peak RSS MiB |')
print('|---|---|---|---|---|---|')
for title, ours, peers, peerName in pairs:
    peerText = '; '.join(f'{med(p, 0):.2f} s' for p in peers)
    ratios = '; '.join(f'{med(ours, 0) / med(p, 0):.2f}x' for p in peers)
    print(f'| {title} | {med(ours, 0):.2f} s | {peerName} {peerText} | {ratios} | {med(ours, 1):.2f} | {med(ours, 2) / 1024:.1f} |')
PY
