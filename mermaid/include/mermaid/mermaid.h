// A Mermaid renderer: strict parsing, layout and SVG drawing, without a display.
//
//   auto parsed = mermaid::parse(source);            // diagram or error
//   auto laid = mermaid::layout(*parsed.diagram, mermaid::LayoutConfig{}, theme);
//   std::string svg = mermaid::render_svg(*laid, theme);
//
// A layout can be drawn with several themes that share fonts and sizes (light and dark).
// The functions may be called from several threads at once.
#pragma once

#include "mermaid/theme.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mermaid {

struct LayoutConfig {
    double node_spacing = 50;   // between neighbours in one rank
    double rank_spacing = 50;   // between ranks
    double diagram_padding = 8; // around the whole picture
    double wrap_width = 200;    // labels longer than this break into lines
};

struct ParseError {
    int line = 0;   // 1-based
    int column = 0; // 1-based, in characters
    std::string message;
};

class Layout;

// A parsed diagram of one family. Concrete types live in the family folders.
class Diagram {
public:
    virtual ~Diagram() = default;
    virtual std::string_view family() const = 0;
    virtual std::unique_ptr<Layout> layout(const LayoutConfig& config,
                                           const Theme& theme) const = 0;

    // Colours the diagram's configuration sets (themeVariables), as (name, "#rrggbb");
    // render_svg applies them over the theme it is given.
    std::vector<std::pair<std::string, std::string>> theme_variables;
};

// A diagram with every position fixed, ready to draw.
class Layout {
public:
    virtual ~Layout() = default;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual std::string svg(const Theme& theme) const = 0;

    std::vector<std::pair<std::string, std::string>> theme_variables; // from the diagram
};

struct ParseResult {
    std::unique_ptr<Diagram> diagram; // null on error
    ParseError error;
    explicit operator bool() const { return diagram != nullptr; }
};

// Parses a whole source. Anything the syntax does not allow is an error, and so is a
// diagram type this library does not draw.
ParseResult parse(std::string_view source);

// Lays the diagram out; null when it cannot be laid out.
std::unique_ptr<Layout> layout(const Diagram& diagram, const LayoutConfig& config,
                               const Theme& theme);

// Why the last layout() on this thread returned null, for people: e.g. that the graph
// takes longer to lay out than the time limit allows. Empty after a success.
std::string last_layout_error();

// The SVG document of a layout. It starts with the opening <svg> tag, which carries
// width, height and viewBox.
std::string render_svg(const Layout& layout, const Theme& theme);

// "line:column: message", for people.
std::string describe(const ParseError& error);

} // namespace mermaid
