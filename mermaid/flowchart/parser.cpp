// The flowchart grammar, parsed strictly: anything it does not allow is an error with
// the position where reading stopped.
#include "common/config.h"
#include "common/source.h"
#include "common/statement_parser.h"
#include "flowchart/labels.h"
#include "flowchart/model.h"

#include <algorithm>
#include <cctype>

namespace mermaid::flowchart {
namespace {

constexpr size_t kMaxEdges = 500;

bool core_id_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

struct ShapeName {
    std::string_view name;
    Shape shape;
};
// Every shape name and alias Mermaid registers for the "@{ shape: … }" form.
constexpr ShapeName kShapeNames[] = {
    {"rect", Shape::rect},
    {"proc", Shape::rect},
    {"process", Shape::rect},
    {"rectangle", Shape::rect},
    {"rounded", Shape::rounded},
    {"event", Shape::rounded},
    {"stadium", Shape::stadium},
    {"terminal", Shape::stadium},
    {"pill", Shape::stadium},
    {"fr-rect", Shape::subroutine},
    {"subprocess", Shape::subroutine},
    {"subproc", Shape::subroutine},
    {"framed-rectangle", Shape::subroutine},
    {"subroutine", Shape::subroutine},
    {"cyl", Shape::cylinder},
    {"db", Shape::cylinder},
    {"database", Shape::cylinder},
    {"cylinder", Shape::cylinder},
    {"datastore", Shape::datastore},
    {"data-store", Shape::datastore},
    {"circle", Shape::circle},
    {"circ", Shape::circle},
    {"bang", Shape::bang},
    {"cloud", Shape::cloud},
    {"diam", Shape::rhombus},
    {"decision", Shape::rhombus},
    {"diamond", Shape::rhombus},
    {"question", Shape::rhombus},
    {"hex", Shape::hexagon},
    {"hexagon", Shape::hexagon},
    {"prepare", Shape::hexagon},
    {"lean-r", Shape::lean_right},
    {"lean-right", Shape::lean_right},
    {"in-out", Shape::lean_right},
    {"lean-l", Shape::lean_left},
    {"lean-left", Shape::lean_left},
    {"out-in", Shape::lean_left},
    {"trap-b", Shape::trapezoid},
    {"priority", Shape::trapezoid},
    {"trapezoid-bottom", Shape::trapezoid},
    {"trapezoid", Shape::trapezoid},
    {"trap-t", Shape::inv_trapezoid},
    {"manual", Shape::inv_trapezoid},
    {"trapezoid-top", Shape::inv_trapezoid},
    {"inv-trapezoid", Shape::inv_trapezoid},
    {"dbl-circ", Shape::double_circle},
    {"double-circle", Shape::double_circle},
    {"text", Shape::text},
    {"notch-rect", Shape::notched_rect},
    {"card", Shape::notched_rect},
    {"notched-rectangle", Shape::notched_rect},
    {"lin-rect", Shape::lined_rect},
    {"lined-rectangle", Shape::lined_rect},
    {"lined-process", Shape::lined_rect},
    {"lin-proc", Shape::lined_rect},
    {"shaded-process", Shape::lined_rect},
    {"sm-circ", Shape::small_circle},
    {"start", Shape::small_circle},
    {"small-circle", Shape::small_circle},
    {"fr-circ", Shape::framed_circle},
    {"stop", Shape::framed_circle},
    {"framed-circle", Shape::framed_circle},
    {"fork", Shape::fork},
    {"join", Shape::fork},
    {"hourglass", Shape::hourglass},
    {"collate", Shape::hourglass},
    {"brace", Shape::brace_left},
    {"comment", Shape::brace_left},
    {"brace-l", Shape::brace_left},
    {"brace-r", Shape::brace_right},
    {"braces", Shape::braces},
    {"bolt", Shape::bolt},
    {"com-link", Shape::bolt},
    {"lightning-bolt", Shape::bolt},
    {"doc", Shape::document},
    {"document", Shape::document},
    {"delay", Shape::delay},
    {"half-rounded-rectangle", Shape::delay},
    {"h-cyl", Shape::h_cylinder},
    {"das", Shape::h_cylinder},
    {"horizontal-cylinder", Shape::h_cylinder},
    {"lin-cyl", Shape::lined_cylinder},
    {"disk", Shape::lined_cylinder},
    {"lined-cylinder", Shape::lined_cylinder},
    {"curv-trap", Shape::curved_trapezoid},
    {"curved-trapezoid", Shape::curved_trapezoid},
    {"display", Shape::curved_trapezoid},
    {"div-rect", Shape::divided_rect},
    {"div-proc", Shape::divided_rect},
    {"divided-rectangle", Shape::divided_rect},
    {"divided-process", Shape::divided_rect},
    {"tri", Shape::triangle},
    {"extract", Shape::triangle},
    {"triangle", Shape::triangle},
    {"win-pane", Shape::window_pane},
    {"internal-storage", Shape::window_pane},
    {"window-pane", Shape::window_pane},
    {"f-circ", Shape::filled_circle},
    {"junction", Shape::filled_circle},
    {"filled-circle", Shape::filled_circle},
    {"notch-pent", Shape::notched_pentagon},
    {"loop-limit", Shape::notched_pentagon},
    {"notched-pentagon", Shape::notched_pentagon},
    {"flip-tri", Shape::flipped_triangle},
    {"manual-file", Shape::flipped_triangle},
    {"flipped-triangle", Shape::flipped_triangle},
    {"sl-rect", Shape::manual_input},
    {"manual-input", Shape::manual_input},
    {"sloped-rectangle", Shape::manual_input},
    {"docs", Shape::documents},
    {"documents", Shape::documents},
    {"st-doc", Shape::documents},
    {"stacked-document", Shape::documents},
    {"st-rect", Shape::processes},
    {"procs", Shape::processes},
    {"processes", Shape::processes},
    {"stacked-rectangle", Shape::processes},
    {"bow-rect", Shape::bow_rect},
    {"stored-data", Shape::bow_rect},
    {"bow-tie-rectangle", Shape::bow_rect},
    {"cross-circ", Shape::crossed_circle},
    {"summary", Shape::crossed_circle},
    {"crossed-circle", Shape::crossed_circle},
    {"tag-doc", Shape::tagged_document},
    {"tagged-document", Shape::tagged_document},
    {"tag-rect", Shape::tagged_rect},
    {"tagged-rectangle", Shape::tagged_rect},
    {"tag-proc", Shape::tagged_rect},
    {"tagged-process", Shape::tagged_rect},
    {"flag", Shape::paper_tape},
    {"paper-tape", Shape::paper_tape},
    {"odd", Shape::asymmetric},
    {"lin-doc", Shape::lined_document},
    {"lined-document", Shape::lined_document},
    {"person", Shape::person},
    {"actor", Shape::person},
    {"browser", Shape::browser},
    {"console", Shape::console},
    {"folder", Shape::folder},
    {"directory", Shape::folder},
    {"bucket", Shape::bucket},
    {"icon", Shape::icon_placeholder},
    {"iconSquare", Shape::icon_placeholder},
    {"iconCircle", Shape::icon_placeholder},
    {"iconRounded", Shape::icon_placeholder},
    {"imageSquare", Shape::image_placeholder},
    {"image", Shape::image_placeholder},
};

class Parser {
public:
    Parser(const Source& src, Flowchart& chart) : s_(src.text), chart_(chart) {}

    void run() {
        header();
        while (true) {
            skip_separators();
            if (at_end()) break;
            statement();
        }
        if (!open_.empty())
            fail(open_start_.back(),
                 "subgraph \"" + chart_.subgraphs[open_.back()].id + "\" is never closed with end");
        finish();
    }

    [[noreturn]] void fail(size_t at, std::string message) { parse_fail(at, std::move(message)); }

private:
    // ---- characters
    bool at_end() const { return pos_ >= s_.size(); }
    char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
    bool at_terminator() const { return at_end() || peek() == '\n' || peek() == ';'; }
    void skip_blanks() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r'))
            ++pos_;
    }
    void skip_separators() {
        while (!at_end() && std::isspace(static_cast<unsigned char>(peek())))
            ++pos_;
        while (!at_end() && (peek() == ';' || std::isspace(static_cast<unsigned char>(peek()))))
            ++pos_;
    }
    bool starts_with(std::string_view w) const { return s_.substr(pos_, w.size()) == w; }
    // A keyword followed by a blank or the end of the statement.
    bool keyword(std::string_view w) {
        if (!starts_with(w)) return false;
        char after = pos_ + w.size() < s_.size() ? s_[pos_ + w.size()] : '\n';
        if (after != ' ' && after != '\t' && after != '\n' && after != ';' && after != '\r' &&
            !(w.back() == ':'))
            return false;
        pos_ += w.size();
        return true;
    }
    void expect_end_of_statement(const char* what) {
        skip_blanks();
        if (!at_terminator()) fail(pos_, std::string("unexpected text after ") + what);
    }
    std::string_view rest_of_statement(bool stop_at_semicolon = true) {
        size_t start = pos_;
        while (!at_end() && peek() != '\n' && !(stop_at_semicolon && peek() == ';'))
            ++pos_;
        std::string_view r = s_.substr(start, pos_ - start);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r'))
            r.remove_suffix(1);
        return r;
    }

    // ---- header and statements
    void header() {
        skip_separators();
        size_t start = pos_;
        if (!keyword("flowchart-elk") && !keyword("flowchart") && !keyword("graph"))
            fail(start, "a flowchart starts with \"flowchart\" or \"graph\"");
        skip_blanks();
        if (!at_terminator()) {
            auto d = direction_word();
            if (!d) fail(pos_, "unknown direction; use TB, TD, BT, LR or RL");
            chart_.direction = *d;
            expect_end_of_statement("the direction");
        }
    }

    std::optional<Direction> direction_word() {
        static const std::pair<std::string_view, Direction> words[] = {
            {"TB", Direction::TB}, {"TD", Direction::TB}, {"BT", Direction::BT},
            {"LR", Direction::LR}, {"RL", Direction::RL}, {">", Direction::LR},
            {"<", Direction::RL},  {"^", Direction::BT},  {"v", Direction::TB}};
        for (auto& [w, d] : words) {
            if (!starts_with(w)) continue;
            char after = pos_ + w.size() < s_.size() ? s_[pos_ + w.size()] : '\n';
            if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == ';') {
                pos_ += w.size();
                return d;
            }
        }
        return {};
    }

    void statement() {
        size_t start = pos_;
        if (keyword("subgraph")) return subgraph(start);
        if (keyword("end")) {
            if (open_.empty()) fail(start, "\"end\" without an open subgraph");
            close_subgraph();
            return expect_end_of_statement("end");
        }
        if (keyword("direction")) {
            skip_blanks();
            auto d = direction_word();
            if (!d) fail(pos_, "unknown direction; use TB, TD, BT, LR or RL");
            if (open_.empty())
                chart_.direction = *d;
            else
                chart_.subgraphs[open_.back()].direction = *d;
            return expect_end_of_statement("the direction");
        }
        if (keyword("classDef")) return class_def();
        if (keyword("class")) return class_statement();
        if (keyword("style")) return style_statement();
        if (keyword("linkStyle")) return link_style();
        if (keyword("click") || keyword("callback")) {
            // Interactions are accepted but never turned into links or scripts.
            skip_blanks();
            if (at_terminator()) fail(pos_, "click needs a node id");
            rest_of_statement(false);
            return;
        }
        if (keyword("accTitle:") || keyword("accDescr:")) {
            rest_of_statement(false);
            return;
        }
        if (keyword("accDescr")) {
            skip_blanks();
            if (peek() != '{') fail(pos_, "expected \":\" or \"{\" after accDescr");
            size_t close = s_.find('}', pos_);
            if (close == std::string_view::npos)
                fail(pos_, "accDescr block is never closed with }");
            pos_ = close + 1;
            return expect_end_of_statement("the description");
        }
        vertex_statement();
    }

    // ---- subgraphs
    void subgraph(size_t start) {
        Subgraph sg;
        skip_blanks();
        if (at_terminator()) {
            sg.id = "subGraph" + std::to_string(chart_.subgraphs.size());
        } else if (peek() == '"') {
            auto [text, quoted] = quoted_text();
            sg.title = decode_label(text, true);
            sg.id = sg.title;
        } else {
            size_t id_start = pos_;
            while (!at_terminator() && peek() != '[')
                ++pos_;
            std::string_view head = s_.substr(id_start, pos_ - id_start);
            while (!head.empty() &&
                   (head.back() == ' ' || head.back() == '\t' || head.back() == '\r'))
                head.remove_suffix(1);
            if (peek() == '[') {
                if (head.empty()) fail(pos_, "a subgraph title in brackets needs an id before it");
                ++pos_;
                skip_blanks();
                std::string_view text;
                bool quoted = false;
                if (peek() == '"') {
                    std::tie(text, quoted) = quoted_text();
                    skip_blanks();
                    if (peek() != ']') fail(pos_, "expected \"]\" after the subgraph title");
                } else {
                    size_t t = pos_;
                    while (!at_terminator() && peek() != ']')
                        ++pos_;
                    if (peek() != ']')
                        fail(t - 1, "the subgraph title opened here is never closed with ]");
                    text = s_.substr(t, pos_ - t);
                }
                ++pos_;
                sg.id = std::string(head);
                sg.title = decode_label(text, quoted);
            } else {
                sg.id = std::string(head);
                sg.title = decode_label(head, false);
            }
            for (char c : sg.id)
                if (c == '"' || c == '(' || c == ')' || c == '{' || c == '}' || c == ']')
                    fail(id_start, "a subgraph id may not contain \"" + std::string(1, c) + "\"");
        }
        expect_end_of_statement("the subgraph title");
        if (chart_.subgraph_index.count(sg.id))
            fail(start, "subgraph \"" + sg.id + "\" is defined twice");
        sg.parent = open_.empty() ? -1 : static_cast<int>(open_.back());
        if (!open_.empty()) chart_.subgraphs[open_.back()].mentioned.push_back(sg.id);
        chart_.subgraph_index[sg.id] = chart_.subgraphs.size();
        open_.push_back(chart_.subgraphs.size());
        open_start_.push_back(start);
        chart_.subgraphs.push_back(std::move(sg));
    }

    void close_subgraph() {
        Subgraph& sg = chart_.subgraphs[open_.back()];
        // A node belongs to the innermost subgraph that names it first; inner subgraphs
        // close first and so claim their nodes before their parents do.
        for (const std::string& id : sg.mentioned) {
            if (claimed_.count(id) || chart_.subgraph_index.count(id)) continue;
            claimed_.insert({id, open_.back()});
            sg.nodes.push_back(id);
        }
        open_.pop_back();
        open_start_.pop_back();
    }

    void mention(const std::string& id) {
        for (size_t sg : open_)
            chart_.subgraphs[sg].mentioned.push_back(id);
    }

    // ---- nodes
    std::string node_id() {
        size_t start = pos_;
        while (!at_end()) {
            char c = peek();
            if (core_id_char(c)) {
                ++pos_;
            } else if ((c == '-' || c == '.') && pos_ > start && core_id_char(peek(1))) {
                ++pos_;
            } else {
                break;
            }
        }
        if (pos_ == start) {
            if (at_terminator()) fail(pos_, "expected a node id");
            fail(pos_, "expected a node id, found \"" + std::string(1, peek()) + "\"");
        }
        std::string id(s_.substr(start, pos_ - start));
        if (id == "end" || id == "subgraph")
            fail(start, "\"" + id + "\" is a keyword and cannot be a node id");
        return id;
    }

    std::pair<std::string_view, bool> quoted_text() {
        size_t open = pos_;
        ++pos_;
        size_t close = s_.find('"', pos_);
        if (close == std::string_view::npos) fail(open, "the quote opened here is never closed");
        std::string_view text = s_.substr(pos_, close - pos_);
        pos_ = close + 1;
        return {text, true};
    }

    // Text up to `closer`, quoted or plain; plain text may not contain brackets or quotes.
    std::pair<std::string_view, bool> shape_text(std::string_view closer, size_t open_at) {
        skip_blanks();
        if (peek() == '"') {
            auto r = quoted_text();
            skip_blanks();
            if (!starts_with(closer))
                fail(pos_, "expected \"" + std::string(closer) + "\" after the quoted label");
            pos_ += closer.size();
            return r;
        }
        size_t start = pos_;
        size_t end = s_.find(closer, pos_);
        size_t nl = s_.find('\n', pos_);
        if (end == std::string_view::npos || (nl != std::string_view::npos && nl < end))
            fail(open_at,
                 "the label opened here is never closed with \"" + std::string(closer) + "\"");
        std::string_view text = s_.substr(start, end - start);
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '"' || c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}')
                fail(start + i, "\"" + std::string(1, c) +
                                    "\" is not allowed in a label; put the label in double quotes");
        }
        pos_ = end + closer.size();
        return {text, false};
    }

    Node& node_ref(const std::string& id) {
        auto it = chart_.node_index.find(id);
        if (it != chart_.node_index.end()) return chart_.nodes[it->second];
        chart_.node_index[id] = chart_.nodes.size();
        Node n;
        n.id = id;
        n.label = id;
        chart_.nodes.push_back(std::move(n));
        return chart_.nodes.back();
    }

    void define(Node& n, Shape shape, std::string_view text, bool quoted) {
        n.shape = shape;
        n.label = decode_label(text, quoted);
        n.defined = true;
    }

    // One node: id, then an optional shape with its label or @{...}, then :::classes.
    std::string node() {
        size_t start = pos_;
        std::string id = node_id();
        Node* n = &node_ref(id);
        size_t save = pos_;
        skip_blanks();
        size_t at = pos_;
        struct Bracket {
            std::string_view open, close;
            Shape shape;
        };
        static constexpr Bracket kBrackets[] = {
            {"(((", ")))", Shape::double_circle}, {"((", "))", Shape::circle},
            {"([", "])", Shape::stadium},         {"(", ")", Shape::rounded},
            {"[[", "]]", Shape::subroutine},      {"[(", ")]", Shape::cylinder},
            {"{{", "}}", Shape::hexagon},         {"{", "}", Shape::rhombus},
            {">", "]", Shape::asymmetric},
        };
        bool shaped = false;
        if (starts_with("@{")) {
            shape_data(*n);
            shaped = true;
        } else if (starts_with("[/") || starts_with("[\\")) {
            bool forward = peek(1) == '/';
            pos_ += 2;
            auto [text, quoted] = slanted_text(at);
            char last = s_[pos_ - 2];
            Shape shape = forward ? (last == '/' ? Shape::lean_right : Shape::trapezoid)
                                  : (last == '\\' ? Shape::lean_left : Shape::inv_trapezoid);
            define(*n, shape, text, quoted);
            shaped = true;
        } else if (peek() == '[' && !starts_with("[[") && !starts_with("[(")) {
            ++pos_;
            auto [text, quoted] = shape_text("]", at);
            define(*n, Shape::rect, text, quoted);
            shaped = true;
        } else {
            for (const Bracket& b : kBrackets) {
                if (!starts_with(b.open)) continue;
                // ">" after a node is a shape only directly after its id ("A>text]").
                if (b.open == ">" && at != save) break;
                pos_ += b.open.size();
                auto [text, quoted] = shape_text(b.close, at);
                define(*n, b.shape, text, quoted);
                shaped = true;
                break;
            }
        }
        if (!shaped) pos_ = save;
        if (starts_with(":::")) {
            pos_ += 3;
            size_t c = pos_;
            while (!at_end() && (core_id_char(peek()) || peek() == '-'))
                ++pos_;
            if (pos_ == c) fail(c, "expected a class name after :::");
            n->classes.emplace_back(s_.substr(c, pos_ - c));
        }
        (void)start;
        mention(id);
        return id;
    }

    std::pair<std::string_view, bool> slanted_text(size_t open_at) {
        skip_blanks();
        if (peek() == '"') {
            auto r = quoted_text();
            skip_blanks();
            if (!(starts_with("/]") || starts_with("\\]")))
                fail(pos_, "expected \"/]\" or \"\\]\" after the quoted label");
            pos_ += 2;
            return r;
        }
        size_t start = pos_;
        while (!at_end() && peek() != ']' && peek() != '\n')
            ++pos_;
        if (peek() != ']' || pos_ == start || (s_[pos_ - 1] != '/' && s_[pos_ - 1] != '\\'))
            fail(open_at, "the label opened here must close with \"/]\" or \"\\]\"");
        std::string_view text = s_.substr(start, pos_ - 1 - start);
        for (size_t i = 0; i < text.size(); ++i)
            if (std::string_view("\"[](){}").find(text[i]) != std::string_view::npos)
                fail(start + i, "\"" + std::string(1, text[i]) +
                                    "\" is not allowed in a label; put the label in double quotes");
        ++pos_;
        return {text, false};
    }

    // A@{ shape: rect, label: "Text" }
    void shape_data(Node& n) {
        size_t open = pos_;
        pos_ += 2;
        std::optional<Shape> shape;
        std::optional<std::pair<std::string_view, bool>> label;
        while (true) {
            while (!at_end() && (std::isspace(static_cast<unsigned char>(peek())) || peek() == ','))
                ++pos_;
            if (at_end()) fail(open, "the node data opened here is never closed with }");
            if (peek() == '}') {
                ++pos_;
                break;
            }
            size_t key_start = pos_;
            while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) ||
                                 peek() == '-' || peek() == '_'))
                ++pos_;
            std::string_view key = s_.substr(key_start, pos_ - key_start);
            if (key.empty()) fail(pos_, "expected a property name such as shape or label");
            skip_blanks();
            if (peek() != ':') fail(pos_, "expected \":\" after \"" + std::string(key) + "\"");
            ++pos_;
            skip_blanks();
            std::string_view value;
            bool quoted = false;
            size_t value_at = pos_;
            if (peek() == '"' || peek() == '\'') {
                char q = peek();
                size_t close = s_.find(q, pos_ + 1);
                if (close == std::string_view::npos)
                    fail(pos_, "the quote opened here is never closed");
                value = s_.substr(pos_ + 1, close - pos_ - 1);
                quoted = true;
                pos_ = close + 1;
            } else {
                size_t v = pos_;
                while (!at_end() && peek() != ',' && peek() != '}' && peek() != '\n')
                    ++pos_;
                value = s_.substr(v, pos_ - v);
                while (!value.empty() &&
                       (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                    value.remove_suffix(1);
            }
            if (key == "shape") {
                auto it = std::find_if(std::begin(kShapeNames), std::end(kShapeNames),
                                       [&](const ShapeName& sn) { return sn.name == value; });
                if (it == std::end(kShapeNames))
                    fail(value_at, "unknown shape \"" + std::string(value) + "\"");
                shape = it->shape;
            } else if (key == "label") {
                label = std::make_pair(value, quoted);
            } else if (key == "icon") {
                if (!shape) shape = Shape::icon_placeholder;
            } else if (key == "img") {
                if (!shape) shape = Shape::image_placeholder;
            } else if (key == "w" || key == "h") {
                double v = std::atof(std::string(value).c_str());
                if (v > 0) (key == "w" ? n.asset_w : n.asset_h) = std::min(v, 2000.0);
            }
            // Other properties (pos, form, constraint) do not apply here.
        }
        if (shape) n.shape = *shape;
        if (label) n.label = decode_label(label->first, label->second);
        n.defined = true;
    }

    std::vector<std::string> node_group() {
        std::vector<std::string> ids;
        ids.push_back(node());
        while (true) {
            size_t save = pos_;
            skip_blanks();
            if (peek() != '&') {
                pos_ = save;
                break;
            }
            ++pos_;
            skip_blanks();
            ids.push_back(node());
        }
        return ids;
    }

    // ---- links
    struct Link {
        Stroke stroke = Stroke::normal;
        End start = End::none;
        End end = End::none;
        int length = 1;
        std::string label;
    };

    End end_marker(char c) {
        return c == '>' ? End::arrow : c == 'o' ? End::circle : c == 'x' ? End::cross : End::none;
    }

    // Reads the body of a link after an optional start marker. `labelled` is the label
    // form's closing part, where the stroke is already known.
    bool link_body(Link& l) {
        size_t start = pos_;
        char c = peek();
        if (c == '-' && peek(1) == '.') {
            // Dotted: -.-  -.->  -..->
            ++pos_;
            int dots = 0;
            while (peek() == '.')
                ++pos_, ++dots;
            if (peek() != '-') {
                pos_ = start;
                return false;
            }
            ++pos_;
            l.stroke = Stroke::dotted;
            l.length = dots;
            if (End e = end_marker(peek()); e != End::none) ++pos_, l.end = e;
            return true;
        }
        if (c == '-' || c == '=') {
            int n = 0;
            while (peek() == c)
                ++pos_, ++n;
            if (n < 2) {
                pos_ = start;
                return false;
            }
            l.stroke = c == '=' ? Stroke::thick : Stroke::normal;
            if (End e = end_marker(peek()); e != End::none) {
                ++pos_;
                l.end = e;
                l.length = n - 1;
                return true;
            }
            if (n >= 3) {
                l.length = n - 2;
                return true;
            }
            pos_ = start;
            return false;
        }
        if (c == '~') {
            int n = 0;
            while (peek() == '~')
                ++pos_, ++n;
            if (n < 3) {
                pos_ = start;
                return false;
            }
            l.stroke = Stroke::invisible;
            l.length = n - 2;
            return true;
        }
        return false;
    }

    Link link() {
        size_t start = pos_;
        Link l;
        if (peek() == '<' || ((peek() == 'o' || peek() == 'x') &&
                              (peek(1) == '-' || peek(1) == '=') && peek(2) == peek(1))) {
            l.start = end_marker(peek() == '<' ? '>' : peek());
            ++pos_;
        }
        // Label form: "-- text -->", "== text ==>", "-. text .->".
        // "-- text -->"; the text may also follow directly ("--text-->") when it cannot
        // be read as the rest of a link.
        bool label_form = (starts_with("--") || starts_with("==") || starts_with("-.")) &&
                          (peek(2) == ' ' || peek(2) == '\t' ||
                           (peek(2) != '\0' && std::string_view("-=.>ox\n;|").find(peek(2)) ==
                                                   std::string_view::npos));
        if (label_form && !(peek(0) == '-' && peek(1) == '-' && s_.substr(pos_ + 2, 1) == ">")) {
            char kind = peek(1) == '.' ? '.' : peek();
            pos_ += 2;
            size_t text_start = pos_;
            // The label runs to the link's closing part on the same line.
            std::string_view closers[3];
            size_t found = std::string_view::npos;
            size_t i = pos_;
            for (; i < s_.size() && s_[i] != '\n'; ++i) {
                if (kind == '.' && s_[i] == '.' && i + 1 < s_.size() && s_[i + 1] == '-') {
                    found = i;
                    break;
                }
                if (kind != '.' && s_[i] == kind && i + 1 < s_.size() && s_[i + 1] == kind) {
                    found = i;
                    break;
                }
            }
            (void)closers;
            if (found == std::string_view::npos)
                fail(start, "the link label started here needs a closing arrow such as -->");
            std::string_view text = s_.substr(text_start, found - text_start);
            pos_ = found;
            if (kind == '.') {
                while (peek() == '.')
                    ++pos_;
                ++pos_; // '-'
                l.stroke = Stroke::dotted;
                if (End e = end_marker(peek()); e != End::none) ++pos_, l.end = e;
            } else {
                int n = 0;
                while (peek() == kind)
                    ++pos_, ++n;
                l.stroke = kind == '=' ? Stroke::thick : Stroke::normal;
                if (End e = end_marker(peek()); e != End::none) {
                    ++pos_;
                    l.end = e;
                    l.length = std::max(1, n - 1);
                } else if (n >= 3) {
                    l.length = n - 2;
                } else {
                    fail(found, "incomplete link; expected -->, --- or similar");
                }
            }
            std::string_view t = text;
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
                t.remove_prefix(1);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
                t.remove_suffix(1);
            bool quoted = t.size() >= 2 && t.front() == '"' && t.back() == '"';
            if (quoted) t = t.substr(1, t.size() - 2);
            l.label = decode_label(t, quoted);
        } else if (!link_body(l)) {
            pos_ = start;
            fail(pos_, at_terminator() ? "expected a link"
                                       : "expected a link such as --> , found \"" +
                                             std::string(1, peek()) + "\"");
        }
        if (l.start != End::none && l.end == End::none)
            fail(start, "a link with a marker at its start needs one at its end too");
        // "-->|text|"
        size_t save = pos_;
        skip_blanks();
        if (peek() == '|') {
            if (!l.label.empty()) fail(pos_, "this link already has a label");
            size_t open = pos_;
            ++pos_;
            skip_blanks();
            std::string_view text;
            bool quoted = false;
            if (peek() == '"') {
                std::tie(text, quoted) = quoted_text();
                skip_blanks();
                if (peek() != '|') fail(pos_, "expected \"|\" after the quoted link label");
            } else {
                size_t t = pos_;
                while (!at_end() && peek() != '|' && peek() != '\n')
                    ++pos_;
                if (peek() != '|') fail(open, "the link label opened here is never closed with |");
                text = s_.substr(t, pos_ - t);
            }
            ++pos_;
            l.label = decode_label(text, quoted);
        } else {
            pos_ = save;
        }
        return l;
    }

    // "A e1@--> B" names the link; the name only matters to animation settings given
    // with "e1@{ ... }", which do not apply to a still picture.
    void edge_id() {
        size_t save = pos_;
        while (!at_end() && core_id_char(peek()))
            ++pos_;
        if (pos_ > save && peek() == '@' &&
            std::string_view("-=.~<ox").find(peek(1)) != std::string_view::npos) {
            edge_ids_.emplace_back(s_.substr(save, pos_ - save));
            ++pos_;
            return;
        }
        pos_ = save;
    }

    void vertex_statement() {
        size_t start = pos_;
        std::vector<std::string> left = node_group();
        while (true) {
            skip_blanks();
            if (at_terminator()) return;
            edge_id();
            Link l = link();
            skip_blanks();
            if (at_terminator()) fail(pos_, "expected a node after the link");
            std::vector<std::string> right = node_group();
            for (const std::string& a : left)
                for (const std::string& b : right) {
                    Edge e;
                    e.from = a;
                    e.to = b;
                    e.label = l.label;
                    e.stroke = l.stroke;
                    e.start = l.start;
                    e.end = l.end;
                    e.length = l.length;
                    chart_.edges.push_back(std::move(e));
                    // Mermaid's default limit; layout time grows quickly beyond it.
                    if (chart_.edges.size() > kMaxEdges)
                        fail(start, "more than " + std::to_string(kMaxEdges) +
                                        " links; a flowchart may have at most that many");
                }
            left = std::move(right);
        }
    }

    // ---- styling statements
    std::vector<std::string> id_list() {
        skip_blanks();
        std::vector<std::string> ids;
        while (true) {
            size_t start = pos_;
            while (!at_end() && !std::isspace(static_cast<unsigned char>(peek())) &&
                   peek() != ',' && peek() != ';')
                ++pos_;
            if (pos_ == start) fail(pos_, "expected a name");
            ids.emplace_back(s_.substr(start, pos_ - start));
            if (peek() != ',') break;
            ++pos_;
            skip_blanks();
        }
        return ids;
    }

    void class_def() {
        auto names = id_list();
        skip_blanks();
        Style st = parse_style(rest_of_statement());
        for (const std::string& n : names)
            chart_.class_defs[n].merge(st);
    }

    void class_statement() {
        auto ids = id_list();
        skip_blanks();
        if (at_terminator()) fail(pos_, "expected a class name after the node ids");
        auto classes = id_list();
        expect_end_of_statement("the class name");
        for (const std::string& id : ids) {
            if (auto it = chart_.subgraph_index.find(id); it != chart_.subgraph_index.end()) {
                for (auto& c : classes)
                    chart_.subgraphs[it->second].classes.push_back(c);
                continue;
            }
            // Unlike style, class does not create a node that was never named.
            if (auto it = chart_.node_index.find(id); it != chart_.node_index.end())
                for (auto& c : classes)
                    chart_.nodes[it->second].classes.push_back(c);
        }
    }

    void style_statement() {
        skip_blanks();
        std::string id = node_id();
        skip_blanks();
        if (at_terminator()) fail(pos_, "expected styles after the node id");
        Style st = parse_style(rest_of_statement());
        if (auto it = chart_.subgraph_index.find(id); it != chart_.subgraph_index.end())
            chart_.subgraphs[it->second].style.merge(st);
        else
            node_ref(id).style.merge(st);
    }

    void link_style() {
        skip_blanks();
        size_t at = pos_;
        auto targets = id_list();
        skip_blanks();
        if (keyword("interpolate")) {
            skip_blanks();
            while (!at_terminator() && peek() != ' ')
                ++pos_;
            skip_blanks();
        }
        Style st = parse_style(rest_of_statement());
        for (const std::string& t : targets) {
            if (t == "default") {
                chart_.default_link_style.merge(st);
                continue;
            }
            size_t index = 0;
            for (char c : t) {
                if (!std::isdigit(static_cast<unsigned char>(c)) || index > 1000000)
                    fail(at, "linkStyle takes link numbers or \"default\", not \"" + t + "\"");
                index = index * 10 + (c - '0');
            }
            if (index >= chart_.edges.size())
                fail(at, "linkStyle " + t + " refers to a link that does not exist (there are " +
                             std::to_string(chart_.edges.size()) + ")");
            chart_.edges[index].style.merge(st);
        }
    }

    // ---- after the last statement
    void finish() {
        // A link to a subgraph's id points at the subgraph, not at a node of that name.
        std::vector<Node> kept;
        for (Node& n : chart_.nodes)
            if (std::find(edge_ids_.begin(), edge_ids_.end(), n.id) != edge_ids_.end() &&
                n.shape == Shape::rect && n.label == n.id)
                continue; // "e1@{ animate: true }" describes a link, not a node
            else if (!chart_.subgraph_index.count(n.id) || n.defined)
                kept.push_back(std::move(n));
            else if (!n.style.empty() || !n.classes.empty()) {
                Subgraph& sg = chart_.subgraphs[chart_.subgraph_index[n.id]];
                sg.style.merge(n.style);
                for (auto& c : n.classes)
                    sg.classes.push_back(c);
            }
        chart_.nodes = std::move(kept);
        chart_.node_index.clear();
        for (size_t i = 0; i < chart_.nodes.size(); ++i)
            chart_.node_index[chart_.nodes[i].id] = i;
        for (Subgraph& sg : chart_.subgraphs)
            std::erase_if(sg.nodes,
                          [&](const std::string& id) { return !chart_.node_index.count(id); });
        if (chart_.nodes.empty() && chart_.subgraphs.empty())
            fail(s_.find_first_not_of(" \t\r\n"), "the flowchart has no nodes");
    }

    std::string_view s_;
    Flowchart& chart_;
    size_t pos_ = 0;
    std::vector<size_t> open_;
    std::vector<size_t> open_start_;
    std::map<std::string, size_t> claimed_;
    std::vector<std::string> edge_ids_;
};

} // namespace

ParseResult parse(const Source& source) {
    auto chart = std::make_unique<Flowchart>();
    chart->title = source.title;
    // The configured curve: the straight and stepped families of curves Mermaid offers;
    // every other one (basis, cardinal, monotone, natural, ...) is a smooth curve.
    if (auto curve = config_value(source, "curve")) {
        if (*curve == "linear")
            chart->curve = Curve::linear;
        else if (curve->rfind("step", 0) == 0)
            chart->curve = Curve::step;
    }
    return parse_strictly<Parser>(source, std::move(chart));
}

Style Flowchart::node_style(const Node& n) const {
    return cascade_style(class_defs, n.classes, n.style);
}

Style Flowchart::subgraph_style(const Subgraph& s) const {
    Style st;
    for (const std::string& c : s.classes)
        if (auto it = class_defs.find(c); it != class_defs.end()) st.merge(it->second);
    st.merge(s.style);
    return st;
}

} // namespace mermaid::flowchart
