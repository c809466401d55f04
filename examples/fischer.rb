# frozen_string_literal: true

# A zone-graph reachability checker for Fischer's mutual-exclusion protocol,
# written against the Ruby interface (the C++ checker examples/fischer.cpp is
# the fast one; this one is meant for small N and for reading):
#
#   ruby -Iruby/lib -Ibuild/release/ruby examples/fischer.rb 3
#   ruby -Iruby/lib -Ibuild/release/ruby examples/fischer.rb 3 --broken
#
# N processes share the variable id (0 = free) and each owns one clock x_i
# (clock i of the federations; clock 0 is the reference clock). Process i moves
#
#   A    -> req   when id == 0,                        x_i := 0
#   req  -> wait  when x_i <= d,          id := i,     x_i := 0
#   wait -> req   when id == 0,                        x_i := 0
#   wait -> cs    when x_i > k and id == i
#   cs   -> A                             id := 0
#
# and may stay in req only while x_i <= d. With k >= d no two processes are
# ever in cs together; --broken swaps k and d, and the checker then finds two
# processes in cs with a shortest trace.
#
# The search is the C++ checker's, step for step, so that both report the same
# counts: discrete states (locations and id packed in one Integer) key a Hash
# of passed zones; a zone is a KELVO::Fed of one DBM. A new zone is dropped when
# one stored zone includes it or (exact inclusion) when the union of the stored
# zones does; otherwise it replaces the stored zones it includes and goes on the
# waiting list, breadth first. A successor constrains by the guard, resets the
# clock, applies the target's invariants, lets time pass, applies them again
# and extrapolates by the target's max bounds (or LU bounds), in which the
# clocks of processes in A and cs are inactive. With --alu nothing is
# extrapolated: a zone is covered by the aLU abstraction of one stored zone
# (Fed#alu_subset?), and it replaces the stored zones in its own.
#
# At the end it writes an SVG picture of reachable zones (Fed#to_svg): the
# zones stored for the first discrete state found with P1 and P2 both in wait,
# projected on x1 and x2.
require "optparse"
require "kelvo"

module Fischer
  IDLE = 0
  REQ = 1
  WAIT = 2
  CS = 3
  LOCATION_NAMES = %w[A req wait cs].freeze

  # Discrete state: id in the low ID_BITS bits, then two bits per process for
  # its location (process i at bits ID_BITS + 2 (i - 1)).
  ID_BITS = 5
  ID_MASK = (1 << ID_BITS) - 1
  MAX_PROCESSES = 24

  # The bound that marks an inactive clock for the extrapolations.
  BOUND_NONE = -KELVO::Constraint::INF_VALUE

  EXTRAPOLATION_NAMES = {
    max: "extrapolation by max bounds (classical)", diagonal_max: "extrapolation by max bounds",
    lu: "extrapolation by LU bounds (classical)", diagonal_lu: "extrapolation by LU bounds",
    none: "no extrapolation"
  }.freeze

  Options = Struct.new(:n, :k, :d, :broken, :extrapolation, :exact, :alu, :intern, :global_bounds, :quiet, :svg,
                       keyword_init: true)

  module_function

  def id_of(s) = s & ID_MASK
  def location_of(s, i) = (s >> (ID_BITS + 2 * (i - 1))) & 3
  def with_id(s, id) = (s & ~ID_MASK) | id

  def with_location(s, i, l)
    shift = ID_BITS + 2 * (i - 1)
    (s & ~(3 << shift)) | (l << shift)
  end

  # One symbolic state that was added to the passed list, for the trace:
  # parent is the index of its predecessor (itself for the initial state),
  # process the one that moved (0 for the initial state).
  TraceNode = Struct.new(:state, :parent, :process)

  Waiting = Struct.new(:node, :zone)

  # The zones stored for one discrete state: each a Fed of one DBM, in the
  # order they came, and the federation of all of them.
  Passed = Struct.new(:zones, :fed)

  class Checker
    attr_reader :explored, :generated, :covered, :exact_covered, :alu_covered, :replaced, :stale, :peak_waiting

    def initialize(opt)
      @opt = opt
      @dim = opt.n + 1
      @passed = {}
      @waiting = []
      @trace = []
      @bad_node = nil
      @bad_zone = nil
      @explored = @generated = @covered = @exact_covered = @alu_covered = @replaced = @stale = @peak_waiting = 0
      # Guards: x_i <= d on req -> wait, x_i > k (0 - x_i < -k) on wait -> cs.
      @leq_d = Array.new(@dim) { |i| [i, 0, KELVO::Constraint.le(opt.d)] }
      @gt_k = Array.new(@dim) { |i| [0, i, KELVO::Constraint.lt(-opt.k)] }
    end

    # Runs the search. Returns whether a state with two processes in cs is
    # reachable.
    def run
      t0 = now
      next_progress = 1.0
      init = KELVO::Fed.zero(@dim).up!
      extrapolate!(init, 0)
      return true if add(0, init, nil, 0)

      until @waiting.empty?
        w = @waiting.shift
        unless still_passed?(w)
          @stale += 1
          next
        end
        @explored += 1
        if !@opt.quiet && (@explored & 1023).zero? && now - t0 >= next_progress
          warn format("[%5.1f s] explored %d, discrete %d, waiting %d",
                      now - t0, @explored, @passed.size, @waiting.size)
          next_progress += 1.0
        end
        return true if successors(w)
      end
      false
    end

    def report(violated, seconds)
      if violated
        puts "verdict: mutual exclusion VIOLATED: two processes reach cs"
        print_trace
      else
        puts "verdict: mutual exclusion holds: no two processes are ever in cs together"
      end
      stored = @passed.each_value.sum { |p| p.fed.size }
      puts format("discrete states:          %d", @passed.size)
      puts format("symbolic states explored: %d", @explored)
      puts format("symbolic states stored:   %d", stored)
      if @opt.alu
        puts format("successors generated:     %d (covered by the passed list: %d, of them by aLU only: %d)",
                    @generated, @covered, @alu_covered)
      else
        puts format("successors generated:     %d (covered by the passed list: %d, of them by a union only: %d)",
                    @generated, @covered, @exact_covered)
      end
      puts format("replaced by larger zones: %d (while waiting: %d)", @replaced, @stale)
      puts format("peak waiting list:        %d", @peak_waiting)
      puts format("time:                     %.3f s", seconds)
      puts format("peak memory:              %.1f MiB", Fischer.peak_memory_kib / 1024.0)
    end

    # Writes the picture of the zones of the first discrete state stored with
    # P1 and P2 in wait to path. Returns that state's text, or nil when there
    # is none (N = 1, or a violation found before).
    def write_svg(path)
      node = @trace.find { |t| Fischer.location_of(t.state, 1) == WAIT && Fischer.location_of(t.state, 2) == WAIT }
      return nil unless node

      fed = @passed[node.state].fed
      File.write(path, fed.to_svg(1, 2, width: 420, height: 320, names: clock_names))
      "#{state_text(node.state)}: #{fed.formula(clock_names)}"
    end

    private

    def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

    def clock_names = @clock_names ||= (1...@dim).map { |i| "x#{i}" }

    # The successors of the waiting state w, processes in order. Returns
    # whether one of them is a violation.
    def successors(w)
      s = @trace[w.node].state
      id = Fischer.id_of(s)
      (1...@dim).any? do |i|
        case Fischer.location_of(s, i)
        when IDLE
          id.zero? && successor(w, i, Fischer.with_location(s, i, REQ), nil, true)
        when REQ
          successor(w, i, Fischer.with_id(Fischer.with_location(s, i, WAIT), i), @leq_d[i], true)
        when WAIT
          (id.zero? && successor(w, i, Fischer.with_location(s, i, REQ), nil, true)) ||
            (id == i && successor(w, i, Fischer.with_location(s, i, CS), @gt_k[i], false))
        when CS
          successor(w, i, Fischer.with_id(Fischer.with_location(s, i, IDLE), 0), nil, false)
        end
      end
    end

    # The successor of from by the edge of process into target: guard (i, j
    # and a Constraint, or nil), reset of the process's clock, invariants,
    # delay, invariants, extrapolation. Returns whether it is a violation.
    def successor(from, process, target, guard, reset)
      z = from.zone.copy # shares the DBM until the first change
      return false if guard && z.constrain!(*guard).empty?

      z.update_value!(process, 0) if reset
      return false unless invariants!(z, target)

      z.up!
      return false unless invariants!(z, target)

      extrapolate!(z, target)
      @generated += 1
      add(target, z, from.node, process)
    end

    # Every process in req keeps x_i <= d. Returns whether z stays non-empty.
    def invariants!(z, s)
      (1...@dim).all? do |i|
        Fischer.location_of(s, i) != REQ || !z.constrain!(i, 0, @opt.d, false).empty?
      end
    end

    # The lower and upper bounds clock x_i meets in the discrete state s.
    # Process i resets x_i on every edge into req and wait and reads it only
    # there, so in A and cs the clock is inactive. In req it meets the upper
    # bound d, in wait the lower bound k; where it meets no bound of a kind,
    # that kind is BOUND_NONE (a bound 0 would still be a bound). With global bounds every clock has
    # max(k, d) (L = k, U = d) in every state.
    def bounds(s)
      lu = %i[lu diagonal_lu].include?(@opt.extrapolation) || @opt.alu
      kd = [@opt.k, @opt.d].max
      lower = [0]
      upper = [0]
      (1...@dim).each do |i|
        l, u =
          if @opt.global_bounds
            lu ? [@opt.k, @opt.d] : [kd, kd]
          else
            case Fischer.location_of(s, i)
            when IDLE, CS then [BOUND_NONE, BOUND_NONE]
            when REQ then [lu ? BOUND_NONE : @opt.d, @opt.d]
            else [@opt.k, lu ? BOUND_NONE : @opt.k]
            end
          end
        lower << l
        upper << u
      end
      [lower, upper]
    end

    def extrapolate!(z, s)
      lower, upper = bounds(s)
      case @opt.extrapolation
      when :max then z.extrapolate_max_bounds!(upper)
      when :diagonal_max then z.diagonal_extrapolate_max_bounds!(upper)
      when :lu then z.extrapolate_lu_bounds!(lower, upper)
      when :diagonal_lu then z.diagonal_extrapolate_lu_bounds!(lower, upper)
      end
    end

    # Whether the stored zones of the discrete state s cover z: first zone by
    # zone, then (exact inclusion) by their union, or (aLU covering) by the
    # aLU abstraction of one of them with the LU bounds of s: the zones are
    # then never extrapolated. Returns [covered, stored zones z includes].
    def coverage(z, s, passed)
      included = []
      passed.zones.each do |stored|
        r = z.relation(stored)
        return [true, nil] if KELVO::Relation::Subset <= r # Subset or Equal

        included << stored if r.to_i == KELVO::Relation::Superset.to_i
      end
      if @opt.alu
        return [false, included] if passed.zones.empty? || !z.alu_subset?(passed.fed, *bounds(s))

        @alu_covered += 1
        return [true, nil]
      end
      if @opt.exact && passed.zones.size > 1 && z <= passed.fed
        @exact_covered += 1
        return [true, nil]
      end
      [false, included]
    end

    # A waiting zone is explored only while its discrete state still stores
    # that very zone; a larger zone that replaced it covers its successors.
    def still_passed?(w)
      @passed[@trace[w.node].state].zones.any? { |z| z.equal?(w.zone) }
    end

    # Adds the symbolic state (s, z) unless the passed list covers it.
    # Returns whether it is a violation (two processes in cs).
    def add(s, z, parent, process)
      passed = (@passed[s] ||= Passed.new([], KELVO::Fed.new(@dim)))
      covered, included = coverage(z, s, passed)
      if covered
        @covered += 1
        return false
      end
      z.intern! if @opt.intern
      if @opt.alu && !passed.zones.empty?
        # z covers, by aLU, every stored zone in aLU(z), those it includes
        # among them: they go.
        lower, upper = bounds(s)
        kept = passed.zones.reject { |stored| stored.alu_subset?(z, lower, upper) }
        @replaced += passed.zones.size - kept.size
        passed.zones.replace(kept)
        passed.fed = kept.reduce(KELVO::Fed.new(@dim)) { |f, stored| f.union!(stored) }
      elsif !included.empty?
        passed.zones.reject! { |stored| included.any? { |x| x.equal?(stored) } }
        passed.fed.remove_included_in!(z)
        @replaced += included.size
      end
      passed.zones << z
      passed.fed.union!(z)
      node = @trace.size
      @trace << TraceNode.new(s, parent || node, process)

      if (1...@dim).count { |i| Fischer.location_of(s, i) == CS } >= 2
        @bad_node = node
        @bad_zone = z
        return true
      end
      @waiting << Waiting.new(node, z)
      @peak_waiting = @waiting.size if @waiting.size > @peak_waiting
      false
    end

    def state_text(s)
      ((1...@dim).map { |i| LOCATION_NAMES[Fischer.location_of(s, i)] } << "id=#{Fischer.id_of(s)}").join(" ")
    end

    def print_trace
      path = [@bad_node]
      path << @trace[path.last].parent until @trace[path.last].parent == path.last
      puts "trace (locations of P1 .. P#{@opt.n}, id):"
      path.reverse_each do |n|
        t = @trace[n]
        move =
          if t.process.zero?
            "initial"
          else
            from = LOCATION_NAMES[Fischer.location_of(@trace[t.parent].state, t.process)]
            to = LOCATION_NAMES[Fischer.location_of(t.state, t.process)]
            "P#{t.process} #{from}->#{to}"
          end
        puts format("  %-14s %s", move, state_text(t.state))
      end
      puts "zone of the last state: #{@bad_zone.formula(clock_names)}"
    end
  end

  # The peak resident size of this process in KiB (0 where /proc is missing).
  def peak_memory_kib
    File.foreach("/proc/self/status") { |line| return line.split[1].to_i if line.start_with?("VmHWM:") }
    0
  rescue SystemCallError
    0
  end

  # The value of the option -k or -d: an integer in 0 .. 1000000.
  def constant(text)
    v = Integer(text, 10, exception: false)
    raise OptionParser::InvalidArgument, "#{text} (an integer in 0 .. 1000000)" unless v&.between?(0, 1_000_000)

    v
  end

  def parse(argv)
    opt = Options.new(n: 5, k: 2, d: 1, broken: false, exact: true, alu: false, intern: true, global_bounds: false,
                      quiet: false, svg: "fischer.svg")
    lu = false
    diagonal = true
    parser = OptionParser.new do |o|
      o.banner = "usage: fischer.rb [N] [options]\n" \
                 "Checks mutual exclusion in Fischer's protocol with N processes (default 5).\n" \
                 "Exit status: 0 when it holds, 1 when the checker finds a violation, 2 on a bad argument."
      o.on("-k K", "a process waits more than K before entering cs (default 2)") { |v| opt.k = constant(v) }
      o.on("-d D", "a process writes id within D after seeing it free (default 1)") { |v| opt.d = constant(v) }
      o.on("--broken", "swap k and d (the protocol is then wrong when k > d)") { opt.broken = true }
      o.on("--lu", "extrapolate by LU bounds instead of max bounds") { lu = true }
      o.on("--classical", "classical extrapolation instead of the diagonal one") { diagonal = false }
      o.on("--global-bounds", "the same bounds for every clock in every state") { opt.global_bounds = true }
      o.on("--dbm-inclusion", "cover a zone only by a single stored zone, not by their union") { opt.exact = false }
      o.on("--alu", "no extrapolation; cover a zone by the aLU abstraction of a single stored zone") do
        opt.alu = true
      end
      o.on("--no-intern", "do not intern the stored zones") { opt.intern = false }
      o.on("--quiet", "no progress lines on stderr") { opt.quiet = true }
      o.on("--svg FILE", "where to write the picture of a zone (default fischer.svg)") { |v| opt.svg = v }
      o.on("--no-svg", "no picture") { opt.svg = nil }
    end
    rest = parser.parse(argv)
    raise OptionParser::InvalidArgument, "#{rest.join(' ')} (one N only)" if rest.size > 1

    unless rest.empty?
      n = Integer(rest[0], 10, exception: false)
      unless n&.between?(1, MAX_PROCESSES)
        raise OptionParser::InvalidArgument, "N #{rest[0]} (N is 1 .. #{MAX_PROCESSES})"
      end

      opt.n = n
    end
    opt.k, opt.d = opt.d, opt.k if opt.broken
    opt.extrapolation = lu ? (diagonal ? :diagonal_lu : :lu) : (diagonal ? :diagonal_max : :max)
    opt.extrapolation = :none if opt.alu
    opt
  rescue OptionParser::ParseError, ArgumentError => e
    warn "fischer.rb: #{e.message}"
    warn parser.help if parser
    exit 2
  end

  def main(argv)
    opt = parse(argv)
    inclusion = if opt.alu then "aLU (LU bounds)" else opt.exact ? "exact" : "DBM-wise" end
    puts format("Fischer's protocol: N = %d, k = %d, d = %d%s; %s%s; %s inclusion",
                opt.n, opt.k, opt.d, opt.broken ? " (swapped)" : "", EXTRAPOLATION_NAMES[opt.extrapolation],
                opt.global_bounds ? " (global)" : "", inclusion)
    t0 = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    checker = Checker.new(opt)
    violated = checker.run
    checker.report(violated, Process.clock_gettime(Process::CLOCK_MONOTONIC) - t0)
    if opt.svg
      shown = checker.write_svg(opt.svg)
      puts shown ? "picture of #{shown}: #{opt.svg}" : "picture: no state with P1 and P2 in wait was stored"
    end
    # As the C++ checker: exit status 1 when mutual exclusion is violated.
    exit(violated ? 1 : 0)
  end
end

Fischer.main(ARGV) if $PROGRAM_NAME == __FILE__
