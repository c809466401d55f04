#!/usr/bin/env bash
# Installs the Debian packages that kelvo's commands need, by group:
#
#   bootstrap.sh build   compiling the library, the checker and the examples
#   bootstrap.sh test    build + the test frameworks, Ruby and Python
#   bootstrap.sh bench   build + Google Benchmark, the peer library (PPL) and time
#                        (peak memory in bench/reach/run.py)
#   bootstrap.sh fuzz    build + clang and its sanitizer and fuzzer runtimes
#   bootstrap.sh docs    build + doxygen and Ruby (rdoc)
#   bootstrap.sh mpi     build + Open MPI (kelvo-reach-mpi and its tests)
#   bootstrap.sh [all]   build, test, bench, fuzz and mpi (what scripts/test.sh runs)
#
# Several groups may be named at once. Idempotent: packages already present
# are left alone, and apt is only touched when something is missing.
set -euo pipefail

group_build=(cmake ninja-build g++ make pkg-config)
group_test=(
  libgtest-dev libgmock-dev
  ruby ruby-dev ruby-minitest rake
  valgrind
  python3-dev python3-pytest pybind11-dev python3-venv python3-numpy python3-setuptools python3-wheel
)
group_bench=(libbenchmark-dev libppl-dev libgmp-dev time)
group_fuzz=(clang libclang-rt-14-dev llvm)
group_docs=(doxygen ruby)
group_mpi=(libopenmpi-dev openmpi-bin)

usage() {
  sed -n '2,14s/^# \{0,1\}//p' "$0"
}

[ $# -eq 0 ] && set -- all
packages=("${group_build[@]}")
for g in "$@"; do
  case "$g" in
    build) ;;
    test) packages+=("${group_test[@]}") ;;
    bench) packages+=("${group_bench[@]}") ;;
    fuzz) packages+=("${group_fuzz[@]}") ;;
    docs) packages+=("${group_docs[@]}") ;;
    mpi) packages+=("${group_mpi[@]}") ;;
    all) packages+=("${group_test[@]}" "${group_bench[@]}" "${group_fuzz[@]}" "${group_mpi[@]}") ;;
    -h|--help) usage; exit 0 ;;
    *) echo "bootstrap: unknown group '$g'" >&2; usage >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
