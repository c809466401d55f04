#!/usr/bin/env bash
# Builds kelvo-reach (only the packages of the build group are needed) and
# runs the main job: checking mutual exclusion in Fischer's protocol with six
# processes, read from a shipped model file. Any kelvo-reach options and a
# model file of your own may be given instead:
#   ./scripts/demo.sh -l LABEL1,LABEL2 path/to/model.tck
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh" build
dir="$root/build/demo"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELVO_BUILD_TESTS=OFF -DKELVO_BUILD_RUBY=OFF -DKELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target kelvo-reach >/dev/null
reach="$dir/checker/kelvo-reach"
if [ $# -gt 0 ]; then
  exec "$reach" "$@"
fi
model="$root/examples/models/fischer_6.tck"
echo "kelvo-reach -l cs1,cs2 ${model#$root/}"
echo "(can two processes of Fischer's protocol, N = 6, be in the critical section together?)"
status=0
"$reach" -l cs1,cs2 "$model" || status=$?
case $status in
  0) echo "verdict: not reachable: mutual exclusion holds" ;;
  1) echo "verdict: reachable: mutual exclusion is violated" ;;
  *) exit "$status" ;;
esac
