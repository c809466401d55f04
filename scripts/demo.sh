#!/usr/bin/env bash
# Builds kelvo and runs the main job: the zone-graph checker for Fischer's
# protocol (5 processes unless told otherwise; ./scripts/demo.sh --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh" build
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target fischer
"$root/build/release/examples/fischer" "$@"
