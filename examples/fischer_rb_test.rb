# frozen_string_literal: true

# The Ruby Fischer checker against the C++ one, for small N: both must give
# the same verdict and exit status (1 for a violation), the same counts and
# (in the broken variant) the same shortest trace; only the timing, the
# memory and the zone's text differ.
#
#   ruby -Iruby/lib -Ibuild/release/ruby examples/fischer_rb_test.rb build/release/examples/fischer
require "minitest/autorun"
require "open3"
require "rbconfig"
require "tmpdir"
require "kelvo"

CXX_CHECKER = ARGV.shift or abort "usage: fischer_rb_test.rb PATH-OF-THE-C++-CHECKER"
RUBY_CHECKER = File.expand_path("fischer.rb", __dir__)
# The checkers run with the extension and the Ruby classes that this test
# loaded.
RUBY_INCLUDES = [File.dirname($LOADED_FEATURES.grep(%r{/KELVO_lib\.so\z}).first),
                 File.dirname($LOADED_FEATURES.grep(%r{/kelvo\.rb\z}).first)].map { |d| "-I#{d}" }

class FischerRubyTest < Minitest::Test
  # Lines that depend on the run or on the language.
  VOLATILE = /\A(time|peak memory|zone of the last state|picture)/

  # Runs a checker that must exit with the status for a violation when
  # --broken is among the arguments, 0 otherwise.
  def run_checker(command)
    out, err, status = Open3.capture3(*command)
    expected = command.include?("--broken") ? 1 : 0
    assert_equal expected, status.exitstatus, "#{command.join(' ')}:\n#{err}"
    out
  end

  def run_ruby(*args)
    run_checker([RbConfig.ruby, *RUBY_INCLUDES, RUBY_CHECKER, *args])
  end

  def comparable(out)
    out.lines.grep_v(VOLATILE).join
  end

  def test_same_verdicts_counts_and_traces_as_the_cxx_checker
    Dir.mktmpdir do |dir|
      [2, 3, 4].product([[], ["--broken"]]).each do |n, variant|
        args = [n.to_s, "--quiet", *variant]
        cxx = run_checker([CXX_CHECKER, *args])
        ruby = run_ruby(*args, "--svg", File.join(dir, "zone.svg"))
        assert_equal comparable(cxx), comparable(ruby), "fischer #{args.join(' ')}"
        if variant.empty?
          assert_match(/^verdict: mutual exclusion holds/, ruby)
        else
          assert_match(/^verdict: mutual exclusion VIOLATED/, ruby)
          assert_match(/^  P\d wait->cs +(\S+ )*cs (\S+ )*cs /, ruby, "the trace ends with two processes in cs")
        end
      end
    end
  end

  # The other extrapolations, the inclusion by single zones and the aLU
  # covering take other paths through the Fed methods.
  def test_other_options_agree
    [%w[3 --lu], %w[3 --classical --dbm-inclusion], %w[3 --lu --classical --global-bounds --no-intern],
     %w[3 --broken -k 3 -d 1 --lu], %w[4 --alu], %w[3 --alu --broken --global-bounds]].each do |args|
      cxx = run_checker([CXX_CHECKER, "--quiet", *args])
      ruby = run_ruby("--quiet", "--no-svg", *args)
      assert_equal comparable(cxx), comparable(ruby), "fischer #{args.join(' ')}"
    end
  end

  def test_picture_shows_the_zones_it_names
    Dir.mktmpdir do |dir|
      path = File.join(dir, "zone.svg")
      out = run_ruby("3", "--quiet", "--svg", path)
      formula = out[/^picture of wait wait A id=2: (.*): #{Regexp.escape(path)}$/, 1]
      refute_nil formula, out
      svg = File.read(path)
      assert svg.start_with?("<?xml"), svg[0, 80]
      title = formula.gsub("&", "&amp;").gsub("<", "&lt;").gsub(">", "&gt;")
      assert_includes svg, "<title>#{title}</title>"
      assert_equal formula.split("|").size, svg.scan("<polygon").size, "one polygon per zone"
    end
  end

  def test_one_process_has_no_picture_and_bad_arguments_fail
    Dir.mktmpdir do |dir|
      out = run_ruby("1", "--quiet", "--svg", File.join(dir, "zone.svg"))
      assert_match(/^verdict: mutual exclusion holds/, out)
      assert_match(/^picture: no state with P1 and P2 in wait/, out)
      assert_empty Dir.children(dir)
    end
    ["0", "25", "x", "-k", "-k -1", "2 3", "--bogus"].each do |arg|
      _, err, status = Open3.capture3(RbConfig.ruby, *RUBY_INCLUDES, RUBY_CHECKER, *arg.split)
      assert_equal 2, status.exitstatus, "fischer.rb #{arg}: #{err}"
      assert_match(/\Afischer\.rb: /, err)
    end
  end
end
