#!/bin/sh
# lumebuild against its SQLite yardstick (bench/sqlite_build.cpp), side by side on the same
# lumegen source: wall time and peak memory (/usr/bin/time -v) of each.
#
#   bench/build_against_sqlite.sh [BUILD-DIR] [ITEMS]     (defaults: build, 200000)
set -eu
build=${1:-build}
items=${2:-200000}
work=$(mktemp -d "${TMPDIR:-/tmp}/lume-build-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/lumegen" --items "$items" "$work/source.txt" > /dev/null
measure() {
    name=$1
    shift
    /usr/bin/time -v "$@" > /dev/null 2> "$work/time.txt"
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    printf '%-28s %10s s  %8d KB peak\n' "$name" "$wall" "$rss"
}
# Each twice, in turn, the source in the page cache for all.
cat "$work/source.txt" > /dev/null
for run in 1 2; do
    rm -rf "$work/library"
    measure "lumebuild (run $run)" "$build/bin/lumebuild" --date 2026-01-01 "$work/library" "$work/source.txt"
    measure "SQLite (run $run)" "$build/bench/lume_sqlite_build" "$work/items.db" "$work/source.txt"
    measure "SQLite + text FTS5 (run $run)" "$build/bench/lume_sqlite_build" --words "$work/items.db" "$work/source.txt"
done
