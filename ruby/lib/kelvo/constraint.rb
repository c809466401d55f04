# frozen_string_literal: true

module KELVO
  # One bound on a clock difference xi - xj: xi - xj <= bound, or < bound
  # when strict. The absent bound ("no bound") is Constraint.infinity: the
  # bound INF_VALUE, strict, which is how Fed#to_a reports unbounded cells.
  #
  # Constraints are values: they have no setters, and == and eql? compare
  # bound and strictness, so they can be used as Hash keys.
  #
  # A Constraint made by Constraint.allocate and never initialised has no
  # bound: its readers raise TypeError "uninitialized KELVO::Constraint" (so
  # does a Fed that reads one), and inspect says what it is.
  class Constraint
    # The bound value that stands for "no bound" (strict only). Finite bounds
    # lie strictly between -INF_VALUE and INF_VALUE.
    INF_VALUE = 0x3FFFFFFF

    # bound: an Integer; strict: true for <, false for <=.
    # Raises TypeError for a non-Integer bound or a strictness that is not
    # true or false. The range of the bound is checked where a Fed reads it.
    def initialize(bound, strict)
      raise TypeError, "Integer bound expected" unless bound.is_a?(Integer)
      raise TypeError, "bool expected" unless [true, false].include?(strict)

      @bound = bound
      @strict = strict
    end

    # x <= value
    def self.le(value)
      new(value, false)
    end

    # x < value
    def self.lt(value)
      new(value, true)
    end

    # The absent bound.
    def self.infinity
      INFINITY
    end

    # The bound value, an Integer.
    def bound
      initialized!
      @bound
    end

    # true for <, false for <=.
    def strict?
      initialized!
      @strict
    end

    # Whether this is the absent bound.
    def infinite?
      bound == INF_VALUE
    end

    # "<=5", "<3" or "<INF", as Fed#to_s prints cells.
    def to_s
      return "<INF" if infinite?

      "#{@strict ? '<' : '<='}#{@bound}"
    end

    # Never raises, also for an uninitialised Constraint.
    def inspect
      return "#<KELVO::Constraint (uninitialized)>" unless initialized?

      "#<KELVO::Constraint #{self}>"
    end

    # Same bound and strictness; an uninitialised other equals no Constraint.
    def ==(other)
      initialized!
      other.is_a?(Constraint) && other.initialized? && other.bound == @bound && other.strict? == @strict
    end
    alias eql? ==

    # Agrees with ==.
    def hash
      initialized!
      [Constraint, @bound, @strict].hash
    end

    protected

    def initialized? # :nodoc:
      defined?(@strict) && [true, false].include?(@strict)
    end

    private

    def initialized!
      raise TypeError, "uninitialized KELVO::Constraint" unless initialized?
    end

    # The absent bound, as Fed#to_a reports unbounded cells.
    INFINITY = new(INF_VALUE, true).freeze
  end
end
