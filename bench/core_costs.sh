#!/usr/bin/env bash
# The cost table of docs/benchmarks.md ("Costs against their yardsticks"): the programs of a
# build driven on generated libraries of 2,000, 20,000 and 200,000 items, each figure measured
# next to its yardstick in the same run, printed as one Markdown table (and its raw counts).
#
#   bench/core_costs.sh [BUILD-DIR]          (make bench-costs; BUILD-DIR defaults to build)
#
# Settings from the environment:
#   COSTS_SIZES   the library sizes, default "2000 20000 200000"
#   COSTS_REPS    repetitions of each timed step, the median kept; default 3
#   COSTS_CACHE   where the generated sources are kept between runs, default /tmp/lume-costs-cache
#                 (made again when lumegen changed); the libraries are built afresh every run,
#                 since the build is one of the figures
#   COSTS_WORK    the scratch folder of the run, default /tmp/lume-costs-work (emptied first)
#   COSTS_OUT     the file the table is written to as well, default $COSTS_WORK/costs.md
#
# Needs strace and GNU time (/usr/bin/time): `bash scripts/deps.sh bench` installs them.
set -euo pipefail
export LC_ALL=C

BUILD=$(cd "${1:-build}" && pwd)
BIN=$BUILD/bin
BENCH=$BUILD/bench
SIZES=${COSTS_SIZES:-2000 20000 200000}
REPS=${COSTS_REPS:-3}
CACHE=${COSTS_CACHE:-/tmp/lume-costs-cache}
WORK=${COSTS_WORK:-/tmp/lume-costs-work}
OUT=${COSTS_OUT:-$WORK/costs.md}
SUBJECT=HOPE      # the subject listed; HOPEQ, which no key begins with, is the same lookup finding nothing
WORD=GOLDEN       # the word searched alone (answered from the word index)
GROUP=GEN

for tool in "$BIN/lumegen" "$BIN/lumebuild" "$BIN/lumen" "$BENCH/lume_sqlite_build" "$BENCH/lume_durable_copy"; do
    [ -x "$tool" ] || { echo "core_costs: $tool is missing: build first (make build)" >&2; exit 2; }
done
for tool in strace /usr/bin/time sha256sum; do
    command -v "$tool" >/dev/null || { echo "core_costs: $tool is missing: bash scripts/deps.sh bench" >&2; exit 2; }
done

say() { echo "core_costs: $*" >&2; }

RUN_START=$(date +%s)
RUN_DATE=$(date -u '+%Y-%m-%d %H:%M UTC')
RUN_LOAD=$(cut -d' ' -f1 /proc/loadavg)
RUN_COMMIT=$(git -C "$(dirname "$0")" describe --always --dirty 2>/dev/null || echo unknown)
rm -rf "$WORK"
mkdir -p "$WORK" "$CACHE"
declare -A R   # the results, R[name,size]

# --- helpers ---------------------------------------------------------------------------

# Runs a command with its output into $WORK/out (or $TIMED_OUT) and its errors into
# $WORK/err; sets MS to its wall time in milliseconds and RC to its status.
timed() {
    local t0 t1
    t0=$EPOCHREALTIME
    set +e
    "$@" >"${TIMED_OUT:-$WORK/out}" 2>"$WORK/err"
    RC=$?
    set -e
    t1=$EPOCHREALTIME
    MS=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }')
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The system calls of a command (all of them, or those of -e trace=...) as strace -c counts
# them over the command and its children; the command's output goes to $WORK/out.
calls() {
    local trace=$1
    shift
    set +e
    strace -f -c $trace -o "$WORK/strace" "$@" >"$WORK/out" 2>"$WORK/err"
    RC=$?
    set -e
    awk '$NF == "total" { n = $4 } END { print n + 0 }' "$WORK/strace"
}

# The library folder put back as it was built: same path, same files, same times, so that
# every stamp kept in it still holds.
restore() {
    rm -rf "$1/library"
    cp -a "$1/pristine" "$1/library"
    # On the disk before the step: a change's first flush of a file would write out the copy's
    # pages too, which is no cost of the step.
    sync
}

# The generated source of n items (seed s) in the cache, made again when lumegen changed.
source_of() {
    local n=$1 seed=$2 f="$CACHE/gen-$1-$2.txt"
    local stamp
    stamp=$(sha256sum "$BIN/lumegen" | cut -d' ' -f1)
    if [ ! -s "$f" ] || [ "$(cat "$f.lumegen" 2>/dev/null)" != "$stamp" ]; then
        rm -f "$f.lumegen"
        "$BIN/lumegen" --items "$n" --seed "$seed" "$f.part" >/dev/null
        mv "$f.part" "$f"
        echo "$stamp" >"$f.lumegen"
    fi
    echo "$f"
}

# The files of the group proper, which check and repair read (the derived word index is not
# one of them).
group_files() { (cd "$1" && ls | grep -E "^$GROUP(REFR\.DDF|CDKY\.DDF|VDEO\.DDF|TEXT\.[0-9]{3}|KEXT\.[0-9]{3}|KEYS\.([0-9]{3}|TMP))$" | sed "s|^|$1/|"); }

IMPORT1=$(source_of 1 7)
IMPORT1000=$(source_of 1000 8)

for n in $SIZES; do
    D=$WORK/$n
    L=$D/library
    mkdir -p "$D"
    export LUMENBROOK_HOME=$L
    say "$n items: source"
    SRC=$(source_of "$n" 1)

    # --- lumebuild against the SQLite build of the same rows and indexes -----------------
    say "$n items: lumebuild, SQLite builds"
    timed /usr/bin/time -f '%M' -o "$D/rss" "$BIN/lumebuild" --date 2026-01-01 "$L" "$SRC"
    [ "$RC" -eq 0 ] || { cat "$WORK/out" "$WORK/err" >&2; exit 1; }
    R[build_ms,$n]=$MS
    R[build_kb,$n]=$(tail -1 "$D/rss")
    # The plain build (items, subject keys, references and their indexes) is the database the
    # subject listing below reads; it stands beside the yardstick as a reference.
    timed /usr/bin/time -f '%M' -o "$D/rss" "$BENCH/lume_sqlite_build" build "$SRC" "$D/sqlite.db"
    [ "$RC" -eq 0 ] || { cat "$WORK/out" "$WORK/err" >&2; exit 1; }
    R[sqlb_ms,$n]=$MS
    R[sqlb_kb,$n]=$(tail -1 "$D/rss")
    # The yardstick: the same with a full-text table of the text as well, the counterpart of
    # the word index lumebuild makes, so that both make the same indexes.
    timed /usr/bin/time -f '%M' -o "$D/rss" "$BENCH/lume_sqlite_build" build --words "$SRC" "$D/sqlite-words.db"
    [ "$RC" -eq 0 ] || { cat "$WORK/out" "$WORK/err" >&2; exit 1; }
    R[sqlw_ms,$n]=$MS
    R[sqlw_kb,$n]=$(tail -1 "$D/rss")
    rm -f "$D/sqlite-words.db"
    # The first program started in a library home fills it with the sample groups: done
    # here, so that no figure below holds it and the copy kept as built holds them too.
    "$BIN/lumen" groups >/dev/null || true
    cp -a "$L" "$D/pristine"
    # A folder changed within the last couple of seconds is looked at afresh by the programs;
    # the figures are those of a library whose folder has settled.
    sleep 2

    # --- reads per hit of the subject listing, and SQLite's --------------------------------
    say "$n items: reads per hit"
    lumen=("$BIN/lumen" search --group "$GROUP" --subject)
    "${lumen[@]}" "$SUBJECT" >/dev/null || true  # the page cache as for every later step
    reads=$(calls "-e trace=read,pread64,readv,preadv,preadv2" "${lumen[@]}" "$SUBJECT")
    R[hits,$n]=$(wc -l <"$WORK/out")
    base=$(calls "-e trace=read,pread64,readv,preadv,preadv2" "${lumen[@]}" "${SUBJECT}Q")
    R[reads,$n]=$reads
    R[reads0,$n]=$base
    sq=("$BENCH/lume_sqlite_build" list "$D/sqlite.db")
    "${sq[@]}" "$SUBJECT" >/dev/null || true
    R[sqreads,$n]=$(calls "-e trace=read,pread64,readv,preadv,preadv2" "${sq[@]}" "$SUBJECT")
    R[sqhits,$n]=$(wc -l <"$WORK/out")
    R[sqreads0,$n]=$(calls "-e trace=read,pread64,readv,preadv,preadv2" "${sq[@]}" "${SUBJECT}Q")

    # --- a copied library's first word search against the same search in place ------------
    say "$n items: word search in place and in a copy"
    "$BIN/lumen" search --group "$GROUP" --word "$WORD" >/dev/null || true  # the index made current
    t=()
    for _ in $(seq "$REPS"); do
        timed "$BIN/lumen" search --group "$GROUP" --word "$WORD"
        t+=("$MS")
    done
    R[word_ms,$n]=$(echo "${t[@]}" | median)
    R[word_hits,$n]=$(wc -l <"$WORK/out")
    t=()
    for _ in $(seq "$REPS"); do
        rm -rf "$D/copied"
        mkdir -p "$D/copied"
        cp -a "$L" "$D/copied/library"
        timed env LUMENBROOK_HOME="$D/copied/library" "$BIN/lumen" search --group "$GROUP" --word "$WORD"
        t+=("$MS")
    done
    R[copy_ms,$n]=$(echo "${t[@]}" | median)
    R[copy_hits,$n]=$(wc -l <"$WORK/out")
    rm -rf "$D/copied"

    # --- check and repair against one read of every group file ----------------------------
    say "$n items: check, repair, read of every group file"
    mapfile -t files < <(group_files "$L")
    R[group_mb,$n]=$(cat "${files[@]}" | wc -c | awk '{ printf "%.1f", $1 / 1e6 }')
    t=()
    for _ in $(seq "$REPS"); do
        TIMED_OUT=/dev/null timed cat "${files[@]}"
        t+=("$MS")
    done
    R[cat_ms,$n]=$(echo "${t[@]}" | median)
    t=()
    for _ in $(seq "$REPS"); do
        timed "$BIN/lumen" check --group "$GROUP"
        t+=("$MS")
    done
    R[check_ms,$n]=$(echo "${t[@]}" | median)
    R[check_rc,$n]=$RC
    t=()
    for _ in $(seq "$REPS"); do
        restore "$D"
        timed "$BIN/lumen" repair --group "$GROUP"
        t+=("$MS")
    done
    R[repair_ms,$n]=$(echo "${t[@]}" | median)
    R[repair_rc,$n]=$RC

    # --- imports of 1 and of 1,000 items against a durable copy of what they changed ---------
    for k in 1 1000; do
        say "$n items: import of $k"
        src=$IMPORT1
        [ "$k" = 1000 ] && src=$IMPORT1000
        t=()
        for _ in $(seq "$REPS"); do
            restore "$D"
            timed "$BIN/lumen" import --group "$GROUP" "$src"
            t+=("$MS")
        done
        R[imp${k}_ms,$n]=$(echo "${t[@]}" | median)
        R[imp${k}_rc,$n]=$RC
        restore "$D"
        R[imp${k}_calls,$n]=$(calls "" "$BIN/lumen" import --group "$GROUP" "$src")
        t=()
        for _ in $(seq "$REPS"); do
            line=$("$BENCH/lume_durable_copy" "$D/pristine" "$L" "$D/scratch")
            t+=("$(sed 's/.*ms=//' <<<"$line")")
        done
        R[dur${k}_ms,$n]=$(echo "${t[@]}" | median)
        R[dur${k}_calls,$n]=$(sed 's/.*calls=\([0-9]*\).*/\1/' <<<"$line")
        R[dur${k}_bytes,$n]=$(sed 's/.*bytes=\([0-9]*\).*/\1/' <<<"$line")
        R[dur${k}_files,$n]=$(sed 's/.*files=\([0-9]*\).*/\1/' <<<"$line")
        rm -rf "$D/scratch"
    done
    rm -rf "$L" "$D/pristine" "$D/sqlite.db"
done

# --- the table ------------------------------------------------------------------------------

# A number as the table shows it: three significant figures, thousands with commas.
num() {
    awk -v v="$1" 'function commas(s,   r) { r = ""; while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) } return s r }
        BEGIN { a = v < 0 ? -v : v
                if (a >= 1000) print commas(sprintf("%.0f", v));
                else if (v == int(v)) printf "%d\n", v;
                else if (a >= 100) printf "%.0f\n", v;
                else if (a >= 10) printf "%.1f\n", v;
                else printf "%.2f\n", v }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else if (a / b >= 100) printf "%.0f", a / b; else printf "%.1f", a / b }'; }
ms() { echo "$(num "$1") ms"; }
mb() { num "$(awk -v k="$1" 'BEGIN { print k / 1024 }')"; }  # kilobytes given, megabytes shown
size_label() { num "$1"; }

set -- $SIZES
FIRST=$1
LAST=${!#}
row() { printf '| %s |' "$@"; echo; }

per_hit() { awk -v r="$1" -v b="$2" -v h="$3" 'BEGIN { if (h > 0) printf "%.2f", (r - b) / h; else print "-" }'; }

{
    echo "Run of $RUN_DATE on $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //') ($(nproc) cores, load average $RUN_LOAD at"
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)
    echo "the start), ${type:-RelWithDebInfo} build of commit $RUN_COMMIT, \`bench/core_costs.sh\` with $REPS"
    echo "repetitions of each timed step (medians), $(( $(date +%s) - RUN_START )) s in all."
    echo
    header="| Figure | Goal | Yardstick |"
    rule="|---|---|---|"
    for n in $SIZES; do
        header+=" $(size_label "$n") items |"
        rule+="---|"
    done
    echo "$header"
    echo "$rule"

    line="| Reads per hit, \`lumen search --subject $SUBJECT\` | at most 4, the same at every size | SQLite listing of the same subject |"
    for n in $SIZES; do
        line+=" $(per_hit "${R[reads,$n]}" "${R[reads0,$n]}" "${R[hits,$n]}") vs $(per_hit "${R[sqreads,$n]}" "${R[sqreads0,$n]}" "${R[sqhits,$n]}") |"
    done
    echo "$line"

    line="| \`lumen import\` of 1 item, time | within 1.5x from $(size_label "$FIRST") to $(size_label "$LAST") items: $(ratio "${R[imp1_ms,$LAST]}" "${R[imp1_ms,$FIRST]}")x | durable copy of the bytes it changed |"
    for n in $SIZES; do line+=" $(ms "${R[imp1_ms,$n]}") vs $(ms "${R[dur1_ms,$n]}") ($(ratio "${R[imp1_ms,$n]}" "${R[dur1_ms,$n]}")x) |"; done
    echo "$line"
    line="| \`lumen import\` of 1 item, system calls | within 1.5x from $(size_label "$FIRST") to $(size_label "$LAST") items: $(ratio "${R[imp1_calls,$LAST]}" "${R[imp1_calls,$FIRST]}")x | the durable copy's calls |"
    for n in $SIZES; do line+=" $(num "${R[imp1_calls,$n]}") vs $(num "${R[dur1_calls,$n]}") |"; done
    echo "$line"
    line="| \`lumen import\` of 1,000 items, time | (measured) | durable copy of the bytes it changed |"
    for n in $SIZES; do line+=" $(ms "${R[imp1000_ms,$n]}") vs $(ms "${R[dur1000_ms,$n]}") ($(ratio "${R[imp1000_ms,$n]}" "${R[dur1000_ms,$n]}")x) |"; done
    echo "$line"
    line="| \`lumen import\` of 1,000 items, system calls | (measured) | the durable copy's calls |"
    for n in $SIZES; do line+=" $(num "${R[imp1000_calls,$n]}") vs $(num "${R[dur1000_calls,$n]}") |"; done
    echo "$line"

    line="| A copied library's first \`lumen search --word $WORD\` | within 3x the search in place | the same search in place |"
    for n in $SIZES; do line+=" $(ms "${R[copy_ms,$n]}") vs $(ms "${R[word_ms,$n]}") ($(ratio "${R[copy_ms,$n]}" "${R[word_ms,$n]}")x) |"; done
    echo "$line"

    line="| \`lumen check\` | within 5x at 20,000 items | one read of every group file |"
    for n in $SIZES; do line+=" $(ms "${R[check_ms,$n]}") vs $(ms "${R[cat_ms,$n]}") ($(ratio "${R[check_ms,$n]}" "${R[cat_ms,$n]}")x) |"; done
    echo "$line"
    line="| \`lumen repair\` | within 10x at 20,000 items | one read of every group file |"
    for n in $SIZES; do line+=" $(ms "${R[repair_ms,$n]}") vs $(ms "${R[cat_ms,$n]}") ($(ratio "${R[repair_ms,$n]}" "${R[cat_ms,$n]}")x) |"; done
    echo "$line"

    yard="SQLite build of the same rows and indexes, its full-text table of the text included (\`--words\`)"
    plain="the same SQLite build without the full-text table (a reference, no goal)"
    line="| \`lumebuild\`, time | within 2x at 200,000 items | $yard |"
    for n in $SIZES; do line+=" $(ms "${R[build_ms,$n]}") vs $(ms "${R[sqlw_ms,$n]}") ($(ratio "${R[build_ms,$n]}" "${R[sqlw_ms,$n]}")x) |"; done
    echo "$line"
    line="| \`lumebuild\`, peak memory | within 2x at 200,000 items | $yard |"
    for n in $SIZES; do line+=" $(mb "${R[build_kb,$n]}") MB vs $(mb "${R[sqlw_kb,$n]}") MB ($(ratio "${R[build_kb,$n]}" "${R[sqlw_kb,$n]}")x) |"; done
    echo "$line"
    line="| \`lumebuild\`, time | (beside the yardstick) | $plain |"
    for n in $SIZES; do line+=" $(ms "${R[build_ms,$n]}") vs $(ms "${R[sqlb_ms,$n]}") ($(ratio "${R[build_ms,$n]}" "${R[sqlb_ms,$n]}")x) |"; done
    echo "$line"
    line="| \`lumebuild\`, peak memory | (beside the yardstick) | $plain |"
    for n in $SIZES; do line+=" $(mb "${R[build_kb,$n]}") MB vs $(mb "${R[sqlb_kb,$n]}") MB ($(ratio "${R[build_kb,$n]}" "${R[sqlb_kb,$n]}")x) |"; done
    echo "$line"

    echo
    echo "Raw counts of the same run:"
    echo
    echo "| Items | hits (lumen / SQLite) | reads of the listing / finding nothing (lumen) | the same (SQLite) | word search hits (in place / copy) | group files | import 1: files, bytes changed | import 1,000: files, bytes changed | status of check / repair / import 1 / import 1,000 |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for n in $SIZES; do
        echo "| $(size_label "$n") | $(num "${R[hits,$n]}") / $(num "${R[sqhits,$n]}") | $(num "${R[reads,$n]}") / $(num "${R[reads0,$n]}") | $(num "${R[sqreads,$n]}") / $(num "${R[sqreads0,$n]}") | $(num "${R[word_hits,$n]}") / $(num "${R[copy_hits,$n]}") | ${R[group_mb,$n]} MB | ${R[dur1_files,$n]}, $(num "${R[dur1_bytes,$n]}") | ${R[dur1000_files,$n]}, $(num "${R[dur1000_bytes,$n]}") | ${R[check_rc,$n]} / ${R[repair_rc,$n]} / ${R[imp1_rc,$n]} / ${R[imp1000_rc,$n]} |"
    done
} | tee "$OUT"
say "table written to $OUT"
