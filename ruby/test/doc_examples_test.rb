# frozen_string_literal: true

require_relative "helper"

# The examples in the documentation of the native methods (the RDoc comments
# of the binding's sources): each comment's example lines run in order in a
# fresh scope, and every "expression   # => value" line must give the value.
class DocExamplesTest < Minitest::Test
  SOURCES = Dir[File.expand_path("../*.cpp", __dir__)].sort

  # [file, first line, example lines] of every comment that has examples.
  def self.examples
    SOURCES.flat_map do |path|
      File.read(path).scan(%r{^/\*\n(.*?)^ \*/}m).filter_map do |(body)|
        lines = body.lines.map { |l| l.sub(/^ \*( |$)/, "").chomp }
        # Examples are indented lines outside the call-seq paragraph.
        in_call_seq = false
        code = lines.each_with_object([]) do |l, out|
          in_call_seq = true if l.start_with?("call-seq:")
          in_call_seq = false if l.strip.empty?
          out << l.strip if !in_call_seq && l.start_with?("  ")
        end
        [File.basename(path), body.lines.first.strip, code] unless code.empty?
      end
    end
  end

  def test_examples_give_what_they_say
    examples = self.class.examples
    assert_operator examples.size, :>=, 20, "the examples are found"
    examples.each do |file, where, code|
      scope = binding
      code.each do |line|
        expression, expected = line.split(/\s+# => /, 2)
        result = scope.eval(expression, file)
        assert_equal scope.eval(expected), result, "#{file} (#{where}): #{line}" if expected
      end
    end
  end
end
