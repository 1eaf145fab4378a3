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

BENCH_FAILED=0

# Runs a command under /usr/bin/time and sets TIMED to "wall_s cpu_s
# peak_MB"; a command that fails sets it to "failed", says why on standard
# error and marks the whole run as failed.
bench_timed() {
    local log out
    log=$(mktemp)
    if /usr/bin/time -f "%e %U %S %M" -o "$log" "$@" >/dev/null 2>"$log.err"; then
        out=$(tail -1 "$log")
        if [[ $out =~ ^([0-9.]+)\ ([0-9.]+)\ ([0-9.]+)\ ([0-9]+)$ ]]; then
            TIMED=$(printf "%s %.2f %.0f" "${BASH_REMATCH[1]}" \
                "$(echo "${BASH_REMATCH[2]} + ${BASH_REMATCH[3]}" | bc -l)" "$(echo "${BASH_REMATCH[4]} / 1024" | bc -l)")
            rm -f "$log" "$log.err"
            return 0
        fi
    fi
    {
        echo "failed: $*"
        tail -3 "$log.err"
    } >&2
    rm -f "$log" "$log.err"
    BENCH_FAILED=1
    TIMED=failed
    return 1
}

# The median of the numbers on standard input.
bench_median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# ROUNDS runs of a command: RESULT is "wall_s cpu_s peak_MB" (medians), or
# "failed".
bench_rounds() {
    local walls=() cpus=() peaks=() r w c p
    for ((r = 0; r < ROUNDS; r++)); do
        if ! bench_timed "$@"; then
            RESULT=failed
            return 1
        fi
        read -r w c p <<<"$TIMED"
        walls+=("$w")
        cpus+=("$c")
        peaks+=("$p")
    done
    RESULT="$(printf "%s\n" "${walls[@]}" | bench_median) $(printf "%s\n" "${cpus[@]}" | bench_median) $(printf "%s\n" "${peaks[@]}" | bench_median)"
}

# Exit status of the whole script: non-zero when any run failed.
bench_finish() {
    if [ "$BENCH_FAILED" != 0 ]; then
        echo "some runs failed" >&2
        exit 1
    fi
    exit 0
}
