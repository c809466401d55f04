#!/usr/bin/env bash
# Compares the dynamic symbols of libkelvo.so with the committed list of the
# public interface. Usage: check_exports.sh LIBRARY LIST
#
# LIST has one entry a line ('#' starts a comment):
#   dbm_close             a C-linkage function: the exported unmangled symbols
#                         must be exactly the set of these lines, so that no
#                         function is dropped and no internal helper leaks;
#   dbm::fed_t::up()      a C++ symbol (as c++filt prints it) that must be
#                         exported; other C++ exports are allowed;
#   !dbm::internSubtract  a prefix no exported C++ symbol may start with.
# Sanitizer ODR indicators are not part of the interface and are ignored.
# Processor-specific loops are chosen in the library's own code, so an ifunc
# resolver (".resolver", from target_clones) counts as a leaked symbol.
set -euo pipefail
lib=${1:?library}
list=${2:?symbol list}

syms=$(nm -D --defined-only "$lib" | awk '{print $3}' |
       grep -v -e '^__odr_asan\.' -e '^_init$' -e '^_fini$' || true)
c_have=$(printf '%s\n' "$syms" | grep -v '^_Z' | sort -u || true)
cxx_have=$(printf '%s\n' "$syms" | grep '^_Z' | c++filt | sort -u || true)

entries=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$list")
c_want=$(printf '%s\n' "$entries" | grep -v -e '::' -e '^!' | sort -u || true)
cxx_want=$(printf '%s\n' "$entries" | grep '::' | grep -v '^!' | sort -u || true)
banned=$(printf '%s\n' "$entries" | grep '^!' | cut -c2- || true)

status=0
report() {  # title, lines
    if [ -n "$2" ]; then
        echo "$1:"
        printf '  %s\n' $2
        status=1
    fi
}
report "C functions missing from $lib" "$(comm -23 <(echo "$c_want") <(echo "$c_have"))"
report "C symbols exported but not in the list" "$(comm -13 <(echo "$c_want") <(echo "$c_have"))"
missing=$(comm -23 <(echo "$cxx_want") <(echo "$cxx_have"))
if [ -n "$missing" ]; then
    echo "C++ symbols missing from $lib:"
    printf '%s\n' "$missing" | sed 's/^/  /'
    status=1
fi
while IFS= read -r p; do
    [ -z "$p" ] && continue
    hit=$(printf '%s\n' "$cxx_have" | awk -v p="$p" 'index($0, p) == 1' || true)
    if [ -n "$hit" ]; then
        echo "internal symbols exported (prefix $p):"
        printf '%s\n' "$hit" | sed 's/^/  /'
        status=1
    fi
done <<< "$banned"
[ $status -eq 0 ] && echo "exports of $lib match $list ($(echo "$c_want" | wc -l) C functions, $(echo "$cxx_want" | wc -l) C++ symbols)"
exit $status
