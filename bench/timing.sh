# Shared by the benchmark scripts (sourced): one timed command, one
# measured and reported command, and the median of a column of figures.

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

# Runs a command under /usr/bin/time -v and prints its name, wall seconds,
# processor seconds (user and system; they tell more than the wall clock on
# a busy machine) and peak resident MB, followed by the lines of its output that match the
# extended regular expression MEASURE_SHOW (the figures a program times
# itself). A failing command is reported and sets failed=1.
measure() {
    local name=$1
    shift
    local log
    log=$(mktemp)
    if ! /usr/bin/time -v "$@" > "$log.out" 2> "$log"; then
        echo "$name failed:"
        cat "$log" "$log.out"
        failed=1
    else
        awk -F': ' -v name="$name" '
            /Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; wall = s}
            /Maximum resident set size/ {rss = $2 / 1024}
            /User time|System time/ {cpu += $2}
            END {printf "%-44s %8.3f s %8.3f s cpu %9.1f MB", name, wall, cpu, rss}' "$log"
        printf '   %s\n' "$(grep -E "${MEASURE_SHOW:-^$^}" "$log.out" | tr '\n' ' ')"
    fi
    rm -f "$log" "$log.out"
}
