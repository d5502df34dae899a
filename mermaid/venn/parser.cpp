// The Venn grammar: "title", "set ID", "union ID,ID,...", each with an optional
// ["label"] and ":size"; "text ID["label"]" lines that put text in the set or union above
// them, and "style ID[,ID...] fill:...,color:..." lines.
#include "common/lines.h"
#include "venn/model.h"

#include <algorithm>
#include <map>

namespace mermaid::venn {
namespace {

// at is relative to the line; parse adds line.offset to make it a source offset.
struct Failure {
    size_t at; // offset in the line
    std::string message;
};

// Reads one line from left to right; errors carry the position in the line.
class Cursor {
public:
    explicit Cursor(std::string_view t) : t_(t) {}
    size_t pos() const { return i_; }
    bool done() const { return i_ >= t_.size(); }
    // At the end this returns '\0', which matches none of the characters the parser tests for.
    char peek() const { return done() ? '\0' : t_[i_]; }
    void skip_blanks() {
        while (!done() && (t_[i_] == ' ' || t_[i_] == '\t'))
            ++i_;
    }
    // advance does not bound i_, so min keeps rest() valid when i_ has passed the end.
    std::string_view rest() const { return t_.substr(std::min(i_, t_.size())); }
    void advance(size_t n) { i_ += n; }

    // A bare identifier (letters, digits, '_', '-', '.' and any non-ASCII) or a quoted name.
    std::optional<std::string> identifier() {
        // A quoted name runs to the next '"', with no escapes. An unclosed or empty quote fails
        // without moving the cursor, so the caller's error points at the quote.
        if (peek() == '"') {
            size_t close = t_.find('"', i_ + 1);
            if (close == std::string_view::npos) return std::nullopt;
            std::string s(t_.substr(i_ + 1, close - i_ - 1));
            if (s.empty()) return std::nullopt;
            i_ = close + 1;
            return s;
        }
        size_t start = i_;
        while (!done()) {
            unsigned char c = static_cast<unsigned char>(t_[i_]);
            // Bytes at or above 0x80 are accepted as they are, so UTF-8 names pass without
            // decoding.
            if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80)) break;
            ++i_;
        }
        // When nothing is consumed there is no name here, and the caller reports it.
        if (i_ == start) return std::nullopt;
        return std::string(t_.substr(start, i_ - start));
    }

    // ["label"], when the line goes on with '['.
    std::optional<Failure> label(std::string& out) {
        // A missing label is not an error: nothing is consumed and no Failure is returned.
        if (peek() != '[') return std::nullopt;
        size_t open = i_;
        ++i_;
        skip_blanks();
        if (peek() != '"') return Failure{i_, "expected the label in double quotes: [\"label\"]"};
        size_t close = t_.find('"', i_ + 1);
        if (close == std::string_view::npos)
            return Failure{t_.size(), "the label's closing '\"' is missing"};
        // The label is everything between the quotes; it may be empty but cannot contain '"'.
        out = std::string(t_.substr(i_ + 1, close - i_ - 1));
        i_ = close + 1;
        skip_blanks();
        // The column is one-based: a '[' at offset 6 is reported as column 7.
        if (peek() != ']')
            return Failure{i_, "expected \"]\" to close the label opened at column " +
                                   std::to_string(open + 1) + " of the line"};
        ++i_;
        return std::nullopt;
    }

    // ":N", when the line goes on with ':'.
    std::optional<Failure> size(std::optional<double>& out) {
        // The number runs to the next blank or the line's end and must lie in (0, 1e12], so ":0"
        // fails.
        skip_blanks();
        if (peek() != ':') return std::nullopt;
        ++i_;
        skip_blanks();
        size_t start = i_;
        std::string_view num = rest();
        size_t end = num.find_first_of(" \t");
        num = num.substr(0, end);
        double v = 0;
        if (!parse_number(num, v) || v <= 0 || v > 1e12)
            return Failure{start, "expected a size greater than 0 after \":\""};
        out = v;
        // Only the number's bytes are consumed; the caller checks whatever follows.
        i_ += num.size();
        return std::nullopt;
    }

private:
    std::string_view t_;
    size_t i_ = 0;
};

// "fill-opacity" is not among the shared style properties; circles need it.
std::optional<double> fill_opacity(std::string_view list) {
    // The first "fill-opacity" anywhere in the list is used. Its 12 letters are skipped, and the
    // value runs from the colon to the next ','. It is clamped, so "fill-opacity: 1.5" gives 1.
    size_t at = list.find("fill-opacity");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view v = list.substr(at + 12);
    size_t colon = v.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    v = trim_spaces(v.substr(colon + 1));
    v = trim_spaces(v.substr(0, v.find(',')));
    double d = 0;
    if (!parse_number(v, d)) return std::nullopt;
    return std::clamp(d, 0.0, 1.0);
}

} // namespace

// Every name must be declared above its use: sets before the unions and styles naming them. A text
// attaches to the most recent set or union.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto venn = std::make_unique<Venn>();
    venn->title = source.title;
    std::vector<Line> lines = content_lines(source);
    size_t header_end = source.text.find('\n', source.keyword_offset());
    std::map<std::string, size_t> set_index;
    // Sets and texts share this one namespace, so a text cannot reuse a set's id.
    std::map<std::string, std::pair<char, size_t>> styled; // id -> ('s'et|'t'ext, index)
    // last points into sets or unions. It is reassigned right after each push to its own vector,
    // and pushing to the other vector or to texts leaves it valid.
    Region* last = nullptr;
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        std::string_view t = line.text;
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"venn-beta\"");
        if (skip_accessibility(lines, i)) continue;
        if (starts_with_word(t, "title")) {
            std::string_view rest = after_word(t, "title");
            // A title line replaces source.title, with one pair of surrounding double quotes
            // removed.
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
                rest = rest.substr(1, rest.size() - 2);
            venn->title = std::string(rest);
            continue;
        }
        Cursor c(t);
        auto at = [&](size_t pos) { return line.offset + pos; };
        bool is_set = starts_with_word(t, "set"), is_union = starts_with_word(t, "union");
        bool is_text = starts_with_word(t, "text"), is_style = starts_with_word(t, "style");
        if (!is_set && !is_union && !is_text && !is_style)
            return fail(line.offset, "expected \"set\", \"union\", \"text\", \"style\" or "
                                     "\"title\"");
        // Skips the keyword's length: 3 for set, 4 for text, 5 for union and style.
        c.advance(is_union ? 5 : is_set ? 3 : is_text ? 4 : 5);
        c.skip_blanks();
        // One or more identifiers separated by commas.
        std::vector<std::pair<std::string, size_t>> ids;
        // Names are separated by commas, with blanks allowed around them. The list ends at the
        // first name not followed by ','.
        while (true) {
            size_t id_at = c.pos();
            auto id = c.identifier();
            if (!id)
                return fail(at(id_at), c.peek() == '"' ? "the name's closing '\"' is missing"
                                                       : "expected a name");
            ids.emplace_back(std::move(*id), id_at);
            c.skip_blanks();
            if (c.peek() != ',') break;
            c.advance(1);
            c.skip_blanks();
        }
        if (is_style) {
            std::string_view props = trim_spaces(c.rest());
            if (props.empty() || props.find(':') == std::string_view::npos)
                return fail(at(c.pos()), "expected styles such as fill:#f96,color:#333");
            Style st = parse_style(props);
            auto opacity = fill_opacity(props);
            if (opacity) st.opacity = opacity;
            // "style A,B ..." styles the overlap of A and B when there is one.
            std::vector<size_t> members;
            // Two or more names that are all sets first look for the union of exactly those sets.
            // Since members are sorted, "style B,A" after "union A,B" styles the union.
            bool all_sets = ids.size() > 1;
            for (auto& [id, _] : ids) {
                auto it = set_index.find(id);
                if (it == set_index.end())
                    all_sets = false;
                else
                    members.push_back(it->second);
            }
            std::sort(members.begin(), members.end());
            if (all_sets) {
                auto u = std::find_if(venn->unions.begin(), venn->unions.end(),
                                      [&](const Region& r) { return r.sets == members; });
                if (u != venn->unions.end()) {
                    u->style.merge(st);
                    continue;
                }
            }
            // Without such a union, each name is styled on its own and must be a set or a text.
            for (auto& [id, id_at] : ids) {
                auto it = styled.find(id);
                if (it == styled.end())
                    return fail(at(id_at), "\"" + id + "\" is not a set or text declared above");
                if (it->second.first == 's')
                    venn->sets[it->second.second].style.merge(st);
                else
                    venn->texts[it->second.second].style.merge(st);
            }
            continue;
        }
        if ((is_set || is_text) && ids.size() > 1)
            return fail(at(ids[1].second - 1), is_set ? "a set has one name; use \"union\" for "
                                                        "an overlap"
                                                      : "a text has one name");
        Region region;
        std::string label;
        // The label must come before the size, so "set A:3["x"]" fails.
        if (auto f = c.label(label)) return fail(at(f->at), f->message);
        // Texts take no size, so "text T:3" fails at the ':' because the line has not ended.
        if (!is_text)
            if (auto f = c.size(region.size)) return fail(at(f->at), f->message);
        c.skip_blanks();
        if (!c.done()) return fail(at(c.pos()), "expected the end of the line");
        const std::string& first = ids[0].first;
        if (is_text) {
            if (!last) return fail(line.offset, "a text needs a set or union above it");
            if (styled.count(first))
                return fail(at(ids[0].second), "\"" + first + "\" is already declared");
            styled[first] = {'t', venn->texts.size()};
            last->texts.push_back(venn->texts.size());
            // A text's label defaults to its id.
            venn->texts.push_back({first, label.empty() ? first : label, {}});
            continue;
        }
        if (is_set) {
            if (styled.count(first))
                return fail(at(ids[0].second), "\"" + first + "\" is already declared");
            if (venn->sets.size() == kMaxSets)
                return fail(line.offset, "a Venn diagram can show at most " +
                                             std::to_string(kMaxSets) + " sets");
            region.id = first;
            region.label = label.empty() ? first : label;
            // A set's region lists only its own index, which keeps sets[i].sets == {i}.
            region.sets = {venn->sets.size()};
            set_index[first] = venn->sets.size();
            styled[first] = {'s', venn->sets.size()};
            venn->sets.push_back(std::move(region));
            last = &venn->sets.back();
            continue;
        }
        // A union of sets declared above.
        if (ids.size() < 2)
            return fail(at(c.pos()), "a union needs two or more sets separated by \",\"");
        // Every member must be an earlier set named once; the first bad name ends the parse.
        for (auto& [id, id_at] : ids) {
            auto it = set_index.find(id);
            if (it == set_index.end())
                return fail(at(id_at), "\"" + id + "\" is not a set declared above");
            if (std::find(region.sets.begin(), region.sets.end(), it->second) != region.sets.end())
                return fail(at(id_at), "\"" + id + "\" is named twice in the union");
            region.sets.push_back(it->second);
        }
        // Sorting makes member order irrelevant, so "union B,A" counts as a duplicate of "union
        // A,B". Style lines match this sorted form too.
        std::sort(region.sets.begin(), region.sets.end());
        for (const Region& u : venn->unions)
            if (u.sets == region.sets) return fail(line.offset, "this union is already declared");
        // Unlike a set's label, a union's label stays empty when none is given.
        region.label = label;
        venn->unions.push_back(std::move(region));
        last = &venn->unions.back();
    }
    // Unions, texts and styles alone do not make a diagram.
    if (venn->sets.empty())
        return fail(source.text.size(), "a Venn diagram needs at least one \"set\"");
    result.diagram = std::move(venn);
    return result;
}

} // namespace mermaid::venn
