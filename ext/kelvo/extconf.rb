# Builds KELVO_lib from the library sources (modules/) and the binding
# (ruby/*.cpp) in one extension, with mkmf.
#
# mkmf names objects after their source's file name, and names repeat across
# directories (modules/dbm/fed/fed_ops.cpp, ruby/fed_ops.cpp), so each source
# is compiled through a one-line unit named after its whole path.
require "mkmf"
require "fileutils"

root = File.expand_path("../..", __dir__)
sources = Dir.glob("#{root}/modules/**/*.cpp").reject { |f| f =~ /_(test|benchmark)\.cpp$/ } +
          Dir.glob("#{root}/ruby/*.cpp")
abort "kelvo: no sources found under #{root}" if sources.empty?

units = sources.sort.map do |path|
  unit = path.delete_prefix("#{root}/").tr("/", "_")
  File.write(unit, "#include \"#{path}\"\n")
  unit
end

$INCFLAGS << " -I#{root}/modules -I#{root}/ruby"
$CXXFLAGS << " -std=c++17 -O2 -fvisibility=hidden -fvisibility-inlines-hidden"
$srcs = units
$objs = units.map { |u| u.sub(/\.cpp\z/, ".o") }
have_library("m")

create_makefile("KELVO_lib")
