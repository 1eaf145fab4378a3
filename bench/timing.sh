# Shared by the benchmark scripts (sourced): timed commands, the median of
# a column of figures, and rounds of a command reported as medians.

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

# Runs a command: prints "wall_s cpu_s peak_MB" (cpu: user + system), or
# "failed". On a busy machine the processor time is the steadier figure.
timed_cpu() {
    local out
    if out=$(/usr/bin/time -f "%e %U %S %M" "$@" 2>&1 >/dev/null | tail -1) &&
        [[ $out =~ ^[0-9.]+\ [0-9.]+\ [0-9.]+\ [0-9]+$ ]]; then
        awk '{printf "%s %.2f %.0f\n", $1, $2 + $3, $4 / 1024}' <<<"$out"
    else
        echo failed
    fi
}

# A GRASS module timed inside a session of the mapset $grass_mapset with the
# region of a raster map (the session's start is not counted); prints what
# timed_cpu prints.
grass_timed() {
    local region=$1
    shift
    grass "$grass_mapset" --exec bash -c 'g.region raster=$0 >/dev/null && /usr/bin/time -f "TIMED %e %U %S %M" "$@" >/dev/null 2>/tmp/quib-grass-$$.log; tail -1 /tmp/quib-grass-$$.log; rm -f /tmp/quib-grass-$$.log' "$region" "$@" 2>/dev/null |
        awk '/^TIMED/ {printf "%s %.2f %.0f\n", $2, $3 + $4, $5 / 1024; found = 1} END {if (!found) print "failed"}'
}

# A line of medians from lines of "wall cpu peak" (a run that failed counts
# into $failures); run_rounds runs a command $rounds times and reports it.
failures=0
report() {  # name, lines
    local name=$1 lines=$2
    if grep -q failed <<<"$lines"; then
        printf "%-44s %s\n" "$name" failed
        failures=$((failures + 1))
        return
    fi
    printf "%-44s %8s %8s %8s\n" "$name" "$(cut -d' ' -f1 <<<"$lines" | median)" \
        "$(cut -d' ' -f2 <<<"$lines" | median)" "$(cut -d' ' -f3 <<<"$lines" | median)"
}
run_rounds() {  # name, command...
    local name=$1 lines="" r
    shift
    for ((r = 0; r < rounds; r++)); do
        lines+="$("$@")"$'\n'
    done
    report "$name" "${lines%$'\n'}"
}
