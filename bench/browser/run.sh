#!/usr/bin/env bash
# Opens a table of 1,000 rows and one of ROWS rows (default 1,000,000) in the window, on SQLite
# and on dBASE, each in a process of its own, and prints the time to the first screen of rows
# with the count on the tab, the time to the last record, and the peak memory.
# Usage: bench/browser/run.sh [ROWS]   (builds into build-bench-browser, or runs $BENCH when set)
set -euo pipefail
rows=${1:-1000000}
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${BENCH:-}" ]; then
  build=${BUILD_DIR:-$root/build-bench-browser}
  cmake -S "$root" -B "$build" -G Ninja -DTABULARK_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" -j 1 --target bench_browser > /dev/null
  BENCH=$build/bench/browser/bench_browser
fi
bench=$BENCH
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" make "$work/small" 1000
"$bench" make "$work/big" "$rows"
# Each case three times; the best wall time counts (the machine is shared).
printf '%-8s %10s %10s %10s %10s %12s %12s %11s\n' engine rows 'open s' 'count s' 'last s' 'model rows' 'peak KiB' 'open ratio'
for engine in sqlite dbase; do
  if [ $engine = sqlite ]; then alias=BSHOP; table=t; else alias=BFILES; table=t.dbf; fi
  small_open=
  for size in small big; do
    best_open=9; best_last=9; best_count=9
    for run in 1 2 3; do
      read -r open last shown count rss cpu count_s < <("$bench" open "$work/$size" $alias $table 2>/dev/null)
      best_open=$(python3 -c "print(min($best_open, $open))"); best_last=$(python3 -c "print(min($best_last, $last))")
      best_count=$(python3 -c "print(min($best_count, $count_s))")
    done
    [ $size = small ] && small_open=$best_open
    ratio=$(python3 -c "print('%.1fx' % ($best_open / $small_open))")
    printf '%-8s %10s %10.4f %10.4f %10.4f %12s %12s %11s\n' $engine "$count" "$best_open" "$best_count" "$best_last" "$shown" "$rss" "$ratio"
  done
done
