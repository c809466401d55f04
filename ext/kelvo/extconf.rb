# Builds KELVO_lib from the library sources (modules/) and the binding
# (ruby/*.cpp) in one extension, with mkmf.
require "mkmf"

root = File.expand_path("../..", __dir__)
sources = Dir.glob("#{root}/modules/**/*.cpp").reject { |f| f =~ /_(test|benchmark)\.cpp$/ } +
          Dir.glob("#{root}/ruby/*.cpp")
abort "kelvo: no sources found under #{root}" if sources.empty?

$INCFLAGS << " -I#{root}/modules -I#{root}/ruby"
$CXXFLAGS << " -std=c++17 -O2 -fvisibility=hidden -fvisibility-inlines-hidden"
$srcs = sources
$objs = sources.map { |f| File.basename(f, ".cpp") + ".o" }
$VPATH.concat(sources.map { |f| File.dirname(f) }.uniq)
have_library("m")

create_makefile("KELVO_lib")
