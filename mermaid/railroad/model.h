// Railroad (syntax) diagrams: grammar rules drawn as tracks through terminals and
// non-terminals, with choices, optional and repeated parts. The rules come in one of four
// notations (Mermaid's constructor form, EBNF, ABNF or PEG); all parse to this model.
#pragma once

#include "common/svg.h"
#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::railroad {

enum class Notation { constructors, ebnf, abnf, peg };

struct Node {
    enum class Kind {
        terminal,
        nonterminal,
        special, // a description rather than a symbol: "? letter ?", <prose>, [a-z], .
        sequence,
        choice,
        optional,
        one_or_more,
        zero_or_more,
        predicate, // PEG's &item and !item: a check that reads nothing
        skip,      // an empty track
    };
    Kind kind = Kind::skip;
    std::string text;        // terminals, non-terminals, specials; "and"/"not" for predicates
    std::string repeat;      // a count for repetitions, e.g. "2 to 4 times"
    std::vector<Node> items; // sequence and choice; one item for the wrappers
};

struct Rule {
    std::string name;
    Node body;
};

class Railroad : public Diagram {
public:
    std::string title;
    Notation notation = Notation::constructors;
    std::vector<Rule> rules;

    std::string_view family() const override { return "railroad"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

// What the picture is made of: boxes with text, and the track as path data.
struct TrackBox {
    double x = 0, y = 0, w = 0, h = 0;
    Node::Kind kind = Node::Kind::terminal;
    std::string text;
};

struct TrackLabel {
    double x = 0, y = 0; // centre of the text
    std::string text;
    bool bold = false;
    svg::Anchor anchor = svg::Anchor::middle;
};

class RailroadLayout : public Layout {
public:
    double w = 0, h = 0;
    double font_size = 14, small_font_size = 12, title_font_size = 18;
    std::string title;
    double title_y = 0;
    std::vector<std::string> tracks;             // path data
    std::vector<svg::Point> ends;                // start and end dots of each rule
    std::vector<std::vector<svg::Point>> arrows; // heads on the loops' way back
    std::vector<TrackBox> boxes;
    std::vector<TrackBox> frames; // dashed frames of predicates
    std::vector<TrackLabel> labels;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::railroad
