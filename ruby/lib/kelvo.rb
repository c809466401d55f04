# frozen_string_literal: true

# Entry point of the kelvo Ruby interface: loads the native extension, which
# defines KELVO::Fed and KELVO::Relation, and the Ruby classes KELVO::Matrix
# and KELVO::Constraint through which federations are read and written cell
# by cell.
#
#   require "kelvo"
#   puts KELVO::Fed.init(3)
#
# The extension is found on the load path (ruby -I<build>/ruby). In a source
# checkout with a release build, requiring this file from ruby/lib finds it in
# build/release/ruby as well.
unless defined?(KELVO::Fed) # a build of the extension may already be loaded
  begin
    require "KELVO_lib"
  rescue LoadError
    local = File.expand_path("../../build/release/ruby/KELVO_lib.so", __dir__)
    raise unless File.exist?(local)

    require local
  end
end

require_relative "kelvo/constraint"
require_relative "kelvo/matrix"
require_relative "kelvo/svg"
