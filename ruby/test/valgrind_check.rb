# frozen_string_literal: true

# Runs a Ruby test under valgrind's memcheck and fails when the test fails
# or when memcheck reports an error or a leak that belongs to the extension.
#
#   ruby valgrind_check.rb VALGRIND RUBY ARGS...
#
# The interpreter itself is noisy under memcheck (its collector scans the
# machine stack conservatively, and it frees little at exit), so an error
# counts only when the innermost frame outside the C and C++ runtimes lies
# in the extension (KELVO_lib.so or the test's KELVO_probe.so): an invalid
# access or a use of an uninitialised value in its code, or a block it
# allocated and lost. Prints the figures and every counted error.
require "tmpdir"

EXTENSION = %r{/KELVO_(lib|probe)\.so\z}.freeze
RUNTIME = /\/(libc[.-]|libm[.-]|libstdc\+\+|libgcc_s|ld-linux|vgpreload_)/.freeze
LEAKS = %w[Leak_DefinitelyLost Leak_IndirectlyLost Leak_PossiblyLost].freeze

valgrind, *command = ARGV
abort "usage: valgrind_check.rb VALGRIND RUBY ARGS..." if command.empty?

# The text of the first element tag in an XML fragment of memcheck's
# output (which holds no nested elements of the same name).
def element(xml, tag)
  xml[%r{<#{tag}>(.*?)</#{tag}>}m, 1]&.gsub("&lt;", "<")&.gsub("&gt;", ">")&.gsub("&amp;", "&")
end

def frames(error)
  stack = element(error, "stack").to_s
  stack.scan(%r{<frame>(.*?)</frame>}m).map do |(f)|
    { obj: element(f, "obj").to_s, fn: element(f, "fn").to_s,
      at: [element(f, "file"), element(f, "line")].compact.join(":") }
  end
end

def ours?(stack)
  frame = stack.find { |f| !f[:obj].match?(RUNTIME) }
  frame && frame[:obj].match?(EXTENSION)
end

Dir.mktmpdir("kelvo-valgrind") do |dir|
  xml = File.join(dir, "memcheck.xml")
  ok = system(valgrind, "--tool=memcheck", "--error-limit=no", "--leak-check=full",
              "--show-leak-kinds=definite,indirect,possible", "--num-callers=30", "--xml=yes",
              "--xml-file=#{xml}", *command)
  errors = File.read(xml).scan(%r{<error>(.*?)</error>}m).map(&:first)
  counted = errors.select { |e| ours?(frames(e)) }
  puts "memcheck: #{errors.size} reports, #{errors.count { |e| !LEAKS.include?(element(e, 'kind')) }} " \
       "access or definedness errors, #{counted.size} attributable to the extension"
  counted.each do |e|
    puts "#{element(e, 'kind')}: #{element(e, 'what') || element(e, 'text')}"
    frames(e).first(12).each { |f| puts "    #{f[:fn]} #{f[:at].empty? ? f[:obj] : f[:at]}" }
  end
  abort "the test failed under memcheck" unless ok
  exit(counted.empty? ? 0 : 1)
end
