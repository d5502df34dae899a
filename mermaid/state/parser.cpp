// The state diagram grammar (stateDiagram and stateDiagram-v2), parsed strictly.
#include "common/lines.h"
#include "common/source.h"
#include "common/statement_parser.h"
#include "common/statements.h"
#include "flowchart/labels.h"
#include "state/model.h"

#include <cctype>

namespace mermaid::state {
namespace {

constexpr size_t kMaxStates = 500;
constexpr size_t kMaxTransitions = 1000;

bool id_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || u >= 0x80;
}

std::string text_of(std::string_view raw) {
    return flowchart::decode_label(trim_blanks(raw), false);
}

class Parser final : public StatementParser {
public:
    Parser(const Source& src, StateDiagram& d) : StatementParser(src), d_(d) {}

    void run() {
        d_.title = src_.title;
        read_statements();
        if (!scopes_.empty()) fail(scope_offsets_.back(), "this state is never closed with }");
    }

private:
    int scope() const { return scopes_.empty() ? -1 : scopes_.back(); }
    int region() const { return scopes_.empty() ? 0 : d_.states[scopes_.back()].regions - 1; }

    int add(const Statement& st, std::string id, Kind kind, std::string label) {
        if (d_.states.size() >= kMaxStates)
            fail(st.offset, "the diagram has more than " + std::to_string(kMaxStates) + " states");
        State s;
        s.id = std::move(id);
        s.label = std::move(label);
        s.kind = kind;
        s.parent = scope();
        s.region = region();
        int i = static_cast<int>(d_.states.size());
        d_.index[s.id] = i;
        d_.states.push_back(std::move(s));
        return i;
    }

    // A state named in a statement: "[*]" is the start or end point of the current scope
    // (and region), anything else a state by id, created on first mention.
    int named(const Statement& st, std::string_view raw, bool as_target) {
        std::string_view name = trim_blanks(raw);
        std::string css;
        if (size_t c = name.find(":::"); c != std::string_view::npos) {
            css = std::string(trim_blanks(name.substr(c + 3)));
            name = trim_blanks(name.substr(0, c));
            if (css.empty()) fail(at(st, raw), "a style class name is expected after :::");
        }
        if (name.empty()) fail(at(st, raw), "a state name is expected here");
        int i;
        if (name == "[*]") {
            std::string id = std::string(as_target ? "[*]end" : "[*]start") + "@" +
                             std::to_string(scope()) + "." + std::to_string(region());
            auto it = d_.index.find(id);
            i = it != d_.index.end() ? it->second
                                     : add(st, id, as_target ? Kind::end : Kind::start, "");
        } else {
            // An arrow other than --> reads as part of a name; name the arrow instead.
            size_t arrow = name.find_first_of("-=<>");
            if (arrow != std::string_view::npos && arrow > 0) {
                size_t end = name.find_first_not_of("-=<>.", arrow);
                std::string token(
                    name.substr(arrow, end == std::string_view::npos ? end : end - arrow));
                if (token.find('>') != std::string::npos || token.find('<') != std::string::npos ||
                    token.find('=') != std::string::npos)
                    fail(at(st, name) + arrow, "\"" + token +
                                                   "\" is not a transition arrow; a transition is "
                                                   "written with -->");
            }
            for (char c : name)
                if (!id_char(c))
                    fail(at(st, name),
                         unknown_word(name) + "\"" + std::string(name) + "\" is not a state name");
            auto it = d_.index.find(std::string(name));
            i = it != d_.index.end() ? it->second
                                     : add(st, std::string(name), Kind::normal, std::string(name));
        }
        if (!css.empty()) d_.states[i].classes.push_back(css);
        return i;
    }

    void statement(const Statement& st) override {
        std::string_view t = st.text;
        if (t.empty()) return;
        if (t == "}") {
            if (scopes_.empty()) fail(st.offset, "\"}\" without an open composite state");
            scopes_.pop_back();
            scope_offsets_.pop_back();
            return;
        }
        if (t == "--") {
            if (scopes_.empty())
                fail(st.offset, "\"--\" separates regions inside a composite state");
            ++d_.states[scopes_.back()].regions;
            return;
        }
        if (starts_with_keyword(t, "state")) return state_statement(st, after_keyword(t, "state"));
        if (starts_with_keyword(t, "note")) return note(st, after_keyword(t, "note"));
        if (starts_with_keyword(t, "direction"))
            return direction(st, after_keyword(t, "direction"));
        if (starts_with_keyword(t, "classDef")) return class_def(st, after_keyword(t, "classDef"));
        if (starts_with_keyword(t, "class")) return class_statement(st, after_keyword(t, "class"));
        if (starts_with_keyword(t, "style")) return style(st, after_keyword(t, "style"));
        if (iequals(t, "hide empty description")) return;
        if (starts_with_keyword(t, "title")) {
            std::string_view rest = after_keyword(t, "title");
            if (!rest.empty() && rest[0] == ':') rest = trim_blanks(rest.substr(1));
            d_.title = text_of(rest);
            return;
        }
        if (starts_with_keyword(t, "accTitle") || starts_with_keyword(t, "accDescr"))
            return accessibility();
        if (size_t arrow = t.find("-->"); arrow != std::string_view::npos)
            return transition(st, arrow);
        // "S" or "S : description".
        size_t colon = t.find(':');
        while (colon != std::string_view::npos && t.substr(colon, 3) == ":::")
            colon = t.find(':', colon + 3);
        int s = named(st, t.substr(0, colon), false);
        if (d_.states[s].kind != Kind::normal)
            fail(st.offset, "start and end points have no description");
        if (colon != std::string_view::npos) {
            std::string desc = text_of(t.substr(colon + 1));
            if (desc.empty())
                fail(at(st, t) + colon + 1, "a description is expected after the colon");
            d_.states[s].descriptions.push_back(desc);
        }
    }

    void direction(const Statement& st, std::string_view rest) {
        graph::Direction dir = direction_statement(st, rest);
        // A composite's own direction cannot be honoured inside one layered layout; the
        // diagram's direction applies throughout.
        if (scopes_.empty()) d_.direction = dir;
    }

    void transition(const Statement& st, size_t arrow) {
        std::string_view t = st.text;
        Transition tr;
        tr.from = named(st, t.substr(0, arrow), false);
        std::string_view rest = t.substr(arrow + 3);
        size_t colon = rest.find(':');
        while (colon != std::string_view::npos && rest.substr(colon, 3) == ":::")
            colon = rest.find(':', colon + 3);
        tr.to = named(st, rest.substr(0, colon), true);
        if (colon != std::string_view::npos) tr.label = text_of(rest.substr(colon + 1));
        if (d_.transitions.size() >= kMaxTransitions)
            fail(st.offset,
                 "the diagram has more than " + std::to_string(kMaxTransitions) + " transitions");
        d_.transitions.push_back(std::move(tr));
    }

    void state_statement(const Statement& st, std::string_view rest) {
        bool opens = !rest.empty() && rest.back() == '{';
        if (opens) rest = trim_blanks(rest.substr(0, rest.size() - 1));
        std::string label;
        std::string_view id = rest;
        if (!rest.empty() && rest[0] == '"') {
            // state "Description" as Id
            size_t close = rest.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, rest), "the description is never closed with \"");
            label = text_of(rest.substr(1, close - 1));
            std::string_view after = trim_blanks(rest.substr(close + 1));
            if (!starts_with_keyword(after, "as"))
                fail(at(st, after), "\"as\" and the state's id are expected here");
            id = after_keyword(after, "as");
        } else if (size_t as = rest.find(" as "); as != std::string_view::npos) {
            // state Id as "Description" is not Mermaid's; only the quoted form is.
            fail(at(st, rest) + as + 1, "write the description first: state \"text\" as Id");
        }
        Kind kind = Kind::normal;
        if (size_t ann = id.find("<<"); ann != std::string_view::npos) {
            std::string_view word = id.substr(ann);
            if (word == "<<choice>>")
                kind = Kind::choice;
            else if (word == "<<fork>>")
                kind = Kind::fork;
            else if (word == "<<join>>")
                kind = Kind::join;
            else
                fail(at(st, word), "the state kind must be <<choice>>, <<fork>> or <<join>>");
            id = trim_blanks(id.substr(0, ann));
        }
        // "state Id : description"
        std::string desc;
        if (size_t colon = id.find(':');
            colon != std::string_view::npos && id.substr(colon, 3) != ":::") {
            desc = text_of(id.substr(colon + 1));
            id = trim_blanks(id.substr(0, colon));
        }
        if (id.empty() || id == "[*]") fail(at(st, rest), "a state id is expected here");
        int s = named(st, id, false);
        State& state = d_.states[s];
        if (!label.empty()) state.label = label;
        if (!desc.empty()) state.descriptions.push_back(desc);
        if (kind != Kind::normal) {
            if (opens) fail(st.offset, "choices, forks and joins cannot hold states");
            state.kind = kind;
        }
        if (opens) {
            for (int p = scope(); p >= 0; p = d_.states[p].parent)
                if (p == s) fail(at(st, id), "a state cannot contain itself");
            state.composite = true;
            scopes_.push_back(s);
            scope_offsets_.push_back(st.offset);
        }
    }

    void note(const Statement& st, std::string_view rest) {
        Note n;
        if (starts_with_keyword(rest, "left") || starts_with_keyword(rest, "right")) {
            n.left = starts_with_keyword(rest, "left");
            rest = after_keyword(rest, n.left ? "left" : "right");
            if (!starts_with_keyword(rest, "of")) fail(at(st, rest), "\"of\" is expected here");
            rest = after_keyword(rest, "of");
        } else {
            fail(at(st, rest), "\"left of\" or \"right of\" is expected here");
        }
        size_t colon = rest.find(':');
        std::string_view name = rest.substr(0, colon);
        n.state = named(st, name, false);
        if (colon != std::string_view::npos) {
            n.text = text_of(rest.substr(colon + 1));
        } else {
            // The text runs over the following lines up to "end note".
            std::string text;
            size_t k = i_ + 1;
            for (; k < lines_.size(); ++k) {
                if (iequals(lines_[k].text, "end note")) break;
                if (!text.empty()) text += "\n";
                text += lines_[k].text;
            }
            if (k == lines_.size()) fail(st.offset, "this note is never closed with \"end note\"");
            i_ = k;
            n.text = text_of(text);
        }
        d_.notes.push_back(std::move(n));
    }

    void class_def(const Statement& st, std::string_view rest) {
        size_t sp = rest.find_first_of(" \t");
        if (sp == std::string_view::npos)
            fail(at(st, rest), "a class name and styles are expected");
        d_.class_defs[std::string(rest.substr(0, sp))].merge(
            parse_style(trim_blanks(rest.substr(sp))));
    }

    void class_statement(const Statement& st, std::string_view rest) {
        size_t sp = rest.find_last_of(" \t");
        if (sp == std::string_view::npos)
            fail(at(st, rest), "state ids and a class name are expected");
        std::string css(trim_blanks(rest.substr(sp)));
        std::string_view ids = trim_blanks(rest.substr(0, sp));
        while (!ids.empty()) {
            size_t comma = ids.find(',');
            d_.states[named(st, ids.substr(0, comma), false)].classes.push_back(css);
            if (comma == std::string_view::npos) break;
            ids.remove_prefix(comma + 1);
        }
    }

    void style(const Statement& st, std::string_view rest) {
        size_t sp = rest.find_first_of(" \t");
        if (sp == std::string_view::npos) fail(at(st, rest), "a state id and styles are expected");
        std::string_view ids = rest.substr(0, sp);
        Style s = parse_style(trim_blanks(rest.substr(sp)));
        while (!ids.empty()) {
            size_t comma = ids.find(',');
            d_.states[named(st, ids.substr(0, comma), false)].style.merge(s);
            if (comma == std::string_view::npos) break;
            ids.remove_prefix(comma + 1);
        }
    }

    StateDiagram& d_;
    std::vector<int> scopes_;
    std::vector<size_t> scope_offsets_;
};

} // namespace

ParseResult parse(const Source& source) {
    return parse_strictly<Parser>(source, std::make_unique<StateDiagram>());
}

Style StateDiagram::state_style(const State& s) const {
    return cascade_style(class_defs, s.classes, s.style);
}

} // namespace mermaid::state
