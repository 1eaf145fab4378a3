#!/bin/bash
# The expression engine against Tcl: "r = (b4 - b3) / (b4 + b3) * 100 + 0.5"
# compiled once and evaluated for 10 million settings of b4 and b3, side by
# side with a Tcl procedure that loops over the same braced (bytecode
# compiled) expr; both print the sum of r, which must agree. Wall and CPU
# seconds and peak memory, medians of the rounds.
#   bench/etran.sh [--rounds N] [BUILD_DIR]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_args "$@"
bench=$BUILD/bench/etranbench
n=10000000

for tool in tclsh /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
[ -x "$bench" ] || { echo "$0: $bench is missing: build it first" >&2; exit 2; }
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cat > "$work/loop.tcl" <<'TCL'
proc run {n} {
    set sum 0.0
    for {set i 0} {$i < $n} {incr i} {
        set b4 [expr {1.0 + $i % 251}]
        set b3 [expr {1.0 + $i % 241}]
        set r [expr {($b4 - $b3) / ($b4 + $b3) * 100 + 0.5}]
        set sum [expr {$sum + $r}]
    }
    return $sum
}
puts [format %.6f [run [lindex $argv 0]]]
TCL

# Each side prints its sum, kept from its last round.
BENCH_STDOUT=$work/out
declare -A wall sums
printf "%-44s %8s %8s %8s\n" "10M evaluations" wall_s cpu_s peak_MB
side() {  # key, name, command...
    local key=$1 name=$2
    shift 2
    bench_row "$name" bench_rounds "$@"
    [ "$RESULT" = failed ] && return
    wall[$key]=${RESULT%% *}
    sums[$key]=$(cat "$work/out")
}
side etran "etran compiled once" "$bench" $n
side tcl "Tcl proc, braced expr" tclsh "$work/loop.tcl" $n
if [ -n "${sums[etran]:-}" ] && [ -n "${sums[tcl]:-}" ]; then
    if [ "${sums[etran]}" = "${sums[tcl]}" ]; then
        printf "sum of r: %s; Tcl / etran: %.1fx\n" "${sums[etran]}" "$(echo "${wall[tcl]} / ${wall[etran]}" | bc -l)"
    else
        echo "sums differ: ${sums[etran]} ${sums[tcl]}" >&2
        BENCH_FAILED=1
    fi
fi
bench_finish
