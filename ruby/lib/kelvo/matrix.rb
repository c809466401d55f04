# frozen_string_literal: true

module KELVO
  # A square matrix of Constraint objects: the cell (i, j) bounds xi - xj,
  # with clock 0 the reference clock whose value is always zero. This is the
  # form in which Fed#to_a hands out the zones of a federation and in which
  # Fed.new and the operations of Fed take zones.
  #
  # A Matrix need not be closed or consistent: Fed closes it when it reads it
  # (an inconsistent Matrix is the empty zone), and tightens lower bounds
  # (row 0) and the diagonal to <=0.
  #
  #   KELVO::Matrix.new(cells)          # dim * dim Constraints, row-major
  #   KELVO::Matrix.new(3)              # dimension 3, no constraint
  #   KELVO::Matrix.new(3, [1, 0, KELVO::Constraint.le(5)],  # x1 <= 5
  #                        [0, 2, -2, false])                # x2 >= 2
  #
  # The second form starts from the matrix of all non-negative valuations
  # (<=0 on the diagonal and in row 0, no bound elsewhere) and tightens the
  # cell (i, j) of each constraint [i, j, Constraint] or [i, j, bound, strict]
  # to the tighter of the two bounds, so the Matrix is their conjunction.
  #
  # A Matrix made by Matrix.allocate and never initialised has no cells: its
  # readers raise TypeError "uninitialized KELVO::Matrix" (so does a Fed that
  # is given one), and inspect says what it is.
  class Matrix
    include Enumerable

    # cells_or_dim: an Array of dim * dim Constraints, or a dimension followed
    # by constraints (see above). Raises TypeError, ArgumentError, RangeError
    # or IndexError for arguments of the wrong kind, size or range.
    def initialize(cells_or_dim, *constraints)
      if cells_or_dim.is_a?(Integer)
        init_from_constraints(cells_or_dim, constraints)
      else
        raise ArgumentError, "constraints are given with a dimension" unless constraints.empty?

        init_from_cells(cells_or_dim)
      end
      @cells.freeze
    end

    # The dimension: clocks including the reference clock.
    def dim
      cells!
      @dim
    end

    # Number of cells, dim * dim.
    def size
      cells!.size
    end

    # The dim * dim Constraints in row-major order (a new Array).
    def to_a
      cells!.dup
    end

    # The Constraint of cell (i, j), bounding xi - xj.
    def [](i, j)
      cells!
      unless i.is_a?(Integer) && j.is_a?(Integer) && i.between?(0, @dim - 1) && j.between?(0, @dim - 1)
        raise IndexError, "cell (#{i.inspect}, #{j.inspect}) outside a matrix of dimension #{@dim}"
      end

      @cells[i * @dim + j]
    end

    # Yields the Constraints in row-major order.
    def each(&block)
      return enum_for(:each) unless block

      cells!.each(&block)
      self
    end

    # The rows, each an Array of dim Constraints.
    def rows
      cells!.each_slice(@dim).to_a
    end

    # Same dimension and cells; an uninitialised other is equal to no Matrix.
    def ==(other)
      other.is_a?(Matrix) && other.raw_cells && other.dim == dim && other.to_a == @cells
    end
    alias eql? ==

    # Agrees with ==.
    def hash
      [Matrix, cells!].hash
    end

    # One row per line, cells separated by tabs, as in Fed#to_s.
    def to_s
      rows.map { |row| row.join("\t") }.join("\n")
    end

    # Never raises, also for an uninitialised Matrix.
    def inspect
      return "#<KELVO::Matrix (uninitialized)>" unless raw_cells.is_a?(Array)

      "#<KELVO::Matrix dim=#{@dim} [#{rows.map { |row| row.join(', ') }.join('; ')}]>"
    end

    protected

    # The cells, or nil before initialize has run.
    def raw_cells
      @cells if defined?(@cells)
    end

    private

    def cells!
      raw_cells || raise(TypeError, "uninitialized KELVO::Matrix")
    end

    def init_from_cells(cells)
      raise TypeError, "Array expected" unless cells.is_a?(Array)

      dim = Integer.sqrt(cells.size)
      if dim < 1 || dim * dim != cells.size
        raise ArgumentError, "not a square matrix (#{cells.size} cells)"
      end
      raise TypeError, "KELVO::Constraint expected" unless cells.all?(Constraint)

      @dim = dim
      @cells = cells.dup
    end

    def init_from_constraints(dim, constraints)
      raise RangeError, "minimal dimension is 1" if dim < 1

      @dim = dim
      le0 = Constraint.le(0)
      @cells = Array.new(dim * dim) do |k|
        i, j = k.divmod(dim)
        i.zero? || i == j ? le0 : Constraint::INFINITY
      end
      constraints.each { |c| tighten(*c) }
    end

    def tighten(i = nil, j = nil, bound = nil, strict = nil, *rest)
      c = case bound
          when Constraint
            raise ArgumentError, "constraint [i, j, Constraint] expected" unless strict.nil? && rest.empty?

            bound
          else
            raise ArgumentError, "constraint [i, j, bound, strict] expected" unless rest.empty?

            Constraint.new(bound, strict)
          end
      [i, j].each do |k|
        unless k.is_a?(Integer) && k.between?(0, @dim - 1)
          raise IndexError, "clock index #{k.inspect} outside a matrix of dimension #{@dim}"
        end
      end
      k = i * @dim + j
      @cells[k] = c if tighter?(c, @cells[k])
    end

    def tighter?(a, b)
      a.bound < b.bound || (a.bound == b.bound && a.strict? && !b.strict?)
    end
  end
end
