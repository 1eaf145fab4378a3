#!/bin/bash
# The expression engine against Tcl: "r = (b4 - b3) / (b4 + b3) * 100 + 0.5"
# compiled once and evaluated for 10 million settings of b4 and b3, side by
# side with a Tcl procedure that loops over the same braced (bytecode
# compiled) expr; both print the sum of r, which must agree. Wall time and
# peak memory, median of the rounds.
#   bench/etran.sh [rounds]
# QUIB_BUILD names our build directory (default build/ beside this script).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${QUIB_BUILD:-$here/../build}
[ $# -le 1 ] || { echo "usage: $0 [rounds]" >&2; exit 2; }
rounds=${1:-3}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [rounds]" >&2; exit 2; }
bench=$build/bench/etranbench
n=10000000

for tool in tclsh /usr/bin/time bc; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }
work=$(mktemp -d)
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

# One timed command: its output in $work/out, "wall_s peak_MB" on stdout.
timed() {
    local t
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" || { echo "failed: $*" >&2; exit 1; }
    read -r t kb < "$work/time"
    printf "%s %.0f\n" "$t" "$(echo "$kb / 1024" | bc -l)"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

declare -A wall peak sums
for side in etran tcl; do
    walls=() peaks=()
    for ((r = 0; r < rounds; r++)); do
        case $side in
        etran) res=$(timed "$bench" $n) ;;
        tcl) res=$(timed tclsh "$work/loop.tcl" $n) ;;
        esac
        walls+=("${res% *}")
        peaks+=("${res#* }")
        sums[$side]=$(cat "$work/out")
    done
    wall[$side]=$(printf "%s\n" "${walls[@]}" | median)
    peak[$side]=$(printf "%s\n" "${peaks[@]}" | median)
done
[ "${sums[etran]}" = "${sums[tcl]}" ] || { echo "sums differ: ${sums[etran]} ${sums[tcl]}" >&2; exit 1; }
printf "%-40s %8s %8s\n" "10M evaluations" wall_s peak_MB
printf "%-40s %8s %8s\n" "etran compiled once" "${wall[etran]}" "${peak[etran]}"
printf "%-40s %8s %8s\n" "Tcl proc, braced expr" "${wall[tcl]}" "${peak[tcl]}"
printf "sum of r: %s; Tcl / etran: %.1fx\n" "${sums[etran]}" "$(echo "${wall[tcl]} / ${wall[etran]}" | bc -l)"
