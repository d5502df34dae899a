// Small helpers for writing SVG that QtSvg draws faithfully: presentation attributes
// only, #rrggbb colours with separate opacities, one font family, one <text> per line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mermaid::svg {

// Escapes text for element content and double-quoted attribute values.
std::string escape(std::string_view text);
// A number with at most two decimals and no trailing zeros.
std::string num(double v);

struct Point {
    double x = 0;
    double y = 0;
};

// How a shape is filled and stroked. Colours are "#rrggbb" or "none".
struct Paint {
    std::string fill = "none";
    std::string stroke = "none";
    double stroke_width = 1;
    double fill_opacity = 1;
    double stroke_opacity = 1;
    std::string dasharray; // numbers separated by spaces, or empty
};

struct Font {
    std::string family;
    double size = 14;
    std::string color;
    bool bold = false;
    bool italic = false;
    double opacity = 1;
};

enum class Anchor { start, middle, end };

class Writer {
    static std::string styled_runs(std::string_view content, const Font& f);
    void plain_text(double x, double y, std::string_view content, const Font& f, Anchor a);

public:
    // Opens the document; the opening tag comes first, with width, height and viewBox.
    Writer(double width, double height);
    void rect(double x, double y, double w, double h, double rx, const Paint& p);
    void ellipse(double cx, double cy, double rx, double ry, const Paint& p);
    void path(std::string_view d, const Paint& p);
    void polygon(const std::vector<Point>& points, const Paint& p);
    void line(Point a, Point b, const Paint& p);
    // One line of text whose baseline is at y.
    void text(double x, double y, std::string_view content, const Font& f, Anchor a);
    void begin_group(std::string_view id_class);
    // A group turned by `degrees` (clockwise) around a point, e.g. for axis titles that
    // run upwards; closed with end_group().
    void begin_rotation(double degrees, Point centre);
    void end_group();
    std::string finish();

private:
    void paint(const Paint& p);
    std::string out_;
};

} // namespace mermaid::svg
