# frozen_string_literal: true

# The Ruby programs of docs/guide.md: each ```ruby block there is a whole
# program that checks what it claims. Each runs in its own interpreter, with
# the extension and the Ruby classes that this test loaded, and must exit
# with status 0 and write nothing to stderr.
require_relative "helper"
require "open3"
require "rbconfig"

class GuideExamplesTest < Minitest::Test
  GUIDE = File.expand_path("../../docs/guide.md", __dir__)
  INCLUDES = [File.dirname($LOADED_FEATURES.grep(%r{/KELVO_lib\.so\z}).first),
              File.dirname($LOADED_FEATURES.grep(%r{/kelvo\.rb\z}).first)].map { |d| "-I#{d}" }

  # [line of the opening fence, code] of every ```ruby block.
  def self.blocks
    lines = File.readlines(GUIDE)
    found = []
    lines.each_with_index do |line, i|
      next unless line.chomp == "```ruby"

      last = (i + 1...lines.size).find { |k| lines[k].chomp == "```" }
      raise "#{GUIDE}:#{i + 1}: unterminated ruby block" unless last

      found << [i + 1, lines[i + 1...last].join]
    end
    found
  end

  def test_guide_has_ruby_examples
    assert_operator self.class.blocks.size, :>=, 2
  end

  blocks.each do |line, code|
    define_method("test_block_at_line_#{line}") do
      out, err, status = Open3.capture3(RbConfig.ruby, *INCLUDES, "-e", code)
      assert status.success? && err.empty?,
             "the ruby block at #{GUIDE}:#{line} failed (#{status}):\n#{err}#{out}"
    end
  end
end
