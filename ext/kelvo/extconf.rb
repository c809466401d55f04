# Builds KELVO_lib from the library sources (modules/) and the binding
# (ruby/*.cpp) in one extension, with mkmf.
#
# mkmf puts every object in one directory under its source's base name, so two
# sources with the same base name in different directories would overwrite
# each other's object: each source is compiled through a one-line unit named
# after its whole path instead.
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

# base/version.h, which CMake generates in its builds, from the same template
# and the same VERSION file.
version = File.read("#{root}/VERSION").strip
major, minor, patch = version.split(".")
header = File.read("#{root}/modules/base/version.h.in")
             .gsub("@PROJECT_VERSION_MAJOR@", major).gsub("@PROJECT_VERSION_MINOR@", minor)
             .gsub("@PROJECT_VERSION_PATCH@", patch).gsub("@PROJECT_VERSION@", version)
FileUtils.mkdir_p("generated/base")
File.write("generated/base/version.h", header)

$INCFLAGS << " -I#{Dir.pwd}/generated -I#{root}/modules -I#{root}/ruby"
$CXXFLAGS << " -std=c++17 -O2 -fvisibility=hidden -fvisibility-inlines-hidden"
$srcs = units
$objs = units.map { |u| u.sub(/\.cpp\z/, ".o") }
have_library("m")

create_makefile("KELVO_lib")
