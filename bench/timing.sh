# Shared by the benchmark scripts (sourced): one timed command and the
# median of a column of figures.

# Runs a command: prints "wall_s peak_MB", or "failed".
timed() {
    local out
    if out=$(/usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1) && [[ $out =~ ^[0-9.]+\ [0-9]+$ ]]; then
        read -r s kb <<<"$out"
        printf "%s %.0f\n" "$s" "$(echo "$kb / 1024" | bc -l)"
    else
        echo failed
    fi
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The same with the CPU time: prints "wall_s peak_MB cpu_s" (user + system),
# or "failed".
timedCpu() {
    local out
    if out=$(/usr/bin/time -f "%e %M %U %S" "$@" 2>&1 >/dev/null | tail -1) &&
        [[ $out =~ ^[0-9.]+\ [0-9]+\ [0-9.]+\ [0-9.]+$ ]]; then
        read -r s kb u y <<<"$out"
        printf "%s %.0f %.2f\n" "$s" "$(echo "$kb / 1024" | bc -l)" "$(echo "$u + $y" | bc -l)"
    else
        echo failed
    fi
}
