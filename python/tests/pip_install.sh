#!/usr/bin/env bash
# Installs the package offline with pip into a fresh virtual environment
# (Debian's interpreter, --system-site-packages for its setuptools) from a
# copy of the source tree, and runs the README's first look from another
# directory against the installed package. Usage: pip_install.sh SCRATCH_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch directory}
rm -rf "$scratch" && mkdir -p "$scratch/src" "$scratch/run"

tar -C "$root" --exclude=./build --exclude=./.git --exclude='*.egg-info' -cf - . | tar -C "$scratch/src" -xf -
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
KELVO_CMAKE_BUILD_DIR="$scratch/cmake" "$scratch/venv/bin/pip" install --no-index --no-build-isolation \
  --quiet --disable-pip-version-check "$scratch/src"

cd "$scratch/run"
out=$(env -u PYTHONPATH "$scratch/venv/bin/python" "$root/examples/first_look.py")
echo "$out"
[ "$out" = $'(2<=x1 && x1-x2<=4 && x2<=x1)\nTrue True' ] || { echo "wrong first look" >&2; exit 1; }
where=$(env -u PYTHONPATH "$scratch/venv/bin/python" -c 'import kelvo; print(kelvo.__file__, kelvo.__version__)')
echo "$where"
case "$where" in
  "$scratch/venv/"*) ;;
  *) echo "kelvo was not imported from the virtual environment" >&2; exit 1 ;;
esac
