#!/bin/sh
# Counts the instructions of one sort of 4096 records in reverse order, the
# sort alone (building the library is left out), under callgrind.
# Usage: bench/callgrind.sh [path of quilo_bench]
set -eu
bench=${1:-build/bench/quilo_bench}
out=$(mktemp /tmp/quilo-callgrind.XXXXXX)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='sort_library()' \
    "$bench" --benchmark_filter='reversed_once' >/dev/null 2>&1
instructions=$(sed -n 's/^summary: //p' "$out")
echo "instructions in one sort of 4096 reversed records: $instructions"
callgrind_annotate "$out" 2>/dev/null | sed -n '/Ir.*file:function/,/^$/p' | head -12
