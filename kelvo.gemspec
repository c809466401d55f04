# The Ruby gem: the KELVO extension, compiled at install time from the
# library's own sources, and the Ruby classes of ruby/lib. The version is the
# library's, read from the VERSION file that CMake reads too.
Gem::Specification.new do |s|
  root = __dir__
  s.name = "kelvo"
  s.version = File.read(File.join(root, "VERSION")).strip
  s.summary = "Difference bound matrices and federations for timed-automata verification"
  s.description = "Zones (DBMs) and federations of clock constraints: closure, delay, " \
                  "reset, inclusion, subtraction, predecessors and reductions, from Ruby."
  s.authors = ["kelvo developers"]
  s.license = "MIT"
  s.required_ruby_version = ">= 3.0"

  in_root = ->(pattern) { Dir.glob(pattern, base: root) }
  library = in_root.("modules/**/*.{h,cpp}").reject do |f|
    f.start_with?("modules/testing/") || f =~ /_(test|benchmark)\.cpp$/
  end
  s.files = library + in_root.("ruby/*.{h,cpp}") + in_root.("ruby/lib/**/*.rb") +
            ["modules/base/version.h.in", "VERSION", "LICENSE",
             "ext/kelvo/extconf.rb", "kelvo.gemspec", "README.md"]
  s.extensions = ["ext/kelvo/extconf.rb"]
  # The documentation of the native methods is in the binding's C++ sources:
  # RDoc reads module.cpp, whose registration calls name the file of each
  # method, beside the Ruby classes of ruby/lib.
  s.extra_rdoc_files = ["ruby/module.cpp"]
  s.rdoc_options = ["--title", "kelvo: zones and federations of clock constraints"]
  s.require_paths = ["ruby/lib"]
end
