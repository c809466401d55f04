#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (assertions on, so the records' invariant checks
# run after every mutation) in build/fuzz, and runs each target for the given
# number of seconds (default 60) on a scratch copy of its seed corpus, so the
# repository is not modified: fuzz/corpus/dbm/ and fuzz/corpus/fed/, and for
# fuzz_reach and fuzz_live the shipped model files (examples/models/*.tck and
# small/*.tck, checker/tests/*.tck) with anything in fuzz/corpus/reach/ or
# fuzz/corpus/live/. Fails on any
# finding; the input that triggered it is kept in build/fuzz/findings/<target>/
# and reproduces with: build/fuzz/fuzz/fuzz_<target> <input>.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/bootstrap.sh" build fuzz

dir="$root/build/fuzz"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKELVO_FUZZ=ON -DKELVO_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" \
  -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_RUBY=OFF -DKELVO_BUILD_BENCH=OFF >/dev/null
targets=(dbm fed reach live)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

stat() { sed -n "s/^stat::$1: *//p" "$2"; }
status=0
for t in "${targets[@]}"; do
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  if [ -d "$root/fuzz/corpus/$t" ]; then cp "$root/fuzz/corpus/$t/"* "$scratch/"; fi
  if [ "$t" = reach ] || [ "$t" = live ]; then
    cp "$root"/examples/models/*.tck "$root"/examples/models/small/*.tck "$root"/checker/tests/*.tck "$scratch/"
  fi
  seeds=$(ls "$scratch" | wc -l)
  findings="$dir/findings/$t"
  mkdir -p "$findings"
  log="$dir/fuzz_$t.log"
  echo "== fuzz_$t: ${seconds}s on $seeds seeds =="
  rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" >"$log" 2>&1 || rc=$?
  echo "executions $(stat number_of_executed_units "$log"), $(stat average_exec_per_sec "$log")/s;" \
       "corpus $seeds -> $(ls "$scratch" | wc -l) inputs"
  if [ "$rc" -ne 0 ]; then
    echo "fuzz_$t: FINDING (exit $rc); log $log, input in $findings:" >&2
    grep -A20 -m1 -E 'oracle mismatch|ERROR:|runtime error' "$log" >&2 || tail -40 "$log" >&2
    status=1
  fi
  rm -rf "$scratch"
  trap - EXIT
done
exit $status
