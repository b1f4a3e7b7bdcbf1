# Measurements the benchmarks of bench/ share; sourced (". bench/lib/measure.sh"), not run.

# idle_cpu PID LABEL: the CPU time of PID over 10 s, from /proc/PID/stat (user + system clock
# ticks) and from schedstat (nanoseconds on a CPU, all threads: the first field, summed over
# the tasks), printed after "LABEL: ".
idle_cpu() {
    idle_before=$(idle_ticks "$1")
    idle_before_ns=$(idle_cpu_ns "$1")
    sleep 10
    idle_after=$(idle_ticks "$1")
    idle_after_ns=$(idle_cpu_ns "$1")
    awk -v label="$2" -v t=$((idle_after - idle_before)) -v ns=$((idle_after_ns - idle_before_ns)) 'BEGIN {
        printf "%s: %d clock ticks (stat), %.3f ms on a CPU (schedstat) = %.4f %% of one core\n",
               label, t, ns / 1e6, 100 * ns / 1e9 / 10 }'
}
idle_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
idle_cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }

# change_latency CHANGES LOG EVENT WHAT NEVER [FIELD]: the time from each change window_probe
# noted in CHANGES ("change COUNTER NS") to the first EVENT line of LOG ("EVENT COUNTER ... NS",
# the time in field FIELD, 3 if not given) that shows it, as median, 95th percentile and
# maximum; "change to WHAT over ...", and ", N never NEVER" for the changes no line shows.
change_latency() {
    awk -v event="$3" -v what="$4" -v never="$5" -v field="${6:-3}" '
        FNR == NR { if ($1 == "change") { n++; counter[n] = $2; at[n] = $3 } next }
        $1 == event { m++; shown[m] = $2; when[m] = $field }
        END {
            j = 1
            for (i = 1; i <= n; i++) {
                while (j <= m && (shown[j] < counter[i] || when[j] < at[i])) j++
                if (j > m) { missing++; continue }
                lat[++k] = (when[j] - at[i]) / 1e6
            }
            # insertion sort: a few hundred values
            for (a = 2; a <= k; a++) { v = lat[a]; b = a - 1
                while (b > 0 && lat[b] > v) { lat[b + 1] = lat[b]; b-- } lat[b + 1] = v }
            printf "change to %s over %d changes: median %.2f ms, 95th %.2f ms, max %.2f ms",
                   what, k, lat[int((k + 1) / 2)], lat[int(k * 0.95)], lat[k]
            if (missing) printf ", %d never %s", missing, never
            printf " (one frame at 60 Hz: 16.7 ms)\n"
        }' "$1" "$2"
}

# instructions COMMAND...: the instructions COMMAND and every program it starts execute, as
# counted by callgrind (the same on a loaded machine as on a quiet one; empty without valgrind).
instructions() {
    command -v valgrind >/dev/null || return 0
    local out
    out=$(mktemp -d)
    valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out/cg.%p" \
        --log-file="$out/log.%p" "$@" \
        >/dev/null 2>&1 || true
    awk '($1 == "summary:" || $1 == "totals:") && !seen[FILENAME]++ { s += $2 }
        END { printf "%d", s }' "$out"/cg.*
    rm -rf "$out"
}
