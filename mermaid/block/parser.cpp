// The block grammar. Blocks are written one after another, on one line or several:
// "id", "id["text"]" in a flowchart shape bracket, "id<["text"]>(right)" for a block
// arrow, each with an optional width in columns ("id:2"); "space" or "space:3" leave
// cells empty; "block:id" (or "block") ... "end" nests a group with its own
// "columns N". Links run between blocks ("a --> b", "a -- text --> b", "a -->|text| b"),
// and "style", "classDef" and "class" lines set colours.
#include "block/model.h"
#include "common/lines.h"
#include "flowchart/labels.h"

#include <cctype>
#include <optional>
#include <set>

namespace mermaid::block {
namespace {

using flowchart::Shape;

// One shape bracket: the opening, its closing and the shape it gives.
struct Bracket {
    std::string_view open, close;
    Shape shape;
};
// Longer openings first, so that "((" is not read as "(".
constexpr Bracket kBrackets[] = {
    {"(((", ")))", Shape::double_circle}, {"((", "))", Shape::circle},
    {"([", "])", Shape::stadium},         {"[[", "]]", Shape::subroutine},
    {"[(", ")]", Shape::cylinder},        {"[/", "/]", Shape::lean_right},
    {"[/", "\\]", Shape::trapezoid},      {"[\\", "\\]", Shape::lean_left},
    {"[\\", "/]", Shape::inv_trapezoid},  {"{{", "}}", Shape::hexagon},
    {"(", ")", Shape::rounded},           {"[", "]", Shape::rect},
    {"{", "}", Shape::rhombus},           {">", "]", Shape::asymmetric},
};

// A parse error and where it happened, as an offset into the whole source.
struct Failure {
    size_t offset; // in the source
    std::string message;
};

bool id_char(char c) {
    // Bytes of 0x80 and above count, so ids may hold UTF-8 text.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Reads one content line at a time into t_, with p_ as the cursor and base_ as the line's offset
// in the source; open_ is the stack of groups new blocks go into, with the root at the bottom.
class Parser {
public:
    Parser(const Source& source, BlockDiagram& d) : src_(source), d_(d) {}

    std::optional<Failure> run() {
        // The root group is block 0: it has no id, is never indexed and can never be closed by
        // "end".
        Block root;
        root.kind = Kind::group;
        d_.blocks.push_back(root);
        open_.push_back({0, 0});
        std::vector<Line> lines = content_lines(src_);
        // Content that starts before the end of the keyword's line is on the same line as the
        // keyword, which is an error.
        size_t header_end = src_.text.find('\n', src_.keyword_offset());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.offset < header_end)
                return Failure{line.offset,
                               "expected a new line after \"" + std::string(src_.keyword()) + "\""};
            if (skip_accessibility(lines, i)) continue;
            t_ = line.text;
            base_ = line.offset;
            if (auto f = statement()) return f;
        }
        if (open_.size() > 1)
            return Failure{open_.back().second, "this block is never closed with \"end\""};
        return std::nullopt;
    }

private:
    // Turns an offset within the current line into one within the whole source.
    Failure fail(size_t at, std::string message) const { return {base_ + at, std::move(message)}; }

    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t'))
            ++p_;
    }

    std::string_view word() {
        // Reads a run of id characters, which may be empty, and leaves p_ after it.
        size_t s = p_;
        while (p_ < t_.size() && id_char(t_[p_]))
            ++p_;
        return t_.substr(s, p_ - s);
    }

    // ":N" after a block, if there is one.
    std::optional<Failure> span(int& out, int max) {
        // Without a ":" the width is left as it was and nothing fails.
        if (p_ >= t_.size() || t_[p_] != ':') return std::nullopt;
        ++p_;
        size_t at = p_;
        std::string_view digits;
        while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_])))
            ++p_;
        digits = t_.substr(at, p_ - at);
        // At most 4 digits, so stoi always fits an int; ":99999" fails here and ":0" fails the
        // range check below.
        if (digits.empty() || digits.size() > 4) return fail(at, "expected a number of columns");
        out = std::stoi(std::string(digits));
        if (out < 1 || out > max)
            return fail(at, "the width is from 1 to " + std::to_string(max) + " columns");
        return std::nullopt;
    }

    std::optional<Failure> statement() {
        // The first word decides the kind of line: style lines take the whole line, and any other
        // line is read again from the start as a run of items until it ends.
        p_ = 0;
        size_t at = p_;
        std::string_view w = word();
        if (w == "style" || w == "classDef" || w == "class") {
            blanks();
            return styling(w, at);
        }
        p_ = 0;
        while (true) {
            blanks();
            if (p_ >= t_.size()) return std::nullopt;
            if (auto f = item()) return f;
        }
    }

    std::optional<Failure> styling(std::string_view kind, size_t at) {
        size_t name_at = p_;
        // The name runs up to the first blank, and rest is everything after it, so values may hold
        // spaces.
        while (p_ < t_.size() && t_[p_] != ' ' && t_[p_] != '\t')
            ++p_;
        std::string_view name = t_.substr(name_at, p_ - name_at);
        blanks();
        std::string_view rest = t_.substr(p_);
        if (name.empty() || rest.empty())
            return fail(at, "expected \"" + std::string(kind) + "\" with a name and " +
                                (kind == "class" ? "a class" : "styles"));
        if (kind == "classDef") {
            // A comma list of names gets the same styles, merged into any earlier classDef of the
            // same name.
            for (std::string_view n : split(name))
                d_.class_defs[std::string(n)].merge(parse_style(rest));
            return std::nullopt;
        }
        if (kind == "style") {
            // "style" can only name a block that has already been written above it.
            auto it = d_.index.find(std::string(name));
            if (it == d_.index.end())
                return fail(name_at, "there is no block \"" + std::string(name) + "\" to style");
            d_.blocks[it->second].style.merge(parse_style(rest));
            return std::nullopt;
        }
        for (std::string_view n : split(name)) {
            auto it = d_.index.find(std::string(n));
            if (it == d_.index.end())
                return fail(name_at, "there is no block \"" + std::string(n) + "\"");
            // The trimmed rest is added as a class to each listed block; classDef may come later,
            // since styles are resolved at layout.
            d_.blocks[it->second].classes.emplace_back(trim_spaces(rest));
        }
        return std::nullopt;
    }

    // Splits on commas and drops empty pieces: "a,,b" gives a and b, and an empty string gives
    // nothing.
    static std::vector<std::string_view> split(std::string_view s) {
        std::vector<std::string_view> out;
        size_t start = 0;
        while (start <= s.size()) {
            size_t c = s.find(',', start);
            if (c == std::string_view::npos) c = s.size();
            if (c > start) out.push_back(s.substr(start, c - start));
            start = c + 1;
        }
        return out;
    }

    size_t add(Block b) {
        // Spaces and plain "block" groups have no id and are not indexed, so links and styles
        // cannot reach them; every new block is a child of the innermost open group.
        size_t i = d_.blocks.size();
        if (!b.id.empty()) d_.index[b.id] = i;
        d_.blocks.push_back(std::move(b));
        d_.blocks[open_.back().first].children.push_back(i);
        return i;
    }

    std::optional<Failure> item() {
        size_t at = p_;
        std::string_view w = word();
        if (w.empty()) return fail(at, "expected a block");
        // Keywords count only with the right character after them, so "columns[x]" or "end-->b"
        // are read as blocks.
        if (w == "columns" && p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) {
            blanks();
            size_t n_at = p_;
            std::string_view v = word();
            Block& g = d_.blocks[open_.back().first];
            if (v == "auto") {
                g.columns = 0;
                return std::nullopt;
            }
            // "columns 3x" reads "3x" as a word and fails as not a number.
            bool digits = !v.empty() && v.size() <= 4 &&
                          v.find_first_not_of("0123456789") == std::string_view::npos;
            int n = digits ? std::stoi(std::string(v)) : 0;
            if (n < 1 || n > kMaxColumns)
                return fail(n_at, "expected \"auto\" or a number of columns from 1 to " +
                                      std::to_string(kMaxColumns));
            g.columns = n;
            return std::nullopt;
        }
        if (w == "end" && (p_ == t_.size() || t_[p_] == ' ' || t_[p_] == '\t')) {
            if (open_.size() == 1) return fail(at, "\"end\" without a block to close");
            open_.pop_back();
            return std::nullopt;
        }
        if (w == "block" && (p_ == t_.size() || t_[p_] == ':' || t_[p_] == ' ' || t_[p_] == '\t')) {
            // open_ holds the root too, so groups may be nested 16 deep below the diagram.
            if (open_.size() > kMaxDepth)
                return fail(at,
                            "blocks may be nested at most " + std::to_string(kMaxDepth) + " deep");
            Block g;
            g.kind = Kind::group;
            // Only "block:id" gets an id, a label and a width; a plain "block" has none.
            if (p_ < t_.size() && t_[p_] == ':') {
                ++p_;
                size_t id_at = p_;
                g.id = std::string(word());
                if (g.id.empty()) return fail(id_at, "expected the block's id after \"block:\"");
                if (d_.index.count(g.id)) return fail(id_at, "\"" + g.id + "\" is already a block");
                if (auto f = label(g)) return f;
                if (auto f = span(g.span, kMaxSpan)) return f;
            }
            // The group is added to its parent before it becomes the open group its own children
            // go into.
            open_.push_back({add(std::move(g)), base_ + at});
            return std::nullopt;
        }
        if (w == "space" && (p_ == t_.size() || t_[p_] == ':' || t_[p_] == ' ' || t_[p_] == '\t')) {
            Block s;
            s.kind = Kind::space;
            if (auto f = span(s.span, kMaxSpan)) return f;
            add(std::move(s));
            return std::nullopt;
        }
        // Anything else is a chain of blocks and links: "a --> b --> c" adds a to b and b to c.
        p_ = at;
        std::string from;
        if (auto f = node(from)) return f;
        while (true) {
            blanks();
            Link link;
            size_t link_at = p_;
            bool found = false;
            if (auto f = link_op(link, found)) return f;
            // With no link after it, the item ends here and statement reads the next block on the
            // line.
            if (!found) return std::nullopt;
            blanks();
            if (p_ >= t_.size() || !id_char(t_[p_]))
                return fail(link_at, "the link needs a block after it");
            std::string to;
            if (auto f = node(to)) return f;
            link.from = from;
            link.to = to;
            d_.links.push_back(std::move(link));
            from = to;
        }
    }

    // A block as written in a line: id, bracket and width. Adds it unless it is there.
    std::optional<Failure> node(std::string& id) {
        size_t at = p_;
        Block b;
        b.id = std::string(word());
        if (b.id.empty()) return fail(at, "expected a block's id");
        b.label = b.id;
        bool shaped =
            p_ < t_.size() && std::string_view("[({<>").find(t_[p_]) != std::string_view::npos;
        if (shaped)
            if (auto f = label(b)) return f;
        bool wide = p_ < t_.size() && t_[p_] == ':';
        if (auto f = span(b.span, kMaxSpan)) return f;
        // After a block only a blank or the start of a link may follow.
        if (p_ < t_.size() && t_[p_] != ' ' && t_[p_] != '\t' && t_[p_] != '-' && t_[p_] != '<' &&
            t_[p_] != '=' && t_[p_] != '.' && t_[p_] != '~')
            return fail(p_, "unexpected \"" + std::string(1, t_[p_]) + "\" after the block");
        id = b.id;
        auto it = d_.index.find(b.id);
        if (it != d_.index.end()) {
            Block& old = d_.blocks[it->second];
            if (shaped || wide) {
                if (old.kind != Kind::leaf || defined_.count(b.id))
                    return fail(at, "\"" + b.id + "\" is already a block");
                old.label = b.label;
                old.shape = b.shape;
                // The kind is copied too, so a block first written bare can later become a block
                // arrow.
                old.kind = b.kind;
                old.arrow = b.arrow;
                old.span = b.span;
                defined_.insert(b.id);
            }
            return std::nullopt;
        }
        if (shaped || wide) defined_.insert(b.id);
        add(std::move(b));
        return std::nullopt;
    }

    // A shape bracket with the text, or a block arrow "<["text"]>(right)".
    std::optional<Failure> label(Block& b) {
        if (p_ >= t_.size() || std::string_view("[({<>").find(t_[p_]) == std::string_view::npos)
            return std::nullopt;
        std::string_view rest = t_.substr(p_);
        // The arrow form is tried before the bracket table.
        if (rest.substr(0, 2) == "<[") {
            std::optional<Failure> f = text_until(b, 2, "]>");
            if (f) return f;
            b.kind = Kind::arrow;
            if (p_ >= t_.size() || t_[p_] != '(')
                return fail(p_, "expected the arrow's direction, such as (right)");
            size_t close = t_.find(')', p_);
            if (close == std::string_view::npos) return fail(t_.size(), "expected \")\"");
            // The directions are a comma list inside the parentheses; "x" means both left and
            // right, and "y" both up and down.
            std::string_view dirs = t_.substr(p_ + 1, close - p_ - 1);
            for (std::string_view d : split(dirs)) {
                d = trim_spaces(d);
                if (d == "right")
                    b.arrow.right = true;
                else if (d == "left")
                    b.arrow.left = true;
                else if (d == "up")
                    b.arrow.up = true;
                else if (d == "down")
                    b.arrow.down = true;
                else if (d == "x")
                    b.arrow.left = b.arrow.right = true;
                else if (d == "y")
                    b.arrow.up = b.arrow.down = true;
                else
                    return fail(p_ + 1, "the arrow points right, left, up, down, x or y");
            }
            // Empty parentheses point nowhere and fail.
            if (!b.arrow.left && !b.arrow.right && !b.arrow.up && !b.arrow.down)
                return fail(p_ + 1, "the arrow points right, left, up, down, x or y");
            p_ = close + 1;
            return std::nullopt;
        }
        for (const Bracket& k : kBrackets) {
            if (rest.substr(0, k.open.size()) != k.open) continue;
            // "[/" closes with "/]" or "\]"; try each matching pair.
            size_t save = p_;
            // On failure the cursor is restored; another bracket with the same opening is tried
            // only if its closing occurs later in the line. For "[/text\]", "/]" fails but "\]" is
            // there, so the trapezoid is tried next; if none is left, this bracket's failure is
            // returned.
            std::optional<Failure> f = text_until(b, k.open.size(), k.close);
            if (!f) {
                b.shape = k.shape;
                return std::nullopt;
            }
            p_ = save;
            bool other = false;
            for (const Bracket& o : kBrackets)
                other = other || (&o != &k && o.open == k.open &&
                                  rest.find(o.close) != std::string_view::npos);
            if (!other) return f;
        }
        return fail(p_, "expected a shape bracket such as [text]");
    }

    // The text after an opening of `open_len` characters up to `close`, quoted or not.
    std::optional<Failure> text_until(Block& b, size_t open_len, std::string_view close) {
        size_t start = p_ + open_len;
        size_t at = start;
        while (at < t_.size() && (t_[at] == ' ' || t_[at] == '\t'))
            ++at;
        // Quoted text may hold the closing sequence, since the closing is only looked for after
        // the second quote.
        if (at < t_.size() && t_[at] == '"') {
            size_t q = t_.find('"', at + 1);
            if (q == std::string_view::npos) return fail(at, "the quoted text is never closed");
            size_t after = q + 1;
            while (after < t_.size() && (t_[after] == ' ' || t_[after] == '\t'))
                ++after;
            if (t_.substr(after, close.size()) != close)
                return fail(after, "expected \"" + std::string(close) + "\"");
            b.label = flowchart::decode_label(t_.substr(at + 1, q - at - 1), true);
            p_ = after + close.size();
            return std::nullopt;
        }
        // Unquoted text ends at the first occurrence of the closing and is trimmed.
        size_t end = t_.find(close, start);
        if (end == std::string_view::npos)
            return fail(t_.size(), "expected \"" + std::string(close) + "\" to close the shape");
        b.label = flowchart::decode_label(trim_spaces(t_.substr(start, end - start)), false);
        p_ = end + close.size();
        return std::nullopt;
    }

    // A link operator at p_, if there is one: "-->", "---", "==>", "-.->", "<-->", "~~~",
    // "-- text -->" and a "|text|" after it.
    std::optional<Failure> link_op(Link& link, bool& found) {
        size_t at = p_;
        size_t i = p_;
        if (i < t_.size() && t_[i] == '<') {
            link.arrow_start = true;
            ++i;
        }
        size_t body = i;
        // The run of -, =, . and ~ decides the stroke, checked in that order: any = makes it
        // thick, then any . makes it dotted, then any ~ makes it invisible.
        while (i < t_.size() && (t_[i] == '-' || t_[i] == '=' || t_[i] == '.' || t_[i] == '~'))
            ++i;
        std::string_view run = t_.substr(body, i - body);
        if (run.empty()) {
            // Not a link: the next block of the row follows.
            found = false;
            p_ = at;
            // No link here: the cursor and arrow_start are put back as they were before the '<'.
            link.arrow_start = false;
            return std::nullopt;
        }
        found = true;
        auto stroke_of = [](std::string_view r) {
            if (r.find('=') != std::string_view::npos) return flowchart::Stroke::thick;
            if (r.find('.') != std::string_view::npos) return flowchart::Stroke::dotted;
            if (r.find('~') != std::string_view::npos) return flowchart::Stroke::invisible;
            return flowchart::Stroke::normal;
        };
        link.stroke = stroke_of(run);
        if (i < t_.size() && t_[i] == '>') {
            link.arrow_end = true;
            ++i;
        } else if ((run == "--" || run == "==" || run == "-.") && i < t_.size() &&
                   (t_[i] == ' ' || t_[i] == '\t')) {
            // "-- text -->": the text runs to the link's second half.
            size_t best = std::string_view::npos, len = 0;
            // The earliest of these tails after the text closes the link: in "a -- hi --> b" the
            // text is "hi" and the tail is "-->".
            for (std::string_view tail : {"-->", "---", "==>", "===", ".->", ".-"}) {
                size_t k = t_.find(tail, i);
                if (k != std::string_view::npos && k < best) {
                    best = k;
                    len = tail.size();
                }
            }
            if (best == std::string_view::npos)
                return fail(at, "the link's text needs the rest of the link after it, as in "
                                "-- text -->");
            std::string_view text = trim_spaces(t_.substr(i, best - i));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                link.label = flowchart::decode_label(text.substr(1, text.size() - 2), true);
            else
                link.label = flowchart::decode_label(text, false);
            size_t k = best;
            while (k < best + len && t_[k] != '>')
                ++k;
            // The link ends in an arrow only if its tail holds a '>'.
            link.arrow_end = k < best + len;
            i = best + len;
        } else {
            link.arrow_end = false;
        }
        // One-character runs such as "-" or "->" are not links unless they carry text.
        if (run.size() < 2 && link.label.empty()) return fail(at, "expected a link such as -->");
        p_ = i;
        blanks();
        // A "|text|" after the link replaces any text given inside it.
        if (p_ < t_.size() && t_[p_] == '|') {
            size_t close = t_.find('|', p_ + 1);
            if (close == std::string_view::npos)
                return fail(p_, "the link's text is never closed with \"|\"");
            std::string_view text = trim_spaces(t_.substr(p_ + 1, close - p_ - 1));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                link.label = flowchart::decode_label(text.substr(1, text.size() - 2), true);
            else
                link.label = flowchart::decode_label(text, false);
            p_ = close + 1;
        }
        return std::nullopt;
    }

    const Source& src_;
    BlockDiagram& d_;
    std::string_view t_;
    size_t base_ = 0;
    size_t p_ = 0;
    std::vector<std::pair<size_t, size_t>> open_; // group index, offset of its "block"
    std::set<std::string> defined_;               // ids given a shape or width
};

} // namespace

Style BlockDiagram::style_of(const Block& b) const {
    // Combines the styles of the block's classes, as found in class_defs, with its own style
    // through cascade_style.
    return cascade_style(class_defs, b.classes, b.style);
}

ParseResult parse(const Source& source) {
    ParseResult result;
    auto d = std::make_unique<BlockDiagram>();
    d->title = source.title;
    Parser p(source, *d);
    // On a parse error the result holds the error at the failing offset and no diagram.
    if (auto f = p.run()) {
        result.error = source.error_at(f->offset, f->message);
        return result;
    }
    result.diagram = std::move(d);
    return result;
}

} // namespace mermaid::block
