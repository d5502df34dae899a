// The C4 grammar: one statement a line. Elements and boundaries are macro calls such as
// Person(alias, "Label", "Description") or System_Boundary(b1, "Label") { ... }, with
// quoted or bare arguments and named ones ($techn="Java"); relations are Rel(from, to,
// "label", "technology") and its variants; UpdateElementStyle, UpdateRelStyle,
// UpdateBoundaryStyle and UpdateLayoutConfig change colours and layout settings.
#include "c4/model.h"
#include "common/lines.h"
#include "flowchart/labels.h"

#include <cctype>
#include <optional>

namespace mermaid::c4 {
namespace {

// boundary() checks this against the number of open boundaries before adding one, so boundaries
// nest at most 16 deep.
constexpr int kMaxDepth = 16; // nested boundaries
// Elements and boundaries together, and relations: what the layered layout handles well
// within a second.
constexpr size_t kMaxElements = 200;
constexpr size_t kMaxRelations = 120;

// The offset is into the whole source text; parse turns it and the message into the error it
// reports.
struct Failure {
    size_t offset;
    std::string message;
};

// offset is the argument's absolute position in the source, used to point errors at it.
struct Arg {
    std::string name; // for $name=value, else empty
    std::string value;
    size_t offset = 0;
};

struct ElementMacro {
    std::string_view name;
    Kind kind;
    Form form;
    bool external;
};
// statement() matches a macro name exactly against this table, then against the relation, boundary
// and style names in turn.
constexpr ElementMacro kElements[] = {
    {"Person", Kind::person, Form::box, false},
    {"Person_Ext", Kind::person, Form::box, true},
    {"System", Kind::system, Form::box, false},
    {"SystemDb", Kind::system, Form::database, false},
    {"SystemQueue", Kind::system, Form::queue, false},
    {"System_Ext", Kind::system, Form::box, true},
    {"SystemDb_Ext", Kind::system, Form::database, true},
    {"SystemQueue_Ext", Kind::system, Form::queue, true},
    {"Container", Kind::container, Form::box, false},
    {"ContainerDb", Kind::container, Form::database, false},
    {"ContainerQueue", Kind::container, Form::queue, false},
    {"Container_Ext", Kind::container, Form::box, true},
    {"ContainerDb_Ext", Kind::container, Form::database, true},
    {"ContainerQueue_Ext", Kind::container, Form::queue, true},
    {"Component", Kind::component, Form::box, false},
    {"ComponentDb", Kind::component, Form::database, false},
    {"ComponentQueue", Kind::component, Form::queue, false},
    {"Component_Ext", Kind::component, Form::box, true},
    {"ComponentDb_Ext", Kind::component, Form::database, true},
    {"ComponentQueue_Ext", Kind::component, Form::queue, true},
};

struct RelationMacro {
    std::string_view name;
    Hint hint;
    bool both_ways;
};
// RelIndex has its first positional argument dropped in relation() before from and to are read.
constexpr RelationMacro kRelations[] = {
    {"Rel", Hint::none, false},      {"BiRel", Hint::none, true},
    {"Rel_U", Hint::up, false},      {"Rel_Up", Hint::up, false},
    {"Rel_D", Hint::down, false},    {"Rel_Down", Hint::down, false},
    {"Rel_L", Hint::left, false},    {"Rel_Left", Hint::left, false},
    {"Rel_R", Hint::right, false},   {"Rel_Right", Hint::right, false},
    {"Rel_Back", Hint::back, false}, {"RelIndex", Hint::none, false},
};

// The boundaries: their macro, the type they show, and whether they are deployment nodes.
struct BoundaryMacro {
    std::string_view name;
    std::string_view type; // empty: the type is the third argument
    bool node;
};
// Deployment nodes also take a description as their fourth argument; other boundaries ignore any
// fourth argument.
constexpr BoundaryMacro kBoundaries[] = {
    {"Boundary", "", false},
    {"Enterprise_Boundary", "ENTERPRISE", false},
    {"System_Boundary", "SYSTEM", false},
    {"Container_Boundary", "CONTAINER", false},
    {"Deployment_Node", "", true},
    {"Node", "", true},
    {"Node_L", "", true},
    {"Node_R", "", true},
};

// Every label, technology, description and boundary type read from an argument passes through
// here.
std::string text_of(const std::string& raw) {
    return flowchart::decode_label(raw, true);
}

// Reads the lines one by one into d_, tracking which boundaries are open and which one still waits
// for its "{", then checks the relations' ends once every alias is known.
class Parser {
public:
    Parser(const Source& s, C4Diagram& d) : src_(s), d_(d) {}

    // header_end is the end of the keyword's line; a content line starting before it means a
    // statement was written on the same line as the keyword.
    std::optional<Failure> run() {
        std::vector<Line> lines = content_lines(src_);
        size_t header_end = src_.text.find('\n', src_.keyword_offset());
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.offset < header_end)
                return Failure{line.offset, "expected a new line after \"" + d_.keyword + "\""};
            // Lines taken by skip_accessibility are not parsed as statements.
            if (skip_accessibility(lines, i)) continue;
            if (auto f = statement(line)) return f;
        }
        // When the input ends, a boundary still waiting for "{" or one never closed is an error
        // pointing at that boundary's statement.
        if (pending_) return Failure{pending_at_, "expected \"{\" to open the boundary's contents"};
        if (!open_.empty())
            return Failure{open_.back().second, "this boundary is never closed with \"}\""};
        // Relations are checked only now, so they may name elements and boundaries defined further
        // down.
        return resolve();
    }

private:
    // Handles one line: a line of braces, a title, or a macro call with its arguments and an
    // optional trailing "{".
    std::optional<Failure> statement(const Line& line) {
        std::string_view t = line.text;
        // base_ makes every offset reported for this line absolute.
        base_ = line.offset;
        // Closing braces, and an opening one on its own line.
        if (t[0] == '}' || t[0] == '{') {
            for (size_t k = 0; k < t.size(); ++k) {
                char c = t[k];
                if (c == ' ' || c == '\t') continue;
                if (c == '{') {
                    if (!pending_) return Failure{base_ + k, "\"{\" without a boundary before it"};
                    open_.push_back({*pending_, pending_at_});
                    pending_.reset();
                } else if (c == '}') {
                    if (open_.empty())
                        return Failure{base_ + k, "\"}\" without a boundary to close"};
                    open_.pop_back();
                } else {
                    return Failure{base_ + k, "expected a new line after the brace"};
                }
            }
            return std::nullopt;
        }
        // Any other statement while a boundary waits for "{" is an error, so the "{" must come
        // right after its boundary.
        if (pending_) return Failure{pending_at_, "expected \"{\" to open the boundary's contents"};
        if (starts_with_word(t, "title")) {
            d_.title = std::string(after_word(t, "title"));
            return std::nullopt;
        }
        // The macro name is letters, digits and underscores, followed directly by "(": "Person ("
        // is rejected.
        size_t k = 0;
        while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '_'))
            ++k;
        std::string_view name = t.substr(0, k);
        if (name.empty() || k == t.size() || t[k] != '(')
            return Failure{base_, "expected a C4 statement such as Person(alias, \"Label\")"};
        std::vector<Arg> args;
        size_t after = 0;
        if (auto f = arguments(t, k, args, after)) return f;
        // A "{" after the closing parenthesis opens a boundary on the same line; brace keeps its
        // offset for errors when the macro cannot hold anything.
        bool opens = false;
        while (after < t.size() && (t[after] == ' ' || t[after] == '\t'))
            ++after;
        size_t brace = base_ + after;
        if (after < t.size() && t[after] == '{') {
            opens = true;
            ++after;
            while (after < t.size() && (t[after] == ' ' || t[after] == '\t'))
                ++after;
        }
        if (after < t.size()) return Failure{base_ + after, "unexpected text after the statement"};
        for (const ElementMacro& m : kElements)
            if (name == m.name) {
                if (opens) return Failure{brace, "only boundaries hold other elements"};
                return element(m, args);
            }
        for (const RelationMacro& m : kRelations)
            if (name == m.name) {
                if (opens) return Failure{brace, "a relation cannot hold elements"};
                return relation(m, args, name == "RelIndex");
            }
        for (const BoundaryMacro& m : kBoundaries)
            if (name == m.name) return boundary(m, args, opens);
        if (name == "UpdateElementStyle" || name == "UpdateBoundaryStyle")
            return update_style(args);
        if (name == "UpdateRelStyle") return update_relation(args);
        // Its arguments are still parsed and checked, but they change nothing.
        if (name == "UpdateLayoutConfig") return std::nullopt; // the layout places by itself
        return Failure{base_, "\"" + std::string(name) + "\" is not a C4 statement"};
    }

    // The arguments between t[open] == '(' and its closing parenthesis.
    std::optional<Failure> arguments(std::string_view t, size_t open, std::vector<Arg>& args,
                                     size_t& after) {
        // Each round reads one argument and stops after ")"; reaching the end of the line first is
        // an error.
        size_t i = open + 1;
        while (true) {
            while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
                ++i;
            if (i >= t.size()) return Failure{base_ + t.size(), "expected \")\""};
            Arg a;
            a.offset = base_ + i;
            // A named argument's name is the text between "$" and the next "=", with spaces
            // trimmed.
            if (t[i] == '$') {
                size_t eq = t.find('=', i);
                if (eq == std::string_view::npos)
                    return Failure{base_ + i, "expected $name=\"value\""};
                a.name = std::string(trim_spaces(t.substr(i + 1, eq - i - 1)));
                i = eq + 1;
                while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
                    ++i;
            }
            // Quoted text runs to the next quote, with no escapes, and is kept as it is, spaces
            // included; after the closing quote only blanks may come before "," or ")".
            if (i < t.size() && t[i] == '"') {
                size_t q = t.find('"', i + 1);
                if (q == std::string_view::npos)
                    return Failure{base_ + i, "the quoted text is never closed"};
                a.value = std::string(t.substr(i + 1, q - i - 1));
                i = q + 1;
                while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
                    ++i;
            } else {
                // A bare value runs to "," or ")" and is trimmed; a quote inside it, as in a"b",
                // is an error.
                size_t s = i;
                while (i < t.size() && t[i] != ',' && t[i] != ')' && t[i] != '"')
                    ++i;
                if (i < t.size() && t[i] == '"')
                    return Failure{base_ + i, "a quoted text must be the whole argument"};
                a.value = std::string(trim_spaces(t.substr(s, i - s)));
            }
            if (i >= t.size()) return Failure{base_ + t.size(), "expected \")\""};
            if (t[i] != ',' && t[i] != ')')
                return Failure{base_ + i, "expected \",\" or \")\" after the argument"};
            // An empty first argument closed at once, as in "()", adds no argument, so empty calls
            // have none; a trailing empty one, as in "(a,)", is kept as an empty value.
            if (!(args.empty() && t[i] == ')' && a.value.empty() && a.name.empty()))
                args.push_back(std::move(a));
            // after ends up just past the ")".
            if (t[i++] == ')') break;
        }
        after = i;
        return std::nullopt;
    }

    // The positional argument `i`, or the named one; empty when not given.
    static std::string get(const std::vector<Arg>& args, size_t i, std::string_view name) {
        for (const Arg& a : args)
            if (a.name == name) return a.value;
        size_t n = 0;
        for (const Arg& a : args) {
            if (!a.name.empty()) continue;
            if (n++ == i) return a.value;
        }
        return {};
    }

    // ok is false when the alias or the label is empty; the error points at the first argument, or
    // at the line when there are none.
    std::optional<Failure> need_alias_and_label(const std::vector<Arg>& args, bool& ok) {
        ok = !get(args, 0, "alias").empty() && !get(args, 1, "label").empty();
        if (!ok)
            return Failure{args.empty() ? base_ : args[0].offset,
                           "expected an alias and a label, as in System(s1, \"Billing\")"};
        return std::nullopt;
    }

    std::optional<Failure> check_alias(const std::string& alias, size_t at) {
        // The count is checked before adding, so elements and boundaries together stop at 200.
        if (d_.elements.size() + d_.boundaries.size() >= kMaxElements)
            return Failure{base_, "a diagram may hold at most " + std::to_string(kMaxElements) +
                                      " elements and boundaries"};
        // Bare values are already trimmed, so this rejects blanks or quotes inside the alias.
        for (char c : alias)
            if (c == ' ' || c == '\t' || c == '"') return Failure{at, "an alias is one word"};
        // Elements and boundaries share one set of aliases, so an element and a boundary cannot
        // have the same name.
        if (d_.element_index.count(alias) || d_.boundary_index.count(alias))
            return Failure{at, "\"" + alias + "\" is already defined"};
        return std::nullopt;
    }

    std::optional<Failure> element(const ElementMacro& m, const std::vector<Arg>& args) {
        bool ok = false;
        if (auto f = need_alias_and_label(args, ok)) return f;
        Element e;
        e.kind = m.kind;
        e.form = m.form;
        e.external = m.external;
        e.alias = get(args, 0, "alias");
        // args is not empty here, since need_alias_and_label found an alias and a label.
        if (auto f = check_alias(e.alias, args[0].offset)) return f;
        e.label = text_of(get(args, 1, "label"));
        // Containers and components take the technology as their third argument and the
        // description as their fourth; people and systems take the description as their third.
        // Container(api, "API", "Go", "Serves") gives techn Go and descr Serves.
        bool has_techn = m.kind == Kind::container || m.kind == Kind::component;
        e.techn = has_techn ? text_of(get(args, 2, "techn")) : "";
        e.descr = text_of(get(args, has_techn ? 3 : 2, "descr"));
        // An element belongs to the innermost open boundary, or to none at the top level.
        e.boundary = open_.empty() ? -1 : static_cast<int>(open_.back().first);
        // The index is recorded before the push, so it is the element's position in elements.
        d_.element_index[e.alias] = d_.elements.size();
        d_.elements.push_back(std::move(e));
        return std::nullopt;
    }

    std::optional<Failure> boundary(const BoundaryMacro& m, const std::vector<Arg>& args,
                                    bool opens) {
        bool ok = false;
        if (auto f = need_alias_and_label(args, ok)) return f;
        if (open_.size() >= static_cast<size_t>(kMaxDepth))
            return Failure{base_, "boundaries may be nested at most " + std::to_string(kMaxDepth) +
                                      " deep"};
        Boundary b;
        b.alias = get(args, 0, "alias");
        if (auto f = check_alias(b.alias, args[0].offset)) return f;
        b.label = text_of(get(args, 1, "label"));
        // A fixed type from the macro wins; otherwise the third argument gives it.
        b.type = m.type.empty() ? text_of(get(args, 2, "type")) : std::string(m.type);
        if (m.node) b.descr = text_of(get(args, 3, "descr"));
        b.node = m.node;
        b.parent = open_.empty() ? -1 : static_cast<int>(open_.back().first);
        size_t index = d_.boundaries.size();
        d_.boundary_index[b.alias] = index;
        d_.boundaries.push_back(std::move(b));
        // A boundary with "{" on its line opens at once; otherwise it waits in pending_ until the
        // next line, which must start with "{".
        if (opens)
            open_.push_back({index, base_});
        else {
            pending_ = index;
            pending_at_ = base_;
        }
        return std::nullopt;
    }

    std::optional<Failure> relation(const RelationMacro& m, std::vector<Arg> args, bool indexed) {
        // Only an unnamed first argument is dropped, so RelIndex(1, a, b) reads like Rel(a, b).
        if (indexed && !args.empty() && args[0].name.empty()) args.erase(args.begin());
        // The limit is checked before adding, so at most 120 relations are kept.
        if (d_.relations.size() >= kMaxRelations)
            return Failure{base_, "a diagram may hold at most " + std::to_string(kMaxRelations) +
                                      " relations"};
        Relation r;
        r.from = get(args, 0, "from");
        r.to = get(args, 1, "to");
        if (r.from.empty() || r.to.empty())
            return Failure{args.empty() ? base_ : args[0].offset,
                           "expected the aliases of the two ends, as in Rel(a, b, \"Uses\")"};
        r.label = text_of(get(args, 2, "label"));
        r.techn = text_of(get(args, 3, "techn"));
        r.hint = m.hint;
        r.both_ways = m.both_ways;
        // relation_at_ runs parallel to d_.relations and keeps the offsets of each end, for
        // resolve's errors; with one argument, both point at it.
        relation_at_.push_back({args[0].offset, args.size() > 1 ? args[1].offset : args[0].offset});
        d_.relations.push_back(std::move(r));
        return std::nullopt;
    }

    // Looks the alias up among elements first, then boundaries; both element and boundary styles
    // use elementName.
    std::optional<Failure> update_style(const std::vector<Arg>& args) {
        std::string alias = get(args, 0, "elementName");
        if (alias.empty()) return Failure{base_, "expected the alias of the element to style"};
        Colors* c = nullptr;
        if (auto it = d_.element_index.find(alias); it != d_.element_index.end())
            c = &d_.elements[it->second].colors;
        else if (auto jt = d_.boundary_index.find(alias); jt != d_.boundary_index.end())
            c = &d_.boundaries[jt->second].colors;
        else
            return Failure{args[0].offset, "there is no element \"" + alias + "\""};
        // A colour that does not parse is skipped, as a browser skips a bad CSS value.
        if (auto v = parse_color(get(args, 1, "bgColor"))) c->background = v;
        if (auto v = parse_color(get(args, 2, "fontColor"))) c->font = v;
        if (auto v = parse_color(get(args, 3, "borderColor"))) c->border = v;
        return std::nullopt;
    }

    // Every relation with exactly this from and to is updated, duplicates included; the direction
    // matters, so Rel(a, b) is not found by (b, a).
    std::optional<Failure> update_relation(const std::vector<Arg>& args) {
        std::string from = get(args, 0, "from"), to = get(args, 1, "to");
        bool found = false;
        for (Relation& r : d_.relations)
            if (r.from == from && r.to == to) {
                found = true;
                if (auto v = parse_color(get(args, 2, "textColor"))) r.text_color = v;
                if (auto v = parse_color(get(args, 3, "lineColor"))) r.line_color = v;
            }
        if (!found)
            return Failure{args.empty() ? base_ : args[0].offset,
                           "there is no relation from \"" + from + "\" to \"" + to + "\""};
        return std::nullopt;
    }

    // Relations may name elements defined after them; check the ends once all are known.
    std::optional<Failure> resolve() {
        // The first relation with an unknown end fails, with the offset of that end's argument.
        for (size_t i = 0; i < d_.relations.size(); ++i) {
            const Relation& r = d_.relations[i];
            auto known = [&](const std::string& a) {
                return d_.element_index.count(a) || d_.boundary_index.count(a);
            };
            if (!known(r.from))
                return Failure{relation_at_[i].first, "there is no element \"" + r.from + "\""};
            if (!known(r.to))
                return Failure{relation_at_[i].second, "there is no element \"" + r.to + "\""};
        }
        return std::nullopt;
    }

    const Source& src_;
    C4Diagram& d_;
    // The source offset of the line being parsed.
    size_t base_ = 0;
    std::vector<std::pair<size_t, size_t>> open_; // boundary, offset of its statement
    std::optional<size_t> pending_;               // a boundary waiting for its "{"
    size_t pending_at_ = 0;
    std::vector<std::pair<size_t, size_t>> relation_at_; // offsets of each relation's ends
};

} // namespace

// On failure only the error is returned and the partly built diagram is dropped; the keyword and
// title are copied before parsing, and a title statement replaces the title.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto d = std::make_unique<C4Diagram>();
    d->keyword = std::string(source.keyword());
    d->title = source.title;
    Parser p(source, *d);
    if (auto f = p.run()) {
        result.error = source.error_at(f->offset, f->message);
        return result;
    }
    result.diagram = std::move(d);
    return result;
}

} // namespace mermaid::c4
