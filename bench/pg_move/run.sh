#!/usr/bin/env bash
# Batch moves between a dBASE III table and PostgreSQL through `tbk move`, each beside the
# single-purpose tool for the same job, on a throwaway PostgreSQL cluster of its own (server
# defaults, fsync on; 127.0.0.1, socket in the work directory):
#   copy           tbk move --mode copy big.dbf -> PG      pgdbf big.dbf | psql
#   append         tbk move --mode append                  psql \copy of the same rows as CSV
#   update         tbk move --mode update (1M rows by key) psql: \copy into a temp table, UPDATE ... FROM
#   appendupdate   tbk move --mode appendupdate (half new) psql: the same, then INSERT ... WHERE NOT EXISTS
#   to dbf         tbk move --mode copy PG -> .dbf         ogr2ogr; and the same .dbf bytes by one write
#   open, filter   a query opened as the window opens a table (its first 50 rows and the count
#                  query), on a table of OPEN_ROWS rows (default 5,000,000) with a primary key,
#                  directly and through psqlODBC: psql running the same count and the first 50 rows
# Each pair runs RUNS times, ours and the peer's in turn; the medians are compared. After every
# run the destination's count and sums are checked against what they must be: a wrong result
# stops the script. Run it alone on the machine:
#   flock /tmp/tabulark-heavy.lock bench/pg_move/run.sh [ROWS] [RUNS]
# It builds into build-bench-pg, or into BUILD_DIR when that is set (a RelWithDebInfo build).
set -euo pipefail
rows=${1:-1000000}
runs=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench-pg}

# The peers come from Debian's packages.
missing=()
command -v pgdbf >/dev/null || missing+=(pgdbf)
command -v ogr2ogr >/dev/null || missing+=(gdal-bin)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTABULARK_BUILD_GUI=OFF -DTABULARK_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target tbk pg_move_table pg_move_open > /dev/null
tbk=$build/tools/tbk/tbk
maker=$build/bench/pg_move/pg_move_table
opener=$build/bench/pg_move/pg_move_open
open_rows=${OPEN_ROWS:-5000000}
# JOBS (default all) names the groups to run: copy append update appendupdate todbf open.
jobs=" ${JOBS:-copy append update appendupdate todbf open} "
wanted() { [[ "$jobs" == *" $1 "* ]]; }
work=$(mktemp -d /tmp/tabulark-pgmove.XXXXXX)
chmod 755 "$work"

# ---- the cluster ----
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
mkdir "$work/pg"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$work/pg"; fi
stop_cluster() {
  as_server "$bindir/pg_ctl" -D "$work/pg/data" -m immediate -w stop > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop_cluster EXIT
as_server "$bindir/initdb" -D "$work/pg/data" -U bench --auth=trust --encoding=UTF8 --locale=C.UTF-8 > /dev/null
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_server "$bindir/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$work/pg" start > /dev/null
export PGHOST=127.0.0.1 PGPORT=$port PGUSER=bench PGDATABASE=postgres PGOPTIONS="-c client_min_messages=warning"
q() { psql -X -q -t -A -v ON_ERROR_STOP=1 "$@"; }

# ---- the data ----
"$maker" "$work/big.dbf" "$rows"
"$maker" "$work/upd.dbf" "$rows" --changed
half=$((rows / 2))
"$maker" "$work/au.dbf" "$rows" --changed --from $((half + 1))
cat > "$work/aliases.ini" <<INI
[FILES]
DRIVER=STANDARD
PATH=$work

[PG]
DRIVER=POSTGRESQL
HOST=127.0.0.1
PORT=$port
DATABASE=postgres
USER=bench

[ODBCPG]
DRIVER=PostgreSQL ANSI
ODBC DSN=bench_pg
USER=bench
CONNECTION STRING=Database=postgres
INI
export TABULARK_ALIASES=$work/aliases.ini
psqlodbc=$(ls /usr/lib/*/odbc/psqlodbca.so | head -n 1)
printf '[PostgreSQL ANSI]\nDriver=%s\n' "$psqlodbc" > "$work/odbcinst.ini"
printf '[bench_pg]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=%s\n' "$port" > "$work/odbc.ini"
export ODBCSYSINI=$work ODBCINI=$work/odbc.ini
for t in big upd au; do "$tbk" sql FILES "select * from $t.dbf" > "$work/$t.csv"; done
columns="id bigint, name varchar(30), city varchar(20), amount numeric(12,2), born date, active boolean, note varchar(60)"
sets="name = s.name, city = s.city, amount = s.amount, born = s.born, active = s.active, note = s.note"
q -c "CREATE TABLE t_app ($columns); CREATE TABLE t_app_peer ($columns);
      CREATE TABLE t_upd ($columns, PRIMARY KEY (id)); CREATE TABLE t_upd_peer ($columns, PRIMARY KEY (id));
      CREATE TABLE t_au ($columns, PRIMARY KEY (id)); CREATE TABLE t_au_peer ($columns, PRIMARY KEY (id));"
for t in t_upd t_upd_peer t_au t_au_peer t_app; do q -c "\\copy $t FROM '$work/big.csv' CSV HEADER"; done
wanted open && q -c "CREATE TABLE big5 AS SELECT n::bigint AS id, 'Customer ' || n AS name, (n::bigint * 7919 % 100000) / 100.0 AS amount,
      DATE '2000-01-01' + n % 9000 AS born FROM generate_series(1, $open_rows) n; ALTER TABLE big5 ADD PRIMARY KEY (id)"
q -c "VACUUM ANALYZE" -c CHECKPOINT

# The sums a table of the move's rows must have: count, sum of ID, sum of AMOUNT, names renamed.
expect() {  # FILE
  /usr/bin/python3 - "$1" <<'PY'
import csv, sys
from decimal import Decimal
n = ids = renamed = 0
amount = Decimal(0)
for r in csv.DictReader(open(sys.argv[1])):
    n += 1; ids += int(r['ID']); amount += Decimal(r['AMOUNT']); renamed += r['NAME'].startswith('Renamed')
print(f'{n}|{ids}|{amount}|{renamed}')
PY
}
# A copy keeps the dBASE table's field names, in capitals.
sums() {  # TABLE
  local id=id amount=amount name=name
  if [ "$1" = t_copy ]; then id='"ID"' amount='"AMOUNT"' name='"NAME"'; fi
  q -c "SELECT count(*), sum($id), sum($amount), count(*) FILTER (WHERE $name LIKE 'Renamed%') FROM $1"
}
check() {  # WHAT TABLE WANT
  local got
  got=$(sums "$2")
  if [ "$got" != "$3" ]; then
    echo "WRONG RESULT of $1: $2 holds $got, must hold $3" >&2
    exit 1
  fi
}
# The sums of t_upd after the update, of t_au after the append-and-update: from the rows they hold.
want_big=$(expect "$work/big.csv")
# The big table's IDs are 1..ROWS in order: its amounts (in cents) and renamed flags are kept in
# arrays by ID, so that 10M rows fit in memory.
/usr/bin/python3 - "$work/big.csv" "$work/upd.csv" "$work/au.csv" > "$work/want" <<'PY'
import array, csv, sys
from decimal import Decimal
def rows(path):
    for r in csv.DictReader(open(path)):
        yield int(r['ID']), int(Decimal(r['AMOUNT']).scaleb(2)), r['NAME'].startswith('Renamed')
amounts, renamed = array.array('q'), bytearray()
for i, (id, amount, new_name) in enumerate(rows(sys.argv[1]), 1):
    if id != i:
        sys.exit(f'big.csv: ID {id} where {i} was expected')
    amounts.append(amount)
    renamed.append(new_name)
n = len(amounts)
for path in sys.argv[2:4]:
    count, ids, total, names = n, n * (n + 1) // 2, sum(amounts), sum(renamed)
    for id, amount, new_name in rows(path):
        if 1 <= id <= n:
            total += amount - amounts[id - 1]
            names += new_name - renamed[id - 1]
        else:
            count, ids, total, names = count + 1, ids + id, total + amount, names + new_name
    print(f'{count}|{ids}|{Decimal(total).scaleb(-2)}|{names}')
PY
want_upd=$(sed -n 1p "$work/want")
want_au=$(sed -n 2p "$work/want")

# One line a run: job, wall seconds, CPU seconds of the job's processes, their peak RSS in KiB.
timed() {  # JOB COMMAND...
  local job=$1
  shift
  /usr/bin/python3 - "$job" "$@" >> "$work/results" <<'PY'
import os, resource, subprocess, sys, time
start = time.monotonic()
child = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
child.wait()
wall = time.monotonic() - start
if child.returncode != 0:
    sys.exit(f'{sys.argv[1]} failed')
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(sys.argv[1], wall, u.ru_utime + u.ru_stime, u.ru_maxrss)
PY
}
pgdbf_psql="pgdbf $work/big.dbf | psql -X -q -v ON_ERROR_STOP=1 > /dev/null"
copy_peer="\\copy t_app_peer FROM '$work/big.csv' CSV HEADER"
cat > "$work/update.sql" <<SQL
CREATE TEMP TABLE s (LIKE t_upd_peer);
\\copy s FROM '$work/upd.csv' CSV HEADER
UPDATE t_upd_peer d SET $sets FROM s WHERE d.id = s.id;
SQL
cat > "$work/appendupdate.sql" <<SQL
BEGIN;
CREATE TEMP TABLE s (LIKE t_au_peer);
\\copy s FROM '$work/au.csv' CSV HEADER
UPDATE t_au_peer d SET $sets FROM s WHERE d.id = s.id;
INSERT INTO t_au_peer SELECT * FROM s WHERE NOT EXISTS (SELECT 1 FROM t_au_peer d WHERE d.id = s.id);
COMMIT;
SQL

for run in $(seq "$runs"); do
  if wanted copy; then
  timed copy:ours "$tbk" move --mode copy FILES big.dbf PG t_copy
  check copy t_copy "$want_big"
  timed copy:pgdbf-psql bash -c "$pgdbf_psql"
  check copy big "$want_big"
  fi

  # The move to dBASE reads t_app, which the append fills.
  if wanted append || wanted todbf; then
  q -c "TRUNCATE t_app_peer" -c CHECKPOINT
  timed append:psql-copy-csv psql -X -q -v ON_ERROR_STOP=1 -c "$copy_peer"
  check append t_app_peer "$want_big"
  q -c "TRUNCATE t_app" -c CHECKPOINT
  timed append:ours "$tbk" move --mode append FILES big.dbf PG t_app
  check append t_app "$want_big"
  fi

  if wanted update; then
  q -c "VACUUM t_upd" -c CHECKPOINT
  timed update:ours "$tbk" move --mode update FILES upd.dbf PG t_upd
  check update t_upd "$want_upd"
  q -c "VACUUM t_upd_peer" -c CHECKPOINT
  timed update:psql-update-from psql -X -q -v ON_ERROR_STOP=1 -f "$work/update.sql"
  check update t_upd_peer "$want_upd"
  fi

  if wanted appendupdate; then
  q -c "DELETE FROM t_au_peer WHERE id > $rows" -c "VACUUM t_au_peer" -c CHECKPOINT
  timed appendupdate:psql-update-insert psql -X -q -v ON_ERROR_STOP=1 -f "$work/appendupdate.sql"
  check appendupdate t_au_peer "$want_au"
  q -c "DELETE FROM t_au WHERE id > $rows" -c "VACUUM t_au" -c CHECKPOINT
  timed appendupdate:ours "$tbk" move --mode appendupdate FILES au.dbf PG t_au
  check appendupdate t_au "$want_au"
  fi

  if wanted todbf; then
  rm -f "$work/out.dbf" "$work/ogr.dbf" "$work/plain.dbf"
  timed todbf:ours "$tbk" move --mode copy PG t_app FILES out.dbf
  timed todbf:ogr2ogr ogr2ogr -f "ESRI Shapefile" "$work/ogr.dbf" "PG:host=127.0.0.1 port=$port user=bench dbname=postgres" t_app
  timed todbf:plain-writer "$maker" --write "$work/out.dbf" "$work/plain.dbf"
  got=$(/usr/bin/python3 -c "
import dbfread, sys
from decimal import Decimal
n = ids = 0; amount = Decimal(0)
for r in dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict'):
    r = {k.upper(): v for k, v in r.items()}
    n += 1; ids += int(r['ID']); amount += Decimal(str(r['AMOUNT']))
print(f'{n}|{ids}|{amount:.2f}|0')" "$work/out.dbf")
  if [ "$got" != "$want_big" ]; then echo "WRONG RESULT of todbf: $got, must be $want_big" >&2; exit 1; fi
  fi
done

# The opens: ours must find the first row and the count that psql finds.
filter="amount > 990"
if wanted open; then
  want_all=$(q -c "SELECT count(*) FROM big5")
  want_filter=$(q -c "SELECT count(*) FROM big5 WHERE $filter")
fi
wanted open && for run in $(seq "$runs"); do
  timed open:ours "$opener" PG "select * from big5" "select count(*) from big5"
  timed open:odbc "$opener" ODBCPG "select * from big5" "select count(*) from big5"
  timed open:psql psql -X -q -c "select count(*) from big5" -c "select * from big5 limit 50"
  timed filter:ours "$opener" PG "select * from big5 where $filter" "select count(*) from big5 where $filter"
  timed filter:odbc "$opener" ODBCPG "select * from big5 where $filter" "select count(*) from big5 where $filter"
  timed filter:psql psql -X -q -c "select count(*) from big5 where $filter" -c "select * from big5 where $filter limit 50"
done
wanted open && for db in PG ODBCPG; do
  for where in "" "where $filter"; do
    set -- $("$opener" "$db" "select * from big5 $where" "select count(*) from big5 $where")
    want=$want_all
    if [ -n "$where" ]; then want=$want_filter; fi
    if [ "$3" != "$want" ] || [ "$4" != 50 ]; then echo "WRONG RESULT of opening $db $where: $*" >&2; exit 1; fi
  done
done

/usr/bin/python3 - "$work/results" "$rows" "$runs" <<'PY'
import statistics, sys
rows, runs = sys.argv[2], sys.argv[3]
t = {}
for line in open(sys.argv[1]):
    job, wall, cpu, rss = line.split()
    t.setdefault(job, []).append((float(wall), float(cpu), int(rss)))
print(f'{rows} rows, 7 fields (N 10, C 30, C 20, N 12.2, D, L, C 60; 142-byte records); medians of {runs} runs')
print(f"{'job':<36}{'wall s':>9}{'CPU s':>9}{'peak RSS KiB':>14}")
med = {}
for job, runs_ in t.items():
    wall = statistics.median(r[0] for r in runs_)
    cpu = statistics.median(r[1] for r in runs_)
    rss = max(r[2] for r in runs_)
    med[job] = wall
    print(f'{job:<36}{wall:>9.2f}{cpu:>9.2f}{rss:>14}')
print()
def ratio(name, ours, peer):
    if ours not in med or peer not in med: return
    print(f'{name:<52} ours/peer {med[ours] / med[peer]:.2f}')
ratio('.dbf -> PostgreSQL copy vs pgdbf | psql', 'copy:ours', 'copy:pgdbf-psql')
ratio('.dbf -> PostgreSQL append vs pgdbf | psql', 'append:ours', 'copy:pgdbf-psql')
ratio('.dbf -> PostgreSQL append vs psql \\copy of CSV', 'append:ours', 'append:psql-copy-csv')
ratio('update by key vs psql UPDATE ... FROM', 'update:ours', 'update:psql-update-from')
ratio('append-and-update vs psql UPDATE + INSERT', 'appendupdate:ours', 'appendupdate:psql-update-insert')
ratio('PostgreSQL -> .dbf vs ogr2ogr', 'todbf:ours', 'todbf:ogr2ogr')
ratio('PostgreSQL -> .dbf vs the plain writer', 'todbf:ours', 'todbf:plain-writer')
ratio('open a big table vs psql count and 50 rows', 'open:ours', 'open:psql')
ratio('open through psqlODBC vs psql', 'open:odbc', 'open:psql')
ratio('filter a big table vs psql', 'filter:ours', 'filter:psql')
ratio('filter through psqlODBC vs psql', 'filter:odbc', 'filter:psql')
PY
