/*
 * Works out each flowchart node shape four ways that have to agree: shape_size grows a label block
 * into the node's box, shape_contains tests a point given relative to the node's centre,
 * label_offset moves the label into the shape's body, and draw_shape writes the SVG. The polygon
 * shapes get one outline from polygon(), which both the hit test and the drawing use, so moving a
 * vertex there changes both together. Curved shapes build SVG path strings directly with num().
 * The cylinder helpers keep the cap radius the same in sizing, label placement and drawing.
 */
#include "flowchart/shapes.h"

#include <algorithm>
#include <cmath>

namespace mermaid::flowchart {
namespace {

using svg::num;

// These constants are read by sizing, label offsets, outlines and drawing alike, so changing one
// moves all four in step.
constexpr double kWave = 10;  // height of the document shapes' wavy edge
constexpr double kStack = 5;  // offset between the sheets of stacked shapes
constexpr double kRule = 8;   // distance of the extra rule in lined shapes
constexpr double kNotch = 12; // cut-off corner of notched shapes

// Polygon outlines relative to the centre, for the shapes that are polygons.
std::vector<Point> polygon(Shape shape, Size n) {
    // Vertices are built around (0, 0) with y growing downwards, as in SVG, so a negative y is the
    // top of the shape.
    double hw = n.width / 2, hh = n.height / 2;
    switch (shape) {
    case Shape::rhombus:
        return {{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}};
    case Shape::hexagon: {
        // The pointed ends take a quarter of the height each, capped by a quarter of the width:
        // for 100 by 40, hh = 20 and hw = 50, so m = 10 and the top edge runs from -40 to 40.
        double m = std::min(hh / 2, hw / 2);
        return {{-hw + m, -hh}, {hw - m, -hh}, {hw, 0}, {hw - m, hh}, {-hw + m, hh}, {-hw, 0}};
    }
    case Shape::lean_right: {
        // The slant is half the height unless the node is narrow: for 120 by 40, s = min(20, 60 /
        // 3) = 20. The top edge is shifted right and the bottom edge left.
        double s = std::min(hh, hw / 3);
        return {{-hw + s, -hh}, {hw, -hh}, {hw - s, hh}, {-hw, hh}};
    }
    case Shape::lean_left: {
        double s = std::min(hh, hw / 3);
        return {{-hw, -hh}, {hw - s, -hh}, {hw, hh}, {-hw + s, hh}};
    }
    case Shape::trapezoid: {
        double s = std::min(hh, hw / 3);
        return {{-hw + s, -hh}, {hw - s, -hh}, {hw, hh}, {-hw, hh}};
    }
    case Shape::inv_trapezoid: {
        double s = std::min(hh, hw / 3);
        return {{-hw, -hh}, {hw, -hh}, {hw - s, hh}, {-hw + s, hh}};
    }
    case Shape::asymmetric: {
        // A flag with a notch in its left side whose tip, at mid-height, lies a quarter of the
        // node's height inside; label_offset moves the label right by half of that depth.
        double notch = hh / 2;
        return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {-hw + notch, 0}};
    }
    case Shape::manual_input:
        // Only the top-left corner drops by kWave, so the top edge slopes up to the right;
        // label_offset moves the label down by half of that drop.
        return {{-hw, -hh + kWave}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    case Shape::triangle:
        return {{0, -hh}, {hw, hh}, {-hw, hh}};
    case Shape::flipped_triangle:
        return {{-hw, -hh}, {hw, -hh}, {0, hh}};
    case Shape::notched_rect:
        // The top-left corner is cut off diagonally, kNotch along each edge.
        return {{-hw + kNotch, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}, {-hw, -hh + kNotch}};
    case Shape::notched_pentagon:
        return {{-hw + kNotch, -hh}, {hw - kNotch, -hh}, {hw, -hh + kNotch}, {hw, hh},
                {-hw, hh},           {-hw, -hh + kNotch}};
    case Shape::hourglass:
        // The vertex order makes the outline cross itself at the centre, so the even-odd test in
        // in_polygon counts only the two triangles, top and bottom, as inside.
        return {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    case Shape::hourglass_sideways:
        // The same crossing, with the triangles on the left and on the right.
        return {{-hw, -hh}, {hw, hh}, {hw, -hh}, {-hw, hh}};
    case Shape::bolt:
        // A zigzag from the top-right corner to the bottom-left one, with vertices given as
        // fractions of the half sizes; draw_shape fills it with the accent colour.
        return {{-hw * 0.1, -hh},      {hw, -hh}, {hw * 0.1, -hh * 0.1},
                {hw * 0.6, -hh * 0.1}, {-hw, hh}, {-hw * 0.2, hh * 0.15},
                {-hw * 0.7, hh * 0.15}};
    case Shape::bang: {
        std::vector<Point> star;
        // Twenty vertices at 18-degree steps around the box's ellipse, alternating between the
        // full radius (even i) and 0.78 of it (odd i), which makes a ten-pointed star.
        for (int i = 0; i < 20; ++i) {
            double a = i * M_PI / 10, r = i % 2 ? 0.78 : 1.0;
            star.push_back({std::cos(a) * hw * r, std::sin(a) * hh * r});
        }
        return star;
    }
    default:
        // An empty outline means the shape is not a polygon; shape_contains then tests the box,
        // and draw_shape falls back to a rectangle.
        return {};
    }
}

// Even-odd ray casting: a ray from p towards +x flips `in` at each edge it crosses. j trails i, so
// every edge is visited, including the closing edge from the last vertex to the first.
bool in_polygon(const std::vector<Point>& poly, Point p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point &a = poly[i], &b = poly[j];
        // The test that the edge straddles p's height comes first, so a horizontal edge (a.y ==
        // b.y) never reaches the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Takes the outline by value, shifts every vertex by c and returns the shifted copy, so the
// caller's outline stays centred on (0, 0).
std::vector<Point> moved(std::vector<Point> pts, Point c) {
    for (Point& p : pts)
        p = {p.x + c.x, p.y + c.y};
    return pts;
}

// The sheet of the document shapes, with its box's top-left at (x, y): one smooth
// S-shaped wave runs from the bottom-right corner to the bottom-left one.
std::string document_path(double x, double y, double w, double h) {
    // The wave's ends sit kWave / 2 above the box's bottom. Control points 1.3 * kWave above and
    // below make the curve rise and fall by about 3.75 units, so it stays inside the kWave / 2
    // margin below it.
    double bottom = y + h - kWave / 2;
    return "M" + num(x) + "," + num(y) + "H" + num(x + w) + "V" + num(bottom) + "C" +
           num(x + w * 0.65) + "," + num(bottom - 1.3 * kWave) + " " + num(x + w * 0.35) + "," +
           num(bottom + 1.3 * kWave) + " " + num(x) + "," + num(bottom) + "Z";
}

// Each result starts with its own move, so several can be joined into one path's data, as the
// rules in draw_shape are.
std::string line_path(Point a, Point b) {
    return "M" + num(a.x) + "," + num(a.y) + "L" + num(b.x) + "," + num(b.y);
}

// A curly brace whose tips point right (opening brace) or left, spanning y0..y1 at x.
std::string brace_path(double x, double y0, double y1, bool opening) {
    // d flips the brace. The tips reach 6 units out from the spine at x, and the middle point
    // reaches 6 units the other way at m. For brace_left, x = left + 6, so the tips reach left +
    // 12 and the point touches the left edge.
    double d = opening ? 1 : -1, k = 6 * d, m = (y0 + y1) / 2;
    // The path is left open (no closing Z), so it only makes sense drawn with the unfilled lines
    // paint.
    return "M" + num(x + k) + "," + num(y0) + "C" + num(x) + "," + num(y0) + " " + num(x) + "," +
           num(y0) + " " + num(x) + "," + num(y0 + 6) + "V" + num(m - 6) + "C" + num(x) + "," +
           num(m) + " " + num(x - k) + "," + num(m) + " " + num(x - k) + "," + num(m) + "C" +
           num(x) + "," + num(m) + " " + num(x) + "," + num(m) + " " + num(x) + "," + num(m + 6) +
           "V" + num(y1 - 6) + "C" + num(x) + "," + num(y1) + " " + num(x) + "," + num(y1) + " " +
           num(x + k) + "," + num(y1);
}

// The vertical radius of the cylinder's caps is an eighth of the width, capped at 10: 7.5 for a
// width of 60 and 10 for any width of 80 or more. shape_size adds twice the same amount, so the
// caps fit exactly.
double cylinder_ry(Size n) {
    return std::min(n.width / 8, 10.0);
}
// The horizontal cylinder's cap radius, taken from the height in the same way.
double h_cylinder_rx(Size n) {
    return std::min(n.height / 8, 10.0);
}

} // namespace

// The shapes answering false are the ones that shape_size gives a fixed size whatever the label
// is.
bool shape_has_label(Shape s) {
    switch (s) {
    case Shape::small_circle:
    case Shape::filled_circle:
    case Shape::framed_circle:
    case Shape::crossed_circle:
    case Shape::fork:
    case Shape::hourglass:
    case Shape::hourglass_sideways:
    case Shape::bolt:
        return false;
    default:
        return true;
    }
}

Size shape_size(Shape shape, Size l, double font_size) {
    // Padding around the label: with font_size 16 and an 80 by 20 label, px = 20.8 and py = 12.8,
    // so w = 121.6 and h = 45.6.
    const double px = font_size * 1.3, py = font_size * 0.8;
    double w = l.width + 2 * px, h = l.height + 2 * py;
    switch (shape) {
    case Shape::rect:
    case Shape::rounded:
    case Shape::tagged_rect:
    case Shape::datastore:
        return {w, h};
    case Shape::stadium:
        // The extra h / 2 leaves room for the half-circle ends.
        return {w + h / 2, h};
    case Shape::subroutine:
        // Room for the two rules that draw_shape puts 8 units inside each side.
        return {w + 16, h};
    case Shape::cylinder:
        // Adds two cap radii, computed as cylinder_ry computes them. The width is unchanged, so
        // drawing gets the same radius back from the final size.
        return {w, h + 2 * std::min(w / 8, 10.0)};
    case Shape::lined_cylinder:
        // The extra 8 is room for the second rim that draw_shape puts 8 units under the top one.
        return {w, h + 2 * std::min(w / 8, 10.0) + 8};
    case Shape::h_cylinder:
        return {w + 2 * std::min(h / 8, 10.0), h};
    case Shape::circle: {
        // A circle's diameter comes from the label's longer side plus the vertical padding only:
        // the 80 by 20 label at font 16 gives 80 + 25.6 = 105.6.
        double d = std::max(l.width, l.height) + 2 * py;
        return {d, d};
    }
    case Shape::double_circle: {
        // The extra 10 leaves room for the inner ring, which draw_shape puts 5 units inside the
        // outer one.
        double d = std::max(l.width, l.height) + 2 * py + 10;
        return {d, d};
    }
    case Shape::asymmetric:
        return {w + h / 4, h};
    case Shape::rhombus: {
        // A square diamond of side s holds a point (a, b) when |a| + |b| <= s / 2, so any s of at
        // least lw + lh keeps the label's corners inside. The 2 * py is a margin on top of that. 2
        // * font_size is the floor for tiny or empty labels.
        double s = l.width + l.height + 2 * py;
        return {std::max(s, 2 * font_size), std::max(s, 2 * font_size)};
    }
    case Shape::hexagon:
        return {w + h, h};
    case Shape::lean_right:
    case Shape::lean_left:
    case Shape::trapezoid:
    case Shape::inv_trapezoid:
        // For w = 121.6 and h = 45.6: min(45.6, 60.8) = 45.6, and 2 * 45.6 / 1.5 = 60.8 extra, for
        // a width of 182.4.
        return {w + 2 * std::min(h, w / 2) / 1.5, h};
    case Shape::document:
    case Shape::tagged_document:
        return {w, h + kWave};
    case Shape::lined_document:
        return {w + kRule, h + kWave};
    case Shape::documents:
        // Room for the two sheets behind, each offset kStack right and up. draw_shape draws every
        // sheet at the size less 2 * kStack.
        return {w + 2 * kStack, h + kWave + 2 * kStack};
    case Shape::processes:
        return {w + 2 * kStack, h + 2 * kStack};
    case Shape::manual_input:
        return {w, h + kWave};
    case Shape::paper_tape:
        return {w, h + 2 * kWave};
    case Shape::small_circle:
        return {14, 14};
    case Shape::filled_circle:
        return {10, 10};
    case Shape::framed_circle:
        return {16, 16};
    case Shape::crossed_circle:
        return {30, 30};
    case Shape::fork:
        return {70, 10};
    case Shape::hourglass:
    case Shape::hourglass_sideways:
        return {56, 56};
    case Shape::person:
        // The extra 34 holds the head and the gap above the body. label_offset moves the label
        // down by half of it, 17.
        return {std::max(w, 60.0), h + 34};
    case Shape::browser:
        // The extra 16 in height is the title bar that draw_shape draws 16 high.
        return {w + 8, h + 16};
    case Shape::console:
        return {w + 8, h + 16};
    case Shape::folder:
        // The extra 10 in height is the folder's tab.
        return {w + 8, h + 10};
    case Shape::bucket:
        return {w + h * 0.5, h + 16};
    case Shape::icon_placeholder:
    case Shape::image_placeholder:
        return {w, h}; // sized by the layout, which knows the picture's size
    case Shape::bolt:
        return {24, 40};
    case Shape::triangle:
    case Shape::flipped_triangle: {
        double tw = l.width + 2 * px;
        // The width is twice the padded label width. The height is at least twice the label height
        // plus padding, or 0.6 of that width, and label_offset moves the label a sixth of the
        // height towards the wide base.
        return {tw * 2, std::max(l.height * 2 + 2 * py, tw * 0.6)};
    }
    case Shape::text:
        // A plain text node gets only a 4-unit margin on each side, since nothing is drawn around
        // it.
        return {l.width + 8, l.height + 8};
    case Shape::notched_rect:
    case Shape::lined_rect:
        return {w + kRule, h};
    case Shape::notched_pentagon:
        return {w + kNotch, h + kNotch / 2};
    case Shape::brace_left:
    case Shape::brace_right:
        // Each brace takes 12 units: its spine is 6 units in and its tips reach 6 more.
        return {w + 12, h};
    case Shape::braces:
        return {w + 24, h};
    case Shape::delay:
        return {w + h / 2, h};
    case Shape::curved_trapezoid:
        return {w + h / 2, h};
    case Shape::divided_rect:
        return {w, h + kRule};
    case Shape::window_pane:
        return {w + kRule, h + kRule};
    case Shape::bow_rect:
        return {w + h * 0.4, h};
    case Shape::cloud:
        return {w * 1.25 + 10, h * 1.5};
    case Shape::bang:
        return {w * 1.5 + 10, h * 2 + 10};
    }
    // Reached for any shape value that the switch does not name.
    return {w, h};
}

bool shape_contains(Shape shape, Size n, Point p) {
    double hw = n.width / 2, hh = n.height / 2;
    switch (shape) {
    case Shape::circle:
    case Shape::double_circle:
    case Shape::small_circle:
    case Shape::filled_circle:
    case Shape::framed_circle:
    case Shape::crossed_circle:
        // Circles are drawn with the width as the diameter, so only hw is tested.
        return p.x * p.x + p.y * p.y <= hw * hw;
    case Shape::cloud:
        // The cloud is tested as the ellipse that fills its box.
        return (p.x * p.x) / (hw * hw) + (p.y * p.y) / (hh * hh) <= 1;
    case Shape::stadium:
    case Shape::delay: {
        // A straight middle with a half disc of radius hh at the right end, and also at the left
        // end for the stadium. The delay's left side is flat.
        double r = hh;
        if (std::abs(p.y) > hh || std::abs(p.x) > hw) return false;
        bool left_round = shape == Shape::stadium;
        if (p.x <= hw - r && (!left_round || p.x >= -(hw - r))) return true;
        if (!left_round && p.x < 0) return true;
        // The centre of the nearer end's circle. For a 100 by 40 stadium, r = 20 and the right
        // centre is at x = 30: (45, 10) gives 225 + 100 <= 400, inside, and (48, 15) gives 324 +
        // 225 > 400, outside.
        double cx = p.x > 0 ? hw - r : -(hw - r);
        return (p.x - cx) * (p.x - cx) + p.y * p.y <= r * r;
    }
    default:
        break;
    }
    // Other shapes are tested against their polygon, or failing that against the box.
    auto poly = polygon(shape, n);
    if (!poly.empty()) return in_polygon(poly, p);
    return std::abs(p.x) <= hw && std::abs(p.y) <= hh;
}

// Most offsets undo the extra room shape_size added, moving the label by half of it towards the
// part of the shape where it fits.
Point label_offset(Shape shape, Size n, double label_height) {
    switch (shape) {
    case Shape::document:
    case Shape::tagged_document:
        return {0, -kWave / 2};
    case Shape::lined_document:
        return {kRule / 2, -kWave / 2};
    case Shape::documents:
        // The front sheet is the lowest and leftmost one (i = 0 in draw_shape), so its centre is
        // kStack left of and kStack below the node's centre, and then raised by half a wave.
        return {-kStack, kStack - kWave / 2};
    case Shape::processes:
        return {-kStack, kStack};
    case Shape::manual_input:
        return {0, kWave / 2};
    case Shape::cylinder:
        // The visible body runs from the top face's lower edge, y + 2 * ry, to the box's bottom,
        // so its middle lies ry / 2 below the node's centre.
        return {0, cylinder_ry(n) / 2};
    case Shape::lined_cylinder:
        // The extra 4 is half of the second rim's 8-unit gap.
        return {0, cylinder_ry(n) / 2 + 4};
    case Shape::h_cylinder:
        return {-h_cylinder_rx(n) / 2, 0};
    case Shape::triangle:
        return {0, n.height / 6};
    case Shape::flipped_triangle:
        return {0, -n.height / 6};
    case Shape::asymmetric:
        return {n.height / 8, 0};
    case Shape::notched_rect:
    case Shape::lined_rect:
        return {kRule / 2, 0};
    case Shape::notched_pentagon:
        return {0, kNotch / 4};
    case Shape::divided_rect:
        return {0, kRule / 2};
    case Shape::window_pane:
        return {kRule / 2, kRule / 2};
    case Shape::brace_left:
        return {6, 0};
    case Shape::brace_right:
        return {-6, 0};
    case Shape::delay:
        return {-n.height / 4, 0};
    case Shape::curved_trapezoid:
        return {n.height / 8, 0};
    case Shape::person:
        return {0, 17};
    case Shape::browser:
    case Shape::console:
        return {0, 8};
    case Shape::folder:
        return {0, 5};
    case Shape::bucket:
        return {0, 6};
    case Shape::icon_placeholder:
    case Shape::image_placeholder:
        // The label sits at the bottom of the frame, under the picture's place.
        return {0, n.height / 2 - 4 - label_height / 2};
    default:
        return {0, 0};
    }
}

void draw_shape(svg::Writer& w, Shape shape, Point c, Size n, const svg::Paint& paint,
                const std::string& accent, double label_height) {
    // (x, y) is the top-left corner of the box and (x1, y1) the bottom-right one.
    double x = c.x - n.width / 2, y = c.y - n.height / 2;
    double x1 = x + n.width, y1 = y + n.height;
    svg::Paint lines = paint; // rules drawn over a filled outline
    lines.fill = "none";
    svg::Paint solid = paint; // markers filled with the line colour
    solid.fill = accent;
    solid.stroke = accent;
    switch (shape) {
    case Shape::rect:
        w.rect(x, y, n.width, n.height, 0, paint);
        return;
    case Shape::rounded:
        w.rect(x, y, n.width, n.height, 6, paint);
        return;
    case Shape::stadium:
        // Rounding the corners by half the height turns both ends into half circles.
        w.rect(x, y, n.width, n.height, n.height / 2, paint);
        return;
    case Shape::subroutine:
        w.rect(x, y, n.width, n.height, 0, paint);
        w.path(line_path({x + 8, y}, {x + 8, y1}) + line_path({x1 - 8, y}, {x1 - 8, y1}), lines);
        return;
    case Shape::cylinder:
    case Shape::lined_cylinder: {
        double rx = n.width / 2, ry = cylinder_ry(n);
        double top = y + ry, bottom = y1 - ry;
        // The outline starts at the left of the top cap, arcs over the top (sweep 1, clockwise on
        // screen) to the right, goes down the side, and arcs back along the bottom's front.
        w.path("M" + num(x) + "," + num(top) + "A" + num(rx) + "," + num(ry) + " 0 0 1 " + num(x1) +
                   "," + num(top) + "V" + num(bottom) + "A" + num(rx) + "," + num(ry) + " 0 0 1 " +
                   num(x) + "," + num(bottom) + "Z",
               paint);
        // The rim is the lower half of the top ellipse (sweep 0), drawn unfilled over the body so
        // the top reads as an open face.
        std::string rim = "M" + num(x) + "," + num(top) + "A" + num(rx) + "," + num(ry) +
                          " 0 0 0 " + num(x1) + "," + num(top);
        if (shape == Shape::lined_cylinder)
            rim += "M" + num(x) + "," + num(top + 8) + "A" + num(rx) + "," + num(ry) + " 0 0 0 " +
                   num(x1) + "," + num(top + 8);
        w.path(rim, lines);
        return;
    }
    case Shape::h_cylinder: {
        double rx = h_cylinder_rx(n), ry = n.height / 2;
        double left = x + rx, right = x1 - rx;
        // The same construction turned sideways: the caps are arcs of radius rx at both ends, and
        // the rim drawn next is the inner half of the right cap.
        w.path("M" + num(left) + "," + num(y) + "H" + num(right) + "A" + num(rx) + "," + num(ry) +
                   " 0 0 1 " + num(right) + "," + num(y1) + "H" + num(left) + "A" + num(rx) + "," +
                   num(ry) + " 0 0 1 " + num(left) + "," + num(y) + "Z",
               paint);
        w.path("M" + num(right) + "," + num(y) + "A" + num(rx) + "," + num(ry) + " 0 0 0 " +
                   num(right) + "," + num(y1),
               lines);
        return;
    }
    case Shape::circle:
        w.ellipse(c.x, c.y, n.width / 2, n.width / 2, paint);
        return;
    case Shape::double_circle:
        w.ellipse(c.x, c.y, n.width / 2, n.width / 2, paint);
        // The inner ring is 5 units inside the outer one, matching the 10 that shape_size added to
        // the diameter.
        w.ellipse(c.x, c.y, n.width / 2 - 5, n.width / 2 - 5, lines);
        return;
    case Shape::small_circle:
    case Shape::filled_circle:
        w.ellipse(c.x, c.y, n.width / 2, n.width / 2, solid);
        return;
    case Shape::framed_circle: {
        w.ellipse(c.x, c.y, n.width / 2, n.width / 2, paint);
        svg::Paint dot = solid;
        dot.stroke = "none";
        // A dot 4 units smaller in radius, filled with the accent and not stroked, sits inside a
        // ring in the node's paint.
        w.ellipse(c.x, c.y, n.width / 2 - 4, n.width / 2 - 4, dot);
        return;
    }
    case Shape::crossed_circle: {
        w.ellipse(c.x, c.y, n.width / 2, n.width / 2, paint);
        // With d = r times the square root of one half, the ends of both diagonal lines lie on the
        // circle at 45 degrees.
        double d = n.width / 2 * std::sqrt(0.5);
        w.path(line_path({c.x - d, c.y - d}, {c.x + d, c.y + d}) +
                   line_path({c.x - d, c.y + d}, {c.x + d, c.y - d}),
               lines);
        return;
    }
    case Shape::fork:
        w.rect(x, y, n.width, n.height, 0, solid);
        return;
    case Shape::document:
    case Shape::tagged_document:
    case Shape::lined_document:
        w.path(document_path(x, y, n.width, n.height), paint);
        if (shape == Shape::lined_document)
            w.path(line_path({x + kRule, y}, {x + kRule, y1 - kWave}), lines);
        if (shape == Shape::tagged_document)
            w.path(line_path({x1 - 14, y1 - kWave * 1.2}, {x1, y1 - kWave * 2.4}), lines);
        return;
    case Shape::documents:
        // The back sheet (i = 2: right and at the top) is painted first, so each later sheet
        // covers it and the front sheet ends up whole.
        for (int i = 2; i >= 0; --i)
            w.path(document_path(x + i * kStack, y + (2 - i) * kStack, n.width - 2 * kStack,
                                 n.height - 2 * kStack),
                   paint);
        return;
    case Shape::processes:
        for (int i = 2; i >= 0; --i)
            w.rect(x + i * kStack, y + (2 - i) * kStack, n.width - 2 * kStack,
                   n.height - 2 * kStack, 0, paint);
        return;
    case Shape::paper_tape: {
        // The control points swap sides when the edge runs right to left. The bottom edge, drawn
        // from x1 back to x, therefore rises and falls at the same x as the top edge, and the two
        // edges stay parallel.
        auto wave = [&](double from_x, double to_x, double base) {
            double w3 = (to_x - from_x);
            return "C" + num(from_x + w3 * 0.35) + "," +
                   num(base + 1.3 * kWave * (to_x > from_x ? -1 : 1)) + " " +
                   num(from_x + w3 * 0.65) + "," +
                   num(base - 1.3 * kWave * (to_x > from_x ? -1 : 1)) + " " + num(to_x) + "," +
                   num(base);
        };
        // Both wave baselines sit kWave / 2 inside the box, which shape_size enlarged by 2 * kWave
        // for this shape.
        double top = y + kWave / 2, bottom = y1 - kWave / 2;
        w.path("M" + num(x) + "," + num(top) + wave(x, x1, top) + "V" + num(bottom) +
                   wave(x1, x, bottom) + "Z",
               paint);
        return;
    }
    case Shape::lined_rect:
        w.rect(x, y, n.width, n.height, 0, paint);
        w.path(line_path({x + kRule, y}, {x + kRule, y1}), lines);
        return;
    case Shape::divided_rect:
        w.rect(x, y, n.width, n.height, 0, paint);
        w.path(line_path({x, y + kRule}, {x1, y + kRule}), lines);
        return;
    case Shape::window_pane:
        w.rect(x, y, n.width, n.height, 0, paint);
        w.path(line_path({x, y + kRule}, {x1, y + kRule}) +
                   line_path({x + kRule, y}, {x + kRule, y1}),
               lines);
        return;
    case Shape::tagged_rect: {
        w.rect(x, y, n.width, n.height, 0, paint);
        // The corner tag is 12 units, or a third of the height for short nodes.
        double t = std::min(12.0, n.height / 3);
        w.polygon({{x1 - t, y1}, {x1, y1}, {x1, y1 - t}}, lines);
        return;
    }
    case Shape::datastore: {
        svg::Paint fill = paint;
        fill.stroke = "none";
        // A datastore is filled without a border. Only its top and bottom edges are drawn, as
        // rules.
        w.rect(x, y, n.width, n.height, 0, fill);
        w.path(line_path({x, y}, {x1, y}) + line_path({x, y1}, {x1, y1}), lines);
        return;
    }
    case Shape::delay: {
        double r = n.height / 2;
        // A flat left side and a half-circle right end of radius half the height, matching
        // shape_contains.
        w.path("M" + num(x) + "," + num(y) + "H" + num(x1 - r) + "A" + num(r) + "," + num(r) +
                   " 0 0 1 " + num(x1 - r) + "," + num(y1) + "H" + num(x) + "Z",
               paint);
        return;
    }
    case Shape::curved_trapezoid: {
        double r = n.height / 2, s = n.height / 4;
        // The left side comes to a point at mid-height, s units left of the flat edges' ends. The
        // right end is a half circle.
        w.path("M" + num(x + s) + "," + num(y) + "H" + num(x1 - r) + "A" + num(r) + "," + num(r) +
                   " 0 0 1 " + num(x1 - r) + "," + num(y1) + "H" + num(x + s) + "L" + num(x) + "," +
                   num(c.y) + "Z",
               paint);
        return;
    }
    case Shape::bow_rect: {
        double k = n.height * 0.2;
        // Quadratic curves make both vertical sides bend towards the left: the right side's
        // control point, 2k inside, makes it hollow, and the left one's, 2k further out than its
        // ends, makes it bulge.
        w.path("M" + num(x + k) + "," + num(y) + "H" + num(x1) + "Q" + num(x1 - 2 * k) + "," +
                   num(c.y) + " " + num(x1) + "," + num(y1) + "H" + num(x + k) + "Q" + num(x - k) +
                   "," + num(c.y) + " " + num(x + k) + "," + num(y) + "Z",
               paint);
        return;
    }
    case Shape::brace_left:
    case Shape::brace_right:
    case Shape::braces: {
        svg::Paint back = paint;
        back.stroke = "none";
        // A faint background at 40% of the fill's opacity, with no border, shows the node's area
        // between the braces.
        back.fill_opacity *= 0.4;
        w.rect(x, y, n.width, n.height, 0, back);
        std::string d;
        // brace_left draws only the opening brace and brace_right only the closing one. braces
        // passes both tests and gets both.
        if (shape != Shape::brace_right) d += brace_path(x + 6, y, y1, true);
        if (shape != Shape::brace_left) d += brace_path(x1 - 6, y, y1, false);
        w.path(d, lines);
        return;
    }
    case Shape::cloud: {
        // Bumps around an ellipse.
        std::string d;
        // Ten arcs join points on an ellipse slightly inside the box. Each arc's control point
        // sits 1.3 times further out at the middle angle, and i = bumps returns to the starting
        // point.
        const int bumps = 10;
        double rx = n.width / 2 * 0.86, ry = n.height / 2 * 0.8;
        for (int i = 0; i <= bumps; ++i) {
            double a = 2 * M_PI * i / bumps;
            Point p{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
            if (i == 0) {
                d = "M" + num(p.x) + "," + num(p.y);
                continue;
            }
            double am = 2 * M_PI * (i - 0.5) / bumps;
            Point q{c.x + rx * 1.3 * std::cos(am), c.y + ry * 1.3 * std::sin(am)};
            d += "Q" + num(q.x) + "," + num(q.y) + " " + num(p.x) + "," + num(p.y);
        }
        w.path(d + "Z", paint);
        return;
    }
    case Shape::person: {
        // A head over rounded shoulders; the label sits in the body.
        double r = 13, body_top = y + 2 * r + 4;
        // The head, radius 13, is centred 14 below the top. The body starts 30 below the top and
        // has its corners rounded by 14.
        w.ellipse(c.x, y + r + 1, r, r, paint);
        w.rect(x, body_top, n.width, y1 - body_top, 14, paint);
        return;
    }
    case Shape::browser: {
        // A window with an address bar and three buttons.
        double bar = 16;
        w.rect(x, y, n.width, n.height, 4, paint);
        w.path(line_path({x, y + bar}, {x1, y + bar}), lines);
        for (int i = 0; i < 3; ++i)
            w.ellipse(x + 8 + i * 8, y + bar / 2, 2.5, 2.5, solid);
        svg::Paint field = lines;
        w.rect(x + 34, y + 4, std::max(0.0, n.width - 42), bar - 8, 3, field);
        return;
    }
    case Shape::console: {
        // A terminal: a title bar and a prompt.
        double bar = 16;
        w.rect(x, y, n.width, n.height, 4, paint);
        // In the bar, an open chevron and a short underscore form the prompt.
        w.path(line_path({x, y + bar}, {x1, y + bar}) + "M" + num(x + 6) + "," + num(y + 4) + "L" +
                   num(x + 11) + "," + num(y + 8) + "L" + num(x + 6) + "," + num(y + 12) +
                   line_path({x + 13, y + 12}, {x + 20, y + 12}),
               lines);
        return;
    }
    case Shape::folder: {
        // The tab is 40% of the width, at most 50, and 10 high, with its right edge slanting down
        // over 6 units.
        double tab = std::min(n.width * 0.4, 50.0), t = 10;
        w.path("M" + num(x) + "," + num(y + t) + "V" + num(y + 2) + "Q" + num(x) + "," + num(y) +
                   " " + num(x + 2) + "," + num(y) + "H" + num(x + tab - 6) + "L" + num(x + tab) +
                   "," + num(y + t) + "H" + num(x1) + "V" + num(y1) + "H" + num(x) + "Z",
               paint);
        return;
    }
    case Shape::bucket: {
        // A pail: an open rim over sides that narrow towards the bottom.
        double rim = 8, inset = n.height * 0.25;
        // The sides narrow by a quarter of the height at each side towards a bottom arc. The rim's
        // ellipse is drawn afterwards, over the top, so the pail reads as open.
        w.path("M" + num(x) + "," + num(y + rim) + "L" + num(x + inset) + "," + num(y1 - rim) +
                   "A" + num(n.width / 2 - inset) + "," + num(rim) + " 0 0 0 " + num(x1 - inset) +
                   "," + num(y1 - rim) + "L" + num(x1) + "," + num(y + rim) + "Z",
               paint);
        w.ellipse(c.x, y + rim, n.width / 2, rim, paint);
        return;
    }
    case Shape::icon_placeholder:
    case Shape::image_placeholder: {
        // The picture's place: a dashed frame with a small landscape (image) or a
        // circle (icon) in it, so the reader sees that something is missing there.
        svg::Paint frame = lines;
        frame.dasharray = "4 3";
        double label_h = label_height;
        // The picture's height is the node's height less 4-unit margins at the top and the bottom,
        // less the label and a 6-unit gap when there is a label. For 100 by 80 with a 20-high
        // label: ph = 46, an icon's width is min(92, 46) = 46, and an image's width is 92.
        double ph = n.height - 8 - label_h - (label_h > 0 ? 6 : 0);
        double pw = std::min(n.width - 8, shape == Shape::icon_placeholder ? ph : n.width - 8);
        double px = c.x - pw / 2, py = y + 4;
        svg::Paint back = paint;
        back.stroke = "none";
        back.fill_opacity *= 0.5;
        w.rect(x, y, n.width, n.height, 6, back);
        w.rect(px, py, pw, ph, 6, frame);
        // The shorter side sizes the icon's circle and the image's small sun.
        double m = std::min(pw, ph);
        if (shape == Shape::icon_placeholder) {
            w.ellipse(px + pw / 2, py + ph / 2, m * 0.25, m * 0.25, lines);
        } else {
            w.polygon({{px + pw * 0.2, py + ph * 0.75},
                       {px + pw * 0.45, py + ph * 0.4},
                       {px + pw * 0.65, py + ph * 0.65},
                       {px + pw * 0.8, py + ph * 0.5},
                       {px + pw * 0.8, py + ph * 0.75}},
                      lines);
            w.ellipse(px + pw * 0.7, py + ph * 0.3, m * 0.07, m * 0.07, lines);
        }
        return;
    }
    case Shape::text:
        // Nothing is drawn for a text node; only its label appears.
        return;
    default:
        break;
    }
    // Shapes left to here are drawn from their polygon moved to the centre, with the bolt filled
    // in the accent colour, or as a plain rectangle when there is no polygon.
    auto poly = polygon(shape, n);
    if (!poly.empty())
        w.polygon(moved(poly, c), shape == Shape::bolt ? solid : paint);
    else
        w.rect(x, y, n.width, n.height, 0, paint);
}

} // namespace mermaid::flowchart
