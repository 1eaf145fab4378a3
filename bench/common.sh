# What every benchmark script shares: its arguments, the timing of one
# command and the exit status. Sourced, not run.
#   bench/NAME.sh [--rounds N] [BUILD_DIR]
# BUILD_DIR is our build directory (default: build/ beside bench/); N the
# rounds of every measure (default 3). Anything else is refused.

bench_usage() {
    echo "usage: $0 [--rounds N] [BUILD_DIR]" >&2
    exit 2
}

# Sets BUILD (absolute) and ROUNDS from the script's arguments.
bench_args() {
    BENCH_ARGS=("$@")
    ROUNDS=3
    BUILD=
    while [ $# -gt 0 ]; do
        case $1 in
        --rounds)
            [ $# -ge 2 ] || bench_usage
            ROUNDS=$2
            shift 2
            ;;
        --rounds=*)
            ROUNDS=${1#--rounds=}
            shift
            ;;
        -h | --help) bench_usage ;;
        -*)
            echo "$0: unknown option $1" >&2
            bench_usage
            ;;
        *)
            [ -z "$BUILD" ] || { echo "$0: one build directory only, not also $1" >&2; bench_usage; }
            BUILD=$1
            shift
            ;;
        esac
    done
    [[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "$0: rounds must be a positive number, not '$ROUNDS'" >&2; bench_usage; }
    BUILD=${BUILD:-$(dirname "$0")/../build}
    [ -d "$BUILD" ] || { echo "$0: no build directory $BUILD" >&2; bench_usage; }
    BUILD=$(cd "$BUILD" && pwd)
    [ -x "$BUILD/bench/quibbench" ] || { echo "$0: $BUILD/bench/quibbench is missing: build it first" >&2; exit 2; }
}

# Runs the script again under a private X server when there is no
# display (XVFB_SIZE=WxH sets the screen's size).
bench_display() {
    [ -n "${DISPLAY:-}" ] || exec "$(dirname "$0")/../tools/xvfb-run.sh" "$0" "${BENCH_ARGS[@]}"
}

# Stops the script when one of the files is missing from the folder of the
# peers' inputs.
#   bench_inputs DIR FILE...
bench_inputs() {
    local dir=$1 f
    shift
    for f in "$@"; do
        [ -f "$dir/$f" ] || { echo "$0: missing $dir/$f: make the peer inputs first (see the peers README)" >&2; exit 2; }
    done
}

BENCH_FAILED=0
# Where bench_timed sends the standard output of the command it times.
BENCH_STDOUT=/dev/null

# Runs a command under /usr/bin/time and sets TIMED to "wall_s cpu_s
# peak_MB"; a command that fails sets it to "failed", says why on standard
# error and marks the whole run as failed.
bench_timed() {
    local log out
    log=$(mktemp)
    if /usr/bin/time -f "%e %U %S %M" -o "$log" "$@" >"$BENCH_STDOUT" 2>"$log.err"; then
        out=$(tail -1 "$log")
        if [[ $out =~ ^([0-9.]+)\ ([0-9.]+)\ ([0-9.]+)\ ([0-9]+)$ ]]; then
            TIMED=$(printf "%s %.2f %.0f" "${BASH_REMATCH[1]}" \
                "$(echo "${BASH_REMATCH[2]} + ${BASH_REMATCH[3]}" | bc -l)" "$(echo "${BASH_REMATCH[4]} / 1024" | bc -l)")
            rm -f "$log" "$log.err"
            return 0
        fi
    fi
    bench_timed_failed "$*" "$(tail -3 "$log.err")"
    rm -f "$log" "$log.err"
    return 1
}

# A run that failed: says so (the command, then what it said last) and
# marks the whole run as failed.
bench_timed_failed() {
    {
        echo "failed: $1"
        [ -z "$2" ] || echo "$2"
    } >&2
    BENCH_FAILED=1
    TIMED=failed
}

# A GRASS module timed inside a session of the mapset GRASS_MAPSET with the
# region of a raster map (the session's start is not counted): sets TIMED
# as bench_timed does.
#   grass_timed REGION_MAP MODULE ARGS...
grass_timed() {
    local region=$1 out
    shift
    out=$(grass "$GRASS_MAPSET" --exec bash -c 'log=$(mktemp) && g.region raster=$0 >/dev/null &&
        /usr/bin/time -f "TIMED %e %U %S %M" -o "$log" "$@" >/dev/null 2>&1 && tail -1 "$log"; s=$?; rm -f "$log"; exit $s' \
        "$region" "$@" 2>/dev/null | awk '/^TIMED/ {printf "%s %.2f %.0f", $2, $3 + $4, $5 / 1024}')
    if [[ $out =~ ^[0-9.]+\ [0-9.]+\ [0-9]+$ ]]; then
        TIMED=$out
        return 0
    fi
    bench_timed_failed "grass $* (region $region)" ""
    return 1
}

# The median of the numbers on standard input.
bench_median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# ROUNDS runs of a command: RESULT is "wall_s cpu_s peak_MB" (medians), or
# "failed".
bench_rounds() { bench_runs bench_timed "" "$@"; }

# The same for a program that times its own work and prints the seconds as
# the second word of its first line: RESULT has that as a fourth figure
# (median).
bench_rounds_inner() { bench_runs bench_timed inner "$@"; }

# ROUNDS runs of a GRASS module through grass_timed (arguments as there).
grass_rounds() { bench_runs grass_timed "" "$@"; }

# ROUNDS runs through TIMER (bench_timed or grass_timed); INNER non-empty
# adds the program's own figure.
bench_runs() {
    local timer=$1 inner=$2 figures=() r
    shift 2
    local BENCH_STDOUT=$BENCH_STDOUT
    [ -z "$inner" ] || BENCH_STDOUT=$(mktemp)
    for ((r = 0; r < ROUNDS; r++)); do
        if ! "$timer" "$@"; then
            RESULT=failed
            [ -z "$inner" ] || rm -f "$BENCH_STDOUT"
            return 1
        fi
        [ -z "$inner" ] || TIMED+=" $(awk 'NR == 1 {print $2}' "$BENCH_STDOUT")"
        figures+=("$TIMED")
    done
    [ -z "$inner" ] || rm -f "$BENCH_STDOUT"
    # The median of every column.
    local k columns
    columns=$(wc -w <<<"${figures[0]}")
    RESULT=$(for ((k = 1; k <= columns; k++)); do
        printf "%s\n" "${figures[@]}" | cut -d' ' -f"$k" | bench_median
    done | paste -sd' ')
}

# One line of a table: NAME, then the figures RUNNER (bench_rounds,
# bench_rounds_inner or grass_rounds) leaves in RESULT, or "failed".
#   bench_row NAME RUNNER COMMAND...
bench_row() {
    local name=$1
    shift
    if "$@"; then
        # shellcheck disable=SC2086
        printf "%-44s%s\n" "$name" "$(printf " %8s" $RESULT)"
    else
        printf "%-44s %8s\n" "$name" failed
    fi
}

# Exit status of the whole script: non-zero when any run failed.
bench_finish() {
    if [ "$BENCH_FAILED" != 0 ]; then
        echo "some runs failed" >&2
        exit 1
    fi
    exit 0
}
