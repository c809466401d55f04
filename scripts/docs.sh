#!/usr/bin/env bash
# Builds the documentation: the API reference from the public headers'
# contract comments, with the guide (docs/guide.md) as its main page, into
# build/docs/html. Installs Debian's doxygen first when it is missing
# (idempotent, as scripts/bootstrap.sh). Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v doxygen >/dev/null 2>&1; then
  echo "docs: installing doxygen" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends doxygen >&2
fi

cd "$root"
mkdir -p build/docs
doxygen docs/Doxyfile
warnings=$(grep -c 'warning:' build/docs/warnings.log || true)
echo "docs: build/docs/html/index.html ($warnings doxygen warnings, see build/docs/warnings.log)"
