# frozen_string_literal: true

module KELVO
  # One bound on a clock difference xi - xj: xi - xj <= bound, or < bound
  # when strict. The absent bound ("no bound") is Constraint.infinity: the
  # bound INF_VALUE, strict, which is how Fed#to_a reports unbounded cells.
  #
  # Constraints are values: they have no setters, and == and eql? compare
  # bound and strictness, so they can be used as Hash keys.
  class Constraint
    # The bound value that stands for "no bound" (strict only). Finite bounds
    # lie strictly between -INF_VALUE and INF_VALUE.
    INF_VALUE = 0x3FFFFFFF

    attr_reader :bound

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

    def strict?
      @strict
    end

    def infinite?
      @bound == INF_VALUE
    end

    # "<=5", "<3" or "<INF", as Fed#to_s prints cells.
    def to_s
      return "<INF" if infinite?

      "#{@strict ? '<' : '<='}#{@bound}"
    end

    def inspect
      "#<KELVO::Constraint #{self}>"
    end

    def ==(other)
      other.is_a?(Constraint) && other.bound == @bound && other.strict? == @strict
    end
    alias eql? ==

    def hash
      [Constraint, @bound, @strict].hash
    end

    INFINITY = new(INF_VALUE, true).freeze
  end
end
