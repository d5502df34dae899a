// The Wardley map grammar: title, size [w, h], evolution stages, anchors and components
// at [visibility, evolution] with label offsets and (decorators), pipelines of
// components at [evolution], links "A -> B; label" and flows "A +> B", "A +< B",
// "A +<> B", "A +'label'> B", trends "A -.- (x, y)", evolve, notes, numbered annotations,
// accelerators and deaccelerators. "# ..." after a statement is a comment.
#include "common/lines.h"
#include "wardley/model.h"

#include <algorithm>
#include <map>

namespace mermaid::wardley {
namespace {

// Each declaration goes through add, which rejects the one after this many, so a map never holds
// more components than this.
constexpr size_t kMaxComponents = 500;

// A parse error from a helper, placed relative to the string the helper was given; callers add the
// statement's offset (base) before reporting it.
struct Failure {
    size_t at; // in the statement
    std::string message;
};

// A statement without its trailing "# comment" (a '#' after a blank, outside quotes).
std::string_view strip_comment(std::string_view t) {
    // Quotes toggle on each '"', so a "#" inside quoted text is kept: in `note "a #1" [0.5, 0.5]`
    // the blank-preceded '#' sits inside quotes and stays.
    bool quoted = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '"') quoted = !quoted;
        // A '#' must follow a blank, so "A#B" remains part of a name while "A -> B # why" loses "
        // # why".
        if (!quoted && t[i] == '#' && i > 0 && (t[i - 1] == ' ' || t[i - 1] == '\t'))
            return trim_spaces(t.substr(0, i));
    }
    // Without a comment the statement is returned as it came, untrimmed.
    return t;
}

// Only one pair of outer quotes is removed, and only when both ends are quotes; a lone quote stays
// in the name.
std::string unquote(std::string_view s) {
    s = trim_spaces(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// "[a, b, ...]" at s[i]; i moves past it. Each value must lie in [lo, hi].
std::optional<Failure> numbers(std::string_view s, size_t& i, size_t count,
                               std::vector<double>& out, double lo, double hi, char open = '[',
                               char close = ']') {
    // Errors from here are offsets into s, which for most callers is the whole statement.
    if (i >= s.size() || s[i] != open) return Failure{i, std::string("expected \"") + open + "\""};
    // The first close character ends the list, so nested lists are not read here; the annotation
    // case steps past the outer '[' before calling.
    size_t end = s.find(close, i);
    if (end == std::string_view::npos)
        return Failure{s.size(), std::string("expected \"") + close + "\""};
    // For "[0.4, 0.7]" at i = 0, end = 9 and inner is "0.4, 0.7".
    std::string_view inner = s.substr(i + 1, end - i - 1);
    out.clear();
    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        // On the last part comma is npos, so the length wraps to a huge value and substr takes
        // everything to the end of inner.
        std::string_view part = trim_spaces(inner.substr(start, comma - start));
        double v = 0;
        // Empty parts, text and out-of-range values all fail at the part's start; the range
        // wording is added only for the 0-to-1 case, and the size statement swaps in its own
        // message.
        if (!parse_number(part, v) || v < lo || v > hi) {
            std::string range = lo == 0 && hi == 1 ? "from 0 to 1" : "";
            return Failure{i + 1 + start, "expected a number" + (range.empty() ? "" : " " + range)};
        }
        out.push_back(v);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The count is checked only after every part parsed, so "[0.1, 0.2, 0.3]" for two numbers
    // fails at the '[' rather than at the third value.
    if (out.size() != count)
        return Failure{i, "expected " + std::to_string(count) + " number" +
                              (count == 1 ? "" : "s") + " between \"" + std::string(1, open) +
                              "\" and \"" + std::string(1, close) + "\""};
    // On success i skips trailing blanks too, so callers can test i < size to find leftover text.
    i = end + 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return std::nullopt;
}

} // namespace

// Returns as soon as the first error is found; links and evolves are only resolved after every
// line has been read.
ParseResult parse(const Source& source) {
    ParseResult result;
    auto map = std::make_unique<WardleyMap>();
    map->title = source.title;
    // These four stages are used when no "evolution" statement replaces them.
    map->stages = {{"Genesis", 0.25}, {"Custom Built", 0.5}, {"Product", 0.75}, {"Commodity", 1}};
    std::vector<Line> lines = content_lines(source);
    // Content lines that start before this newline are on the header's own line, which the first
    // check in the loop rejects.
    size_t header_end = source.text.find('\n', source.keyword_offset());
    std::map<std::string, size_t> by_name;
    // Links keep names and offsets until the end, so a link may name a component declared further
    // down; the offsets point errors at the unknown name.
    struct PendingLink {
        std::string from, to;
        size_t from_at, to_at;
        Link link;
    };
    std::vector<PendingLink> pending;
    // Both "evolve A 0.8" and trends "A -.- (x, y)" wait here; trend marks which kind, and y holds
    // the trend's second number.
    struct PendingName {
        std::string name;
        size_t at;
        double value;
        bool trend;
        double y;
    };
    std::vector<PendingName> evolves;
    // Index of the pipeline whose "{" has not yet been closed, or this marker when none is open.
    constexpr size_t kNoPipeline = static_cast<size_t>(-1);
    size_t open_pipeline = kNoPipeline;
    size_t base = 0;
    // Sets the error and hands back the result so a caller can write "return fail(...)" in one
    // step.
    auto fail = [&](size_t offset, std::string message) {
        result.error = source.error_at(offset, std::move(message));
        return std::move(result);
    };
    // Names are unique across components and anchors alike; on success the component's index is
    // recorded in by_name before it is appended, so both agree.
    auto add = [&](Component c, size_t at) -> std::optional<ParseResult> {
        if (by_name.count(c.name)) return fail(at, "\"" + c.name + "\" is already on the map");
        if (map->components.size() == kMaxComponents)
            return fail(at,
                        "a map can hold at most " + std::to_string(kMaxComponents) + " components");
        by_name[c.name] = map->components.size();
        map->components.push_back(std::move(c));
        return std::nullopt;
    };
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        if (line.offset < header_end)
            return fail(line.offset, "expected a new line after \"wardley-beta\"");
        if (skip_accessibility(lines, li)) continue;
        std::string_view t = strip_comment(line.text);
        base = line.offset;
        if (t.empty()) continue;
        // A lone "}" ends the open pipeline; outside one it is an error.
        if (t == "}") {
            if (open_pipeline == kNoPipeline) return fail(base, "\"}\" closes no pipeline");
            open_pipeline = kNoPipeline;
            continue;
        }
        if (starts_with_word(t, "title")) {
            map->title = std::string(after_word(t, "title"));
            continue;
        }
        if (starts_with_word(t, "size")) {
            // Index 4 is just past "size"; blanks after it are skipped to reach the '['.
            size_t i = t.find_first_not_of(" \t", 4);
            std::vector<double> v;
            // Both numbers must lie from 200 to 5000 pixels; the generic number message is
            // replaced with one naming that range.
            if (auto f = numbers(t, i, 2, v, 200, 5000)) {
                if (f->message.rfind("expected a number", 0) == 0)
                    f->message = "expected a size in pixels from 200 to 5000";
                return fail(base + f->at, f->message);
            }
            if (i < t.size()) return fail(base + i, "expected the end of the line");
            map->width = v[0];
            map->height = v[1];
            continue;
        }
        if (starts_with_word(t, "evolution")) {
            std::string_view rest = after_word(t, "evolution");
            // Offset of the text after the keyword within the source, used to place errors on a
            // stage.
            size_t rest_at = base + (rest.data() - t.data());
            std::vector<Stage> stages;
            size_t start = 0;
            while (true) {
                size_t arrow = rest.find("->", start);
                std::string_view part = trim_spaces(rest.substr(start, arrow - start));
                size_t part_at = rest_at + start;
                // An empty part comes from text such as "A -> -> B" or a trailing "->".
                if (part.empty()) return fail(part_at, "expected a stage's name");
                Stage st;
                size_t atsign = part.rfind('@');
                if (atsign != std::string_view::npos) {
                    double v = 0;
                    if (!parse_number(trim_spaces(part.substr(atsign + 1)), v) || v <= 0 || v > 1)
                        return fail(part_at + atsign + 1,
                                    "expected where the stage ends, from 0 to 1");
                    st.end = v;
                    part = trim_spaces(part.substr(0, atsign));
                }
                st.label = std::string(part);
                stages.push_back(std::move(st));
                if (arrow == std::string_view::npos) break;
                start = arrow + 2;
            }
            if (stages.size() < 2 || stages.size() > 8)
                return fail(rest_at, "expected two to eight stages separated by \"->\"");
            for (size_t k = 0; k < stages.size(); ++k) {
                if (stages[k].end == 0) stages[k].end = static_cast<double>(k + 1) / stages.size();
                if (k > 0 && stages[k].end <= stages[k - 1].end)
                    return fail(rest_at, "the stages must end further right one after another");
            }
            // The last stage always reaches at least the right edge at 1.
            stages.back().end = std::max(stages.back().end, 1.0);
            map->stages = std::move(stages);
            continue;
        }
        bool is_component = starts_with_word(t, "component"),
             is_anchor = starts_with_word(t, "anchor");
        if (is_component || is_anchor) {
            std::string_view rest = after_word(t, is_anchor ? "anchor" : "component");
            size_t i = rest.data() - t.data();
            // The name runs from after the keyword to the first '['; inside a pipeline a component
            // gives only an evolution.
            size_t bracket = t.find('[', i);
            if (bracket == std::string_view::npos)
                return fail(base + t.size(), open_pipeline != kNoPipeline
                                                 ? "expected [evolution] after the name"
                                                 : "expected [visibility, evolution] "
                                                   "after the name");
            Component c;
            c.anchor = is_anchor;
            c.name = unquote(t.substr(i, bracket - i));
            if (c.name.empty()) return fail(base + i, "expected the component's name");
            std::vector<double> v;
            size_t k = bracket;
            // A pipeline member takes its visibility from the pipeline's parent; an anchor inside
            // a pipeline still needs both numbers and does not join it.
            if (open_pipeline != kNoPipeline && is_component) {
                if (auto f = numbers(t, k, 1, v, 0, 1)) return fail(base + f->at, f->message);
                c.visibility = map->components[map->pipelines[open_pipeline].parent].visibility;
                c.evolution = v[0];
            } else {
                if (auto f = numbers(t, k, 2, v, 0, 1)) return fail(base + f->at, f->message);
                c.visibility = v[0];
                c.evolution = v[1];
            }
            // After the position any mix of "label [x, y]" and "(decorator)" may follow, each
            // ending on its next non-blank; a repeated one overwrites the earlier value.
            while (k < t.size()) {
                if (starts_with_word(t.substr(k), "label")) {
                    // k + 5 steps past "label".
                    k = t.find_first_not_of(" \t", k + 5);
                    if (k == std::string_view::npos) k = t.size();
                    // Label offsets are pixels and may be from -2000 to 2000.
                    if (auto f = numbers(t, k, 2, v, -2000, 2000))
                        return fail(base + f->at, f->message);
                    c.label_offset = svg::Point{v[0], v[1]};
                    continue;
                }
                if (t[k] == '(') {
                    size_t close = t.find(')', k);
                    if (close == std::string_view::npos)
                        return fail(base + t.size(), "the decorator's \")\" is missing");
                    std::string_view d = trim_spaces(t.substr(k + 1, close - k - 1));
                    if (d == "inertia")
                        c.inertia = true;
                    else if (d == "build")
                        c.strategy = Strategy::build;
                    else if (d == "buy")
                        c.strategy = Strategy::buy;
                    else if (d == "outsource")
                        c.strategy = Strategy::outsource;
                    else if (d == "market")
                        c.strategy = Strategy::market;
                    else
                        return fail(base + k + 1, "unknown decorator \"" + std::string(d) +
                                                      "\"; inertia, build, buy, outsource or "
                                                      "market");
                    // A missing next non-blank means the decorator was last, so k jumps to the end
                    // and the loop stops.
                    k = t.find_first_not_of(" \t", close + 1);
                    if (k == std::string_view::npos) k = t.size();
                    continue;
                }
                return fail(base + k,
                            "expected label [x, y], a (decorator) or the end of the line");
            }
            size_t at = base + i;
            // Read before add, which takes ownership of c; members are listed by the index add
            // gave them.
            bool member = open_pipeline != kNoPipeline && is_component;
            if (auto f = add(std::move(c), at)) return std::move(*f);
            if (member) map->pipelines[open_pipeline].members.push_back(map->components.size() - 1);
            continue;
        }
        // Only components, anchors, comments and "}" may appear inside an open pipeline; every
        // other statement fails here.
        if (open_pipeline != kNoPipeline)
            return fail(base, "a pipeline holds only components; close it with \"}\"");
        if (starts_with_word(t, "pipeline")) {
            std::string_view rest = after_word(t, "pipeline");
            size_t i = rest.data() - t.data();
            // The "{" must end the statement, and the parent must already be declared, since
            // by_name holds only earlier components.
            if (rest.empty() || rest.back() != '{')
                return fail(base + t.size(), "expected \"{\" after the pipeline's component");
            std::string name = unquote(rest.substr(0, rest.size() - 1));
            auto it = by_name.find(name);
            if (it == by_name.end())
                return fail(base + i, "\"" + name + "\" is not a component declared above");
            map->components[it->second].pipeline_parent = true;
            // The new pipeline starts with no members; component statements fill it until "}".
            map->pipelines.push_back({it->second, {}});
            open_pipeline = map->pipelines.size() - 1;
            continue;
        }
        if (starts_with_word(t, "evolve")) {
            std::string_view rest = after_word(t, "evolve");
            // The number is after the last blank, so names with spaces work: "evolve Data Store
            // 0.8" names "Data Store".
            size_t space = rest.find_last_of(" \t");
            if (space == std::string_view::npos)
                return fail(base + t.size(), "expected the component and where it evolves to");
            double v = 0;
            if (!parse_number(rest.substr(space + 1), v) || v < 0 || v > 1)
                return fail(base + (rest.data() - t.data()) + space + 1,
                            "expected where it evolves to, from 0 to 1");
            // The name is looked up at the end, so evolve may come before the component's
            // declaration.
            evolves.push_back(
                {unquote(rest.substr(0, space)), base + (rest.data() - t.data()), v, false, 0});
            continue;
        }
        bool is_note = starts_with_word(t, "note"), is_acc = starts_with_word(t, "accelerator"),
             is_dec = starts_with_word(t, "deaccelerator");
        if (is_note || is_acc || is_dec) {
            std::string_view rest = after_word(t, is_note  ? "note"
                                                  : is_acc ? "accelerator"
                                                           : "deaccelerator");
            size_t i = rest.data() - t.data();
            // The last '[' starts the position, so the text itself may contain brackets; a '['
            // inside the keyword's span counts as missing.
            size_t bracket = t.rfind('[');
            if (bracket == std::string_view::npos || bracket < i)
                return fail(base + t.size(), "expected [visibility, evolution] after the text");
            std::string_view text = trim_spaces(t.substr(i, bracket - i));
            // Notes need double quotes; accelerators and deaccelerators take bare text too, but
            // none may be empty once unquoted.
            if (is_note && (text.size() < 2 || text.front() != '"' || text.back() != '"'))
                return fail(base + i, "expected the note's text in double quotes");
            std::vector<double> v;
            size_t k = bracket;
            if (auto f = numbers(t, k, 2, v, 0, 1)) return fail(base + f->at, f->message);
            if (k < t.size()) return fail(base + k, "expected the end of the line");
            Placed p{unquote(text), v[0], v[1]};
            if (p.text.empty()) return fail(base + i, "expected a text");
            (is_note ? map->notes : is_acc ? map->accelerators : map->deaccelerators).push_back(p);
            continue;
        }
        if (starts_with_word(t, "annotations")) {
            // Index 11 is just past "annotations"; this statement sets the single place for the
            // annotations list, a later one replacing it.
            size_t k = t.find_first_not_of(" \t", 11);
            if (k == std::string_view::npos) k = t.size();
            std::vector<double> v;
            if (auto f = numbers(t, k, 2, v, 0, 1)) return fail(base + f->at, f->message);
            if (k < t.size()) return fail(base + k, "expected the end of the line");
            map->annotations_at = std::pair{v[0], v[1]};
            continue;
        }
        if (starts_with_word(t, "annotation")) {
            std::string_view rest = after_word(t, "annotation");
            size_t i = rest.data() - t.data();
            size_t comma = t.find(',', i);
            double n = 0;
            // The number must be a whole number from 0 to 999 followed by a comma; 2.5 fails
            // because it differs from its int cast.
            if (comma == std::string_view::npos ||
                !parse_number(trim_spaces(t.substr(i, comma - i)), n) || n < 0 || n > 999 ||
                n != static_cast<int>(n))
                return fail(base + i, "expected the annotation's number and \",\"");
            size_t k = t.find_first_not_of(" \t", comma + 1);
            if (k == std::string_view::npos) k = t.size();
            Annotation a;
            a.number = static_cast<int>(n);
            // One place, or several: [[v, e], [v, e]].
            std::vector<double> v;
            // A '[' whose next non-blank is another '[' starts a list of places; k then moves onto
            // the inner '[' so numbers reads each pair.
            if (k + 1 < t.size() && t[k] == '[' &&
                t.find_first_not_of(" \t", k + 1) != std::string_view::npos &&
                t[t.find_first_not_of(" \t", k + 1)] == '[') {
                k = t.find_first_not_of(" \t", k + 1);
                while (true) {
                    if (auto f = numbers(t, k, 2, v, 0, 1)) return fail(base + f->at, f->message);
                    a.places.emplace_back(v[0], v[1]);
                    // A ',' after a pair means another pair follows; anything else must be the
                    // outer "]".
                    if (k < t.size() && t[k] == ',') {
                        k = t.find_first_not_of(" \t", k + 1);
                        if (k == std::string_view::npos) k = t.size();
                        continue;
                    }
                    if (k >= t.size() || t[k] != ']') return fail(base + k, "expected \"]\"");
                    k = t.find_first_not_of(" \t", k + 1);
                    if (k == std::string_view::npos) k = t.size();
                    break;
                }
            } else {
                if (auto f = numbers(t, k, 2, v, 0, 1)) return fail(base + f->at, f->message);
                a.places.emplace_back(v[0], v[1]);
            }
            // After the place or places only the quoted text may remain.
            std::string_view text = trim_spaces(t.substr(k));
            if (text.size() < 2 || text.front() != '"' || text.back() != '"')
                return fail(base + k, "expected the annotation's text in double quotes");
            a.text = unquote(text);
            map->annotations.push_back(std::move(a));
            continue;
        }
        // Links, flows and trends: NAME ARROW NAME.
        struct Arrow {
            std::string_view token;
            bool flow, from, to;
        };
        // best is the first position, outside quotes, where any arrow starts; the loop stops once
        // one is found.
        size_t best = std::string_view::npos;
        Arrow found{};
        std::string flow_label;
        size_t token_len = 0;
        bool quoted = false;
        for (size_t k = 0; k < t.size() && best == std::string_view::npos; ++k) {
            if (t[k] == '"') quoted = !quoted;
            if (quoted) continue;
            // At one position the longer "+<>" is tried before "+<", so "A +<> B" is not read as
            // "+<" followed by "> B".
            for (Arrow a : {Arrow{"+<>", true, true, true}, Arrow{"+<", true, true, false},
                            Arrow{"+>", true, false, true}, Arrow{"->", false, false, false},
                            Arrow{"-.-", false, false, false}}) {
                if (t.substr(k, a.token.size()) == a.token) {
                    best = k;
                    found = a;
                    token_len = a.token.size();
                    break;
                }
            }
            // A labelled flow "A +'cost'> B" at k = 2 finds "'>" at 8, takes "cost" as the label
            // and spans 8 characters, so the target starts after index 9.
            if (best == std::string_view::npos && t.substr(k, 2) == "+'") {
                size_t close = t.find("'>", k + 2);
                if (close == std::string_view::npos)
                    return fail(base + k, "expected the flow's label to end with \"'>\"");
                best = k;
                found = Arrow{"+''>", true, false, true};
                flow_label = std::string(t.substr(k + 2, close - k - 2));
                token_len = close + 2 - k;
            }
        }
        if (best == std::string_view::npos)
            return fail(base, "expected a component, a link such as \"A -> B\" or another "
                              "statement of a Wardley map");
        std::string from = unquote(t.substr(0, best));
        if (from.empty()) return fail(base, "expected the component the link starts at");
        std::string_view rest = trim_spaces(t.substr(best + token_len));
        size_t rest_at = base + (rest.data() - t.data());
        // A trend needs "(x, y)" in parentheses with both values from 0 to 1 and nothing after.
        if (found.token == "-.-") {
            size_t k = 0;
            std::vector<double> v;
            if (auto f = numbers(rest, k, 2, v, 0, 1, '(', ')'))
                return fail(rest_at + f->at, f->message);
            if (k < rest.size()) return fail(rest_at + k, "expected the end of the line");
            // The trend's two numbers are kept in the order written and become the component's
            // trend point once the name resolves.
            evolves.push_back({from, base, v[0], true, v[1]});
            continue;
        }
        std::string label;
        // Text after the first ';' is the link's label; the target name is what comes before it.
        size_t semi = rest.find(';');
        if (semi != std::string_view::npos) {
            label = std::string(trim_spaces(rest.substr(semi + 1)));
            rest = trim_spaces(rest.substr(0, semi));
        }
        std::string to = unquote(rest);
        if (to.empty()) return fail(rest_at, "expected the component the link goes to");
        Link link;
        link.flow = found.flow;
        link.arrow_from = found.from;
        link.arrow_to = found.to;
        // A label inside "+'...'>" wins over one after ';'.
        link.label = !flow_label.empty() ? flow_label : label;
        pending.push_back({from, to, base, rest_at, std::move(link)});
    }
    // A pipeline still open at the end is reported at the end of the source.
    if (open_pipeline != kNoPipeline)
        return fail(source.text.size(), "the pipeline's \"}\" is missing");
    // Links are resolved in the order written, and the first unknown name, start before target,
    // ends the parse.
    for (PendingLink& p : pending) {
        auto a = by_name.find(p.from), b = by_name.find(p.to);
        if (a == by_name.end()) return fail(p.from_at, "\"" + p.from + "\" is not on the map");
        if (b == by_name.end()) return fail(p.to_at, "\"" + p.to + "\" is not on the map");
        p.link.from = a->second;
        p.link.to = b->second;
        map->links.push_back(std::move(p.link));
    }
    // For the same component, later evolves and trends overwrite earlier ones; an unknown name
    // fails at its statement.
    for (const PendingName& e : evolves) {
        auto it = by_name.find(e.name);
        if (it == by_name.end()) return fail(e.at, "\"" + e.name + "\" is not on the map");
        if (e.trend)
            map->components[it->second].trend = svg::Point{e.value, e.y};
        else
            map->components[it->second].evolve_to = e.value;
    }
    // The diagram is set only when every line and every reference parsed.
    result.diagram = std::move(map);
    return result;
}

} // namespace mermaid::wardley
