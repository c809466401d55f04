#!/usr/bin/env bash
# Builds the documentation into build/docs/html: the API reference of the C
# and C++ layers from the contract comments of the public headers (those of
# the manifest, modules/public_symbols.txt, not marked nodoc), with the guide
# (docs/guide.md) as its main page, and the reference of the Ruby classes
# and methods from the binding's RDoc comments in build/docs/html/ruby,
# linked from the main page. Installs Debian's doxygen first when it is
# missing (scripts/bootstrap.sh docs). Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/bootstrap.sh" docs

cd "$root"
rm -rf build/docs
mkdir -p build/docs/include

# The generated headers, as a build would make them.
cmake -DOUT=build/docs/include -P cmake/version_header.cmake

# The documented headers of the manifest, as its reader writes them out.
cmake -DOUT=build/docs/public_surface.tsv -P cmake/manifest.cmake
headers=()
while IFS=$'\t' read -r kind h flag; do
  [ "$kind" = header ] && [ "$flag" = doc ] || continue
  if [ -f "modules/$h" ]; then headers+=("modules/$h")
  elif [ -f "build/docs/include/$h" ]; then headers+=("build/docs/include/$h")
  else echo "docs: $h is listed in modules/public_symbols.txt but not found" >&2; exit 1
  fi
done < build/docs/public_surface.tsv

# Doxygen shows code spans in headings as raw <tt> tags: the headings of the
# main page lose their backticks. The page then links the Ruby reference.
awk '
  /^#+ / { gsub(/`/, "") }
  { print }
  NR == 1 { print ""; print "The Ruby classes and methods have their own reference: <a href=\"ruby/index.html\">KELVO (Ruby)</a>." }
' docs/guide.md > build/docs/guide.md

KELVO_DOC_HEADERS="${headers[*]}" doxygen docs/Doxyfile
warnings=$(grep -c 'warning:' build/docs/warnings.log || true)

rdoc --quiet --op build/docs/html/ruby --title "KELVO (Ruby)" \
  ruby/lib ruby/*.cpp >build/docs/rdoc.log 2>&1 ||
  { cat build/docs/rdoc.log >&2; exit 1; }
echo "docs: build/docs/html/index.html ($warnings doxygen warnings, see build/docs/warnings.log)," \
     "Ruby: build/docs/html/ruby/index.html"
