#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz for a while with libFuzzer, AddressSanitizer and UBSan:
#
#   scripts/fuzz.sh TARGET [SECONDS]      (default 300 seconds; "list" shows the targets)
#
# Builds in its own tree, build-fuzz/, with clang. The repo's seeds are read, never changed: new
# inputs go to build-fuzz/fuzz-corpus/TARGET, findings to build-fuzz/fuzz-findings/TARGET/.
# Ends with the executions reached and the number of findings; non-zero when there were any.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-300}
build="$top/build-fuzz"

if [ "$target" = list ]; then
    ls "$top/tests/fuzz/corpus"
    exit 0
fi
if [ ! -d "$top/tests/fuzz/corpus/$target" ]; then
    echo "fuzz.sh: no target $target (scripts/fuzz.sh list)" >&2
    exit 2
fi
if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVALDE_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
fi
cmake --build "$build" --target "$target"

corpus="$build/fuzz-corpus/$target"
findings="$build/fuzz-findings/$target"
mkdir -p "$corpus" "$findings"
# The targets write their files below TMPDIR: a private folder, in memory where possible, so
# the disk's flushes do not set the pace.
scratch=$(mktemp -d "/dev/shm/fuzz-$target.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$build/fuzz-$target.log"
before=$(find "$findings" -type f | wc -l)
echo "fuzzing $target for $seconds s (progress: tail -f $log)"
status=0
TMPDIR="$scratch" "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    "$top/tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
grep -E '^(==[0-9]+==|SUMMARY|.*invariant broken|artifact_prefix|Test unit written)' "$log" || true
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
after=$(find "$findings" -type f | wc -l)
echo "$target: ${executions:-?} executions in ${seconds} s, $((after - before)) new findings" \
    "(log: $log, findings: $findings)"
exit "$status"
