# frozen_string_literal: true

# Pictures of federations as standalone SVG documents: Fed#to_svg.

module KELVO
  class Fed
    # Space around the plot: the left margin holds the labels of the vertical
    # axis, the bottom one the labels and the name of the horizontal axis.
    SVG_MARGIN = { left: 48, right: 16, top: 20, bottom: 36 }.freeze

    # Fill colours of the zones, in list order, repeated when there are more.
    SVG_COLOURS = %w[#4e79a7 #f28e2b #e15759 #76b7b2 #59a14f #edc948 #b07aa1 #ff9da7].freeze

    # The projection of the federation on the clocks x (horizontal) and y
    # (vertical) as an SVG document of width by height pixels, in a String.
    #
    # Each DBM is a filled polygon. Its sides with a non-strict bound are
    # solid lines, those with a strict bound dashed; a side at the edge of
    # the plot stands for an absent bound and is not drawn. Dotted guides run
    # from the axes to the corners, whose bound values label the axes. The
    # clocks are named by names (element k - 1 names clock k; x1, x2, ... by
    # default), and the document's title is the federation's formula.
    #
    # Built on drawing, so it replaces the module-wide drawing frame.
    # Raises ArgumentError when width or height leave no room for the plot,
    # and the errors of drawing and formula for bad clocks or names.
    def to_svg(x, y, width:, height:, names: nil)
      m = SVG_MARGIN
      plot_w = Integer(width) - m[:left] - m[:right]
      plot_h = Integer(height) - m[:top] - m[:bottom]
      if plot_w <= 0 || plot_h <= 0
        raise ArgumentError, "a picture of #{width}x#{height} pixels leaves no room for the plot " \
                             "(at least #{m[:left] + m[:right] + 1}x#{m[:top] + m[:bottom] + 1})"
      end
      names ||= (1...dim).map { |k| "x#{k}" }
      pictures = drawing(m[:left], plot_w, plot_h, x, y)
      # drawing has checked the clocks.
      SVGPicture.new(self, x.to_int, y.to_int, names, pictures, plot_w, plot_h).to_s
    end

    # Writes one picture made by Fed#to_svg. Internal.
    class SVGPicture # :nodoc:
      def initialize(fed, x, y, names, pictures, plot_w, plot_h)
        @fed = fed
        @x = x
        @y = y
        @names = names
        @pictures = pictures
        @plot_w = plot_w
        @plot_h = plot_h
        @title = fed.formula(names)
      end

      def to_s
        m = Fed::SVG_MARGIN
        w = m[:left] + @plot_w + m[:right]
        h = m[:top] + @plot_h + m[:bottom]
        out = +%(<?xml version="1.0" encoding="UTF-8"?>\n)
        out << %(<svg xmlns="http://www.w3.org/2000/svg" width="#{w}" height="#{h}" viewBox="0 0 #{w} #{h}" ) <<
          %(font-family="sans-serif" font-size="11">\n)
        out << %(<title>#{esc(@title)}</title>\n)
        out << %(<rect width="#{w}" height="#{h}" fill="white"/>\n)
        out << %(<defs><clipPath id="plot"><rect x="#{m[:left] - 2}" y="-2" width="#{@plot_w + 4}" ) <<
          %(height="#{@plot_h + 4}"/></clipPath></defs>\n)
        out << %(<g transform="translate(0,#{m[:top]})">\n)
        out << guides << zones << axes << labels
        out << "</g>\n</svg>\n"
      end

      private

      # The sides of the polygon P0 .. P5 in order, each with the cell whose
      # bound it draws: P0-P1 the lower bound of y, P1-P2 x - y, P2-P3 the
      # upper bound of x, P3-P4 that of y, P4-P5 y - x, P5-P0 the lower
      # bound of x.
      def side_cells
        [[0, @y], [@x, @y], [@x, 0], [@y, 0], [@y, @x], [0, @x]]
      end

      def guides
        lines = @pictures.flat_map(&:first).uniq
        out = +%(<g class="guides" stroke="#999999" stroke-width="0.5" stroke-dasharray="2 3">\n)
        lines.each { |l| out << line(l) }
        out << "</g>\n"
      end

      def zones
        out = +%(<g class="zones" clip-path="url(#plot)">\n)
        @pictures.zip(@fed.to_a).each_with_index do |((_, polygon, solid, _), matrix), k|
          colour = Fed::SVG_COLOURS[k % Fed::SVG_COLOURS.size]
          out << %(<g class="zone" stroke="#{colour}" stroke-width="2">\n)
          out << %(<polygon points="#{polygon.map { |p| p.join(',') }.join(' ')}" fill="#{colour}" ) <<
            %(fill-opacity="0.35" stroke="none"/>\n)
          solid.each { |l| out << line(l) unless point?(l) }
          strict_sides(polygon, matrix).each { |l| out << line(l, %( stroke-dasharray="6 4")) }
          out << "</g>\n"
        end
        out << "</g>\n"
      end

      # The sides of the polygon whose bound is finite and strict, each
      # [x1, y1, x2, y2]; sides of length 0 are left out.
      def strict_sides(polygon, matrix)
        side_cells.each_with_index.filter_map do |(i, j), k|
          c = matrix[i, j]
          next unless c.strict? && !c.infinite?

          a = polygon[k]
          b = polygon[(k + 1) % 6]
          a + b unless a == b
        end
      end

      def point?((x1, y1, x2, y2))
        x1 == x2 && y1 == y2
      end

      def axes
        left = Fed::SVG_MARGIN[:left]
        out = +%(<g class="axes" stroke="black" stroke-width="1">\n)
        out << line([left, @plot_h, left + @plot_w, @plot_h])
        out << line([left, 0, left, @plot_h])
        out << "</g>\n"
      end

      def labels
        left = Fed::SVG_MARGIN[:left]
        out = +%(<g class="labels" fill="black">\n)
        @pictures.flat_map(&:last).uniq.each do |x, y, value|
          out << if x.zero? # on the vertical axis
                   text(left - 6, y + 4, "end", value)
                 else # on the horizontal axis
                   text(x, y + 14, "middle", value)
                 end
        end
        out << text(left + @plot_w, @plot_h + 30, "end", @names[@x - 1], "axis-name")
        out << text(left, -6, "middle", @names[@y - 1], "axis-name")
        out << "</g>\n"
      end

      def line((x1, y1, x2, y2), extra = "")
        %(<line x1="#{x1}" y1="#{y1}" x2="#{x2}" y2="#{y2}"#{extra}/>\n)
      end

      def text(x, y, anchor, content, css_class = nil)
        klass = css_class ? %( class="#{css_class}") : ""
        %(<text x="#{x}" y="#{y}" text-anchor="#{anchor}"#{klass}>#{esc(content.to_s)}</text>\n)
      end

      def esc(text)
        text.gsub(/[&<>"]/, "&" => "&amp;", "<" => "&lt;", ">" => "&gt;", '"' => "&quot;")
      end
    end
    private_constant :SVGPicture
  end
end
