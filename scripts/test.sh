#!/usr/bin/env bash
# Builds kelvo and runs every test through ctest twice: in an optimised build
# and under AddressSanitizer + UndefinedBehaviorSanitizer. The sanitizer build
# keeps assertions on, so the records' invariant checks run after every
# mutation. Last it runs every fuzz target for a minute (scripts/fuzz.sh).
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
"$root/scripts/fuzz.sh" 60 || status=1
exit $status
