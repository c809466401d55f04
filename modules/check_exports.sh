#!/usr/bin/env bash
# Checks libkelvo.so and the source tree against the manifest of the public
# surface (modules/public_symbols.txt, whose head describes its format), as
# its reader cmake/manifest.cmake writes it out (ENTRIES, the build's
# public_surface.tsv).
# Usage: check_exports.sh LIBRARY ENTRIES MODULES_DIR GENERATED_INCLUDE_DIR
#
#  - the unmangled (C-linkage) exports are exactly the manifest's C lines, so
#    that no function is dropped and no internal helper leaks;
#  - the C++ exports in the namespaces dbm and hash (with their typeinfo and
#    vtables) are exactly the manifest's C++ lines; other C++ exports (weak
#    instantiations of the standard library) are not the library's surface;
#  - each symbol is named in the header it is listed under, and listed once;
#  - each listed header exists, every header it includes is listed, and every
#    header under MODULES_DIR outside internal/ and testing/ is listed.
# Sanitizer ODR indicators are not part of the interface and are ignored.
# Processor-specific loops are chosen in the library's own code, so an ifunc
# resolver (".resolver", from target_clones) counts as a leaked symbol.
set -euo pipefail
lib=${1:?library}
entries_file=${2:?entries of the manifest}
modules=${3:?modules directory}
generated=${4:?generated include directory}

# The headers, and "header<TAB>symbol" for every symbol.
headers=$(awk -F'\t' '$1 == "header" {print $2}' "$entries_file")
symbols=$(awk -F'\t' '$1 == "symbol" {print $2 "\t" $3}' "$entries_file")

syms=$(nm -D --defined-only "$lib" | awk '{print $3}' |
       grep -v -e '^__odr_asan\.' -e '^_init$' -e '^_fini$' || true)
c_have=$(printf '%s\n' "$syms" | grep -v '^_Z' | sort -u || true)
cxx_have=$(printf '%s\n' "$syms" | grep '^_Z' | c++filt |
           grep -E '^((typeinfo name|typeinfo|vtable) for )?(dbm|hash)::' | sort -u || true)
c_want=$(printf '%s\n' "$symbols" | cut -f2 | grep -v '::' | sort -u || true)
cxx_want=$(printf '%s\n' "$symbols" | cut -f2 | grep '::' | sort -u || true)

status=0
report() {  # title, lines (one a line)
    if [ -n "$2" ]; then
        echo "$1:"
        printf '%s\n' "$2" | sed 's/^/  /'
        status=1
    fi
}
report "listed more than once" "$( (printf '%s\n' "$symbols" | cut -f2; echo "$headers") | sort | uniq -d)"
report "C functions missing from $lib" "$(comm -23 <(echo "$c_want") <(echo "$c_have"))"
report "C symbols exported but not in the manifest" "$(comm -13 <(echo "$c_want") <(echo "$c_have"))"
report "C++ symbols missing from $lib" "$(comm -23 <(echo "$cxx_want") <(echo "$cxx_have"))"
report "C++ symbols exported but not in the manifest" "$(comm -13 <(echo "$cxx_want") <(echo "$cxx_have"))"

path_of() {  # header -> file, or nothing
    if [ -f "$modules/$1" ]; then echo "$modules/$1"
    elif [ -f "$generated/$1" ]; then echo "$generated/$1"
    fi
}

missing_headers=""
unlisted_includes=""
while IFS= read -r h; do
    f=$(path_of "$h")
    if [ -z "$f" ]; then missing_headers+="$h"$'\n'; continue; fi
    for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f"); do
        grep -qxF "$inc" <<< "$headers" || unlisted_includes+="$h includes $inc"$'\n'
    done
done <<< "$headers"
report "headers listed but not found" "${missing_headers%$'\n'}"
report "public headers including a header that is not public" "${unlisted_includes%$'\n'}"

unlisted=$(cd "$modules" && find . -name '*.h' -not -path '*/internal/*' -not -path './testing/*' |
           sed 's|^\./||' | sort | comm -23 - <(echo "$headers" | sort) || true)
report "headers under $modules neither listed nor internal" "$unlisted"

# The name a symbol line must find in its header: the last component of the
# qualified name, without parameters, ABI tags or typeinfo/vtable prefixes.
unnamed=""
while IFS=$'\t' read -r h s; do
    [ -z "$s" ] && continue
    f=$(path_of "$h")
    [ -z "$f" ] && continue
    name=$(printf '%s\n' "$s" | sed -e 's/^\(typeinfo name\|typeinfo\|vtable\) for //' \
                                    -e 's/\[abi:[^]]*\]//g' -e 's/(.*$//' -e 's/.*:://')
    grep -qF -- "$name" "$f" || unnamed+="$s (not named in $h)"$'\n'
done <<< "$symbols"
report "symbols listed under a header that does not name them" "${unnamed%$'\n'}"

if [ $status -eq 0 ]; then
    echo "$lib matches the manifest: $(echo "$headers" | wc -l) headers," \
         "$(echo "$c_want" | wc -l) C functions, $(echo "$cxx_want" | wc -l) C++ symbols"
fi
exit $status
