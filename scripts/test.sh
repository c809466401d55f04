#!/usr/bin/env bash
# Builds kelvo and runs every test through ctest twice: in an optimised build
# and under AddressSanitizer + UndefinedBehaviorSanitizer. The sanitizer build
# keeps assertions on, so the records' invariant checks run after every
# mutation. Then it builds the tests of the threaded code (the partitioned
# search, storage confined to a thread) under ThreadSanitizer and runs them.
# Last it runs every fuzz target for a minute (scripts/fuzz.sh).
# Fails when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"

jobs=$(nproc)
status=0
run() {
  local name=$1; shift
  local dir="$root/build/$name"
  echo "== $name build =="
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$jobs") || status=1
}

run release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_SANITIZE=ON -DKELVO_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g"
# ThreadSanitizer: only the targets of the threaded tests (a small build).
tsan="$root/build/tsan"
echo "== tsan build =="
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TSAN=ON \
  -DKELVO_BUILD_BENCH=OFF -DKELVO_BUILD_RUBY=OFF -DKELVO_BUILD_PYTHON=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" >/dev/null
cmake --build "$tsan" -j "$jobs" --target checker_parallel_test dbm_thread_storage_test checker_api_test
(cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure --timeout 900 -j "$jobs" -R '^(checker[.]ParallelSearch|dbm[.]ThreadStorage)[.]|^checker[.]ApiCheck[.]OneCheckRunsOnSeveralThreads') || status=1
"$root/scripts/fuzz.sh" 60 || status=1
exit $status
