#!/usr/bin/env bash
# Builds the documentation: the API reference from the public headers'
# contract comments, with the guide (docs/guide.md) as its main page, into
# build/docs/html. Installs Debian's doxygen first when it is missing
# (scripts/bootstrap.sh docs). Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/bootstrap.sh" docs

cd "$root"
mkdir -p build/docs
doxygen docs/Doxyfile
warnings=$(grep -c 'warning:' build/docs/warnings.log || true)
echo "docs: build/docs/html/index.html ($warnings doxygen warnings, see build/docs/warnings.log)"
