// The architecture grammar, one statement a line:
//   group id(icon)[Title] in parent
//   service id(icon)[Title] in group
//   junction id in group
//   a:R --> L:b,  a{group}:B -[label]- T:b{group},  a:T <--> B:b
// Everything an edge or "in" names must be declared above it.
#include "architecture/model.h"
#include "common/lines.h"
#include "flowchart/labels.h"

#include <cctype>
#include <optional>

namespace mermaid::architecture {
namespace {

// The offset counts from the start of the statement's line; `parse` adds the line's own offset to
// turn it into a source position.
struct Failure {
    size_t offset; // within the line
    std::string message;
};

// Bytes at or above 0x80 are accepted, so each byte of a UTF-8 letter continues an id. The
// unsigned cast keeps `std::isalnum` away from negative values.
bool id_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// An unrecognised name is not an error: it becomes `Icon::unknown`.
Icon icon_named(std::string_view name) {
    if (name == "cloud") return Icon::cloud;
    if (name == "database") return Icon::database;
    if (name == "disk") return Icon::disk;
    if (name == "internet") return Icon::internet;
    if (name == "server") return Icon::server;
    return Icon::unknown;
}

// A cursor `p_` moving over one line. Its fields are public because `Parser` reads and advances
// `p_` directly.
class LineReader {
public:
    explicit LineReader(std::string_view t) : t_(t) {}

    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t'))
            ++p_;
    }
    // May return an empty view without moving; every caller checks for that.
    std::string_view id() {
        size_t s = p_;
        while (p_ < t_.size() && id_char(t_[p_]))
            ++p_;
        return t_.substr(s, p_ - s);
    }
    bool at(char c) const { return p_ < t_.size() && t_[p_] == c; }
    bool done() const { return p_ >= t_.size(); }

    // "(icon)" and "[Title]", each optional, in that order.
    std::optional<Failure> icon_and_title(Icon& icon, std::string& title) {
        if (at('(')) {
            // The icon ends at the first ')' anywhere further along the line. Its name is trimmed,
            // so "( db )" looks up "db".
            size_t close = t_.find(')', p_);
            if (close == std::string_view::npos) return Failure{p_, "the icon's \")\" is missing"};
            std::string_view name = trim_spaces(t_.substr(p_ + 1, close - p_ - 1));
            if (name.empty()) return Failure{p_ + 1, "expected an icon's name"};
            icon = icon_named(name);
            p_ = close + 1;
        }
        if (at('[')) {
            size_t close = t_.find(']', p_);
            if (close == std::string_view::npos) return Failure{p_, "the title's \"]\" is missing"};
            std::string_view text = trim_spaces(t_.substr(p_ + 1, close - p_ - 1));
            // A quoted title such as ["A B"] is decoded without its quotes and with true as the
            // second argument; any other title is decoded as written with false.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                title = flowchart::decode_label(text.substr(1, text.size() - 2), true);
            else
                title = flowchart::decode_label(text, false);
            p_ = close + 1;
        }
        return std::nullopt;
    }

    std::string_view t_;
    size_t p_ = 0;
};

class Parser {
public:
    Parser(const Source& s, ArchitectureDiagram& d) : src_(s), d_(d) {}

    std::optional<Failure> run() {
        std::vector<Line> lines = content_lines(src_);
        // `header_end` is the newline ending the line with the keyword. A content line starting
        // before it shares that line, so "architecture-beta group a" is rejected at offset 0.
        size_t header_end = src_.text.find('\n', src_.keyword_offset());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            // Set before any failure can return, so `base_` always names the line that failed.
            base_ = line.offset;
            if (line.offset < header_end)
                return Failure{0, "expected a new line after \"architecture-beta\""};
            if (skip_accessibility(lines, i)) continue;
            // A title line here replaces the title that `parse` copied from the source.
            if (starts_with_word(line.text, "title")) {
                d_.title = std::string(after_word(line.text, "title"));
                continue;
            }
            if (auto f = statement(line.text)) return f;
        }
        return std::nullopt;
    }

    size_t base_ = 0;

private:
    std::optional<Failure> statement(std::string_view t) {
        LineReader r(t);
        std::string_view word = r.id();
        // The keyword counts only when a blank follows it. "group:R -- L:b" therefore reaches edge
        // parsing, where "group" is looked up as a service.
        bool declaration = (word == "group" || word == "service" || word == "junction") &&
                           (r.at(' ') || r.at('\t'));
        if (!declaration) return edge(t);
        r.blanks();
        size_t id_at = r.p_;
        std::string id(r.id());
        if (id.empty()) return Failure{id_at, "expected an id after \"" + std::string(word) + "\""};
        // `ids_` is one namespace shared by groups, services and junctions, so a service cannot
        // reuse a group's id.
        if (ids_.count(id)) return Failure{id_at, "\"" + id + "\" is already declared"};
        Icon icon = Icon::none;
        std::string title;
        // Junctions take no icon or title, so "junction j(x)" fails at the expectation of "in".
        if (word != "junction")
            if (auto f = r.icon_and_title(icon, title)) return f;
        r.blanks();
        int parent = -1;
        if (!r.done()) {
            size_t in_at = r.p_;
            // "in" must be followed by a blank and then the id of a group declared on an earlier
            // line.
            if (r.id() != "in" || !(r.at(' ') || r.at('\t')))
                return Failure{in_at, "expected \"in\" and a group, or the end of the line"};
            r.blanks();
            size_t parent_at = r.p_;
            std::string parent_id(r.id());
            auto it = group_ids_.find(parent_id);
            if (it == group_ids_.end())
                return Failure{parent_at, parent_id.empty()
                                              ? "expected a group's id after \"in\""
                                              : "there is no group \"" + parent_id + "\" above"};
            parent = static_cast<int>(it->second);
            r.blanks();
            if (!r.done()) return Failure{r.p_, "unexpected text after the group"};
        }
        ids_.insert({id, 0});
        if (word == "group") {
            // Counts the new group's ancestors. A top-level group has depth 0, so refusing depth
            // 16 allows at most 16 nested levels.
            int depth = 0;
            for (int g = parent; g >= 0; g = d_.groups[g].parent)
                ++depth;
            if (depth >= kMaxDepth)
                return Failure{0, "groups may be nested at most " + std::to_string(kMaxDepth) +
                                      " deep"};
            group_ids_[id] = d_.groups.size();
            d_.groups.push_back({id, title, icon, parent});
            return std::nullopt;
        }
        // Services and junctions share this cap; groups do not count toward it.
        if (d_.nodes.size() >= kMaxNodes)
            return Failure{0, "a diagram may hold at most " + std::to_string(kMaxNodes) +
                                  " services and junctions"};
        node_ids_[id] = d_.nodes.size();
        d_.nodes.push_back({id, title, word == "junction", icon, parent});
        return std::nullopt;
    }

    // "id{group}?:S" (or "S:id{group}?" when the side comes first).
    std::optional<Failure> end(LineReader& r, End& e, bool side_first) {
        // Accepts only one of the uppercase letters L, R, T or B. At the end of the line the
        // character read is 0, which also gives the side error.
        auto side = [&](Side& s) -> std::optional<Failure> {
            char c = r.done() ? 0 : r.t_[r.p_];
            switch (c) {
            case 'L':
                s = Side::left;
                break;
            case 'R':
                s = Side::right;
                break;
            case 'T':
                s = Side::top;
                break;
            case 'B':
                s = Side::bottom;
                break;
            default:
                return Failure{r.p_, "expected a side: L, R, T or B"};
            }
            ++r.p_;
            return std::nullopt;
        };
        auto node = [&]() -> std::optional<Failure> {
            size_t at = r.p_;
            std::string id(r.id());
            auto it = node_ids_.find(id);
            if (it == node_ids_.end())
                return Failure{at, id.empty() ? "expected a service or junction"
                                              : (group_ids_.count(id)
                                                     ? "\"" + id +
                                                           "\" is a group; name a service "
                                                           "in it followed by {group}"
                                                     : "there is no service or junction \"" + id +
                                                           "\" above")};
            e.node = static_cast<int>(it->second);
            // "{group}" must follow the id with no space between them. It is allowed only for a
            // node that is in a group, and makes the edge end at that group's frame.
            if (r.t_.substr(r.p_, 7) == "{group}") {
                if (d_.nodes[e.node].group < 0)
                    return Failure{r.p_, "\"" + id + "\" is in no group"};
                e.at_group = true;
                r.p_ += 7;
            }
            return std::nullopt;
        };
        // The second end is written side first, as in "L:b"; the first end is written "a:R".
        if (side_first) {
            if (auto f = side(e.side)) return f;
            if (!r.at(':')) return Failure{r.p_, "expected \":\" between the side and the id"};
            ++r.p_;
            return node();
        }
        if (auto f = node()) return f;
        if (!r.at(':')) return Failure{r.p_, "expected \":\" and the side the edge leaves from"};
        ++r.p_;
        return side(e.side);
    }

    std::optional<Failure> edge(std::string_view t) {
        LineReader r(t);
        Edge e;
        // An empty line skips this check and then fails in `end` with the expectation of a service
        // or junction.
        if (!r.done() && !id_char(t[0]))
            return Failure{0, "expected group, service, junction or an edge"};
        if (auto f = end(r, e.from, false)) return f;
        r.blanks();
        size_t arrow_at = r.p_;
        // The connector is an optional '<', a '-', an optional [label], a '-' and an optional '>',
        // so "--", "<-->" and "-[x]->" all parse. Both missing-dash errors point at where the
        // connector began.
        if (r.at('<')) {
            e.from.arrow = true;
            ++r.p_;
        }
        if (!r.at('-')) return Failure{arrow_at, "expected an edge such as -- or -->"};
        ++r.p_;
        if (r.at('[')) {
            // The label ends at the first ']' after it, so a label cannot contain ']'.
            size_t close = t.find(']', r.p_);
            if (close == std::string_view::npos)
                return Failure{r.p_, "the edge's label has no \"]\""};
            e.label =
                flowchart::decode_label(trim_spaces(t.substr(r.p_ + 1, close - r.p_ - 1)), false);
            r.p_ = close + 1;
        }
        if (!r.at('-')) return Failure{arrow_at, "expected an edge such as -- or -->"};
        ++r.p_;
        if (r.at('>')) {
            e.to.arrow = true;
            ++r.p_;
        }
        r.blanks();
        if (auto f = end(r, e.to, true)) return f;
        r.blanks();
        if (!r.done()) return Failure{r.p_, "unexpected text after the edge"};
        d_.edges.push_back(std::move(e));
        return std::nullopt;
    }

    const Source& src_;
    ArchitectureDiagram& d_;
    // Only the keys of `ids_` matter, for duplicate checks. The two index maps are kept apart so
    // that "in" finds only groups and edge ends find only services and junctions.
    std::map<std::string, int> ids_;
    std::map<std::string, size_t> group_ids_, node_ids_;
};

} // namespace

ParseResult parse(const Source& source) {
    ParseResult result;
    auto d = std::make_unique<ArchitectureDiagram>();
    d->title = source.title;
    Parser p(source, *d);
    if (auto f = p.run()) {
        // `base_` still holds the offset of the failing line, so adding the in-line offset gives
        // the error's position in the whole source.
        result.error = source.error_at(p.base_ + f->offset, f->message);
        return result;
    }
    result.diagram = std::move(d);
    return result;
}

} // namespace mermaid::architecture
