#!/usr/bin/env bash
# Builds the gem from the source tree, installs it offline into a scratch
# GEM_HOME (compiling the extension) and runs a script against it from
# another directory, then asks ri for the documentation the gem installed.
# Usage: gem_install.sh SCRATCH_DIR (ctest ruby.gem_install)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=${1:?scratch directory}
rm -rf "$scratch" && mkdir -p "$scratch/home" "$scratch/run"

(cd "$root" && gem build kelvo.gemspec --silent --output "$scratch/kelvo.gem")
MAKEFLAGS="-j$(nproc)" gem install --local --document ri --install-dir "$scratch/home" "$scratch/kelvo.gem" >/dev/null

cd "$scratch/run"
out=$(env -u RUBYLIB GEM_HOME="$scratch/home" GEM_PATH="$scratch/home" ruby -e '
  require "kelvo"
  f = KELVO::Fed.init(3)
  raise "wrong dimension" unless f.dim == 3
  gem_version = Gem.loaded_specs.fetch("kelvo").version.to_s
  unless KELVO::KELVO_VERSION == gem_version
    raise "KELVO_VERSION #{KELVO::KELVO_VERSION} is not the gem version #{gem_version}"
  end
  puts "kelvo #{KELVO::KELVO_VERSION} from #{$LOADED_FEATURES.grep(/KELVO_lib/).first}"
')
echo "$out"
case "$out" in
  *"$scratch/home/gems/"*) ;;
  *) echo "the extension was not loaded from the installed gem" >&2; exit 1 ;;
esac

# The native methods are documented in the installed gem's ri data.
doc=$(env -u RUBYLIB GEM_HOME="$scratch/home" GEM_PATH="$scratch/home" ri --no-pager --format=rdoc 'KELVO::Fed#up!' 'KELVO::Relation#<=' 'KELVO::Fed.new')
case "$doc" in
  *"fed.up!"*"FrozenError"*"relation <= other"*"union of the zones given"*) ;;
  *) echo "ri does not know the native methods of the installed gem:" >&2; echo "$doc" >&2; exit 1 ;;
esac
