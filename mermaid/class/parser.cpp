// The class diagram grammar, one statement per line, parsed strictly.
#include "class/model.h"
#include "common/lines.h"
#include "common/source.h"
#include "common/statement_parser.h"
#include "common/statements.h"
#include "flowchart/labels.h"

#include <cctype>

namespace mermaid::classdiagram {
namespace {

constexpr size_t kMaxClasses = 500;
constexpr size_t kMaxRelations = 1000;

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// "List~Map~K, V~~" -> "List<Map<K, V>>": a '~' before a name opens a generic, any
// other '~' closes one.
std::string generics(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '~') {
            out += s[i];
            continue;
        }
        bool opens = i + 1 < s.size() && name_char(s[i + 1]) && s[i + 1] != '-';
        out += opens ? '<' : '>';
    }
    return out;
}

Member member(std::string_view raw) {
    raw = trim_blanks(raw);
    Member m;
    std::string_view vis;
    if (!raw.empty() && (raw[0] == '+' || raw[0] == '-' || raw[0] == '#' || raw[0] == '~')) {
        vis = raw.substr(0, 1);
        raw.remove_prefix(1);
    }
    size_t close = raw.rfind(')');
    if (raw.find('(') != std::string_view::npos && close != std::string_view::npos) {
        std::string_view head = raw.substr(0, close + 1);
        std::string_view rest = trim_blanks(raw.substr(close + 1));
        auto classifier = [&](char c) {
            if (c == '$') m.is_static = true;
            if (c == '*') m.is_abstract = true;
        };
        if (!rest.empty() && (rest.front() == '$' || rest.front() == '*')) {
            classifier(rest.front());
            rest = trim_blanks(rest.substr(1));
        }
        if (!rest.empty() && (rest.back() == '$' || rest.back() == '*')) {
            classifier(rest.back());
            rest = trim_blanks(rest.substr(0, rest.size() - 1));
        }
        m.text = std::string(vis) + generics(head);
        if (!rest.empty()) m.text += " : " + generics(rest);
    } else {
        if (!raw.empty() && (raw.back() == '$' || raw.back() == '*')) {
            (raw.back() == '$' ? m.is_static : m.is_abstract) = true;
            raw = trim_blanks(raw.substr(0, raw.size() - 1));
        }
        m.text = std::string(vis) + generics(raw);
    }
    m.text = flowchart::decode_label(m.text, false);
    return m;
}

bool is_method(std::string_view raw) {
    return raw.find('(') != std::string_view::npos && raw.find(')') != std::string_view::npos;
}

struct EndToken {
    std::string_view token;
    End end;
};
constexpr EndToken kLeftEnds[] = {{"<|", End::inheritance},
                                  {"()", End::lollipop},
                                  {"*", End::composition},
                                  {"o", End::aggregation},
                                  {"<", End::arrow}};
constexpr EndToken kRightEnds[] = {{"|>", End::inheritance},
                                   {"()", End::lollipop},
                                   {"*", End::composition},
                                   {"o", End::aggregation},
                                   {">", End::arrow}};

std::string unquote_text(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += "<br>";
            ++i;
        } else {
            out += s[i];
        }
    }
    return flowchart::decode_label(out, false);
}

class Parser final : public StatementParser {
public:
    Parser(const Source& src, ClassDiagram& d) : StatementParser(src), d_(d) {}

    void run() {
        d_.title = src_.title;
        read_statements();
        if (body_ >= 0) fail(body_offset_, "this class body is never closed with }");
        if (!spaces_.empty()) fail(space_offset_, "this namespace is never closed with }");
    }

private:
    size_t find_or_add(const Statement& st, std::string_view name_at, const std::string& id) {
        if (auto it = d_.index.find(id); it != d_.index.end()) return it->second;
        if (d_.classes.size() >= kMaxClasses)
            fail(at(st, name_at),
                 "the diagram has more than " + std::to_string(kMaxClasses) + " classes");
        Class c;
        c.id = id;
        c.label = id;
        d_.index[id] = d_.classes.size();
        d_.classes.push_back(std::move(c));
        return d_.classes.size() - 1;
    }

    // A class name at the start of s (plain or in backticks), with an optional generic
    // "~T~". Returns the length read; 0 when there is no name.
    size_t read_name(std::string_view s, std::string& id, std::string& label) {
        size_t i = 0;
        if (!s.empty() && s[0] == '`') {
            size_t close = s.find('`', 1);
            if (close == std::string_view::npos || close == 1) return 0;
            id = std::string(s.substr(1, close - 1));
            i = close + 1;
        } else {
            while (i < s.size() && name_char(s[i])) {
                // "--" starts a relationship, not part of a name.
                if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') break;
                ++i;
            }
            if (i == 0) return 0;
            // A trailing marker letter belongs to the relationship ("A o-- B" needs the
            // blank; "Ao--B" reads as "Ao").
            id = std::string(s.substr(0, i));
        }
        label = id;
        if (i < s.size() && s[i] == '~') {
            size_t close = s.find('~', i + 1);
            // Nested generics end with several '~'.
            while (close != std::string_view::npos && close + 1 < s.size() && s[close + 1] == '~')
                ++close;
            if (close == std::string_view::npos)
                fail_at_ = i, fail_msg_ = "this generic type is never closed with ~";
            else {
                label += generics(s.substr(i, close - i + 1));
                i = close + 1;
            }
        }
        return i;
    }

    void statement(const Statement& st) override {
        std::string_view t = st.text;
        if (t.empty()) return;
        if (body_ >= 0) {
            if (t == "}") {
                body_ = -1;
                return;
            }
            body_line(st, t);
            return;
        }
        if (t == "}") {
            if (spaces_.empty()) fail(st.offset, "\"}\" without an open class or namespace");
            spaces_.pop_back();
            return;
        }
        if (starts_with_keyword(t, "class")) return class_statement(st, after_keyword(t, "class"));
        if (starts_with_keyword(t, "namespace")) return namespace_statement(st, t);
        if (!spaces_.empty()) fail(st.offset, "a namespace holds only classes and namespaces");
        if (starts_with_keyword(t, "direction")) {
            d_.direction = direction_statement(st, after_keyword(t, "direction"));
            return;
        }
        if (starts_with_keyword(t, "note")) return note(st);
        if (starts_with_keyword(t, "title")) {
            std::string_view rest = after_keyword(t, "title");
            if (!rest.empty() && rest[0] == ':') rest = trim_blanks(rest.substr(1));
            d_.title = flowchart::decode_label(rest, false);
            return;
        }
        if (starts_with_keyword(t, "accTitle") || starts_with_keyword(t, "accDescr"))
            return accessibility();
        if (starts_with_keyword(t, "classDef"))
            return class_def_statement(st, after_keyword(t, "classDef"), d_.class_defs);
        if (starts_with_keyword(t, "cssClass")) return css_class(st, after_keyword(t, "cssClass"));
        if (starts_with_keyword(t, "style")) return style(st, after_keyword(t, "style"));
        if (starts_with_keyword(t, "click") || starts_with_keyword(t, "callback") ||
            starts_with_keyword(t, "link")) {
            // Links and callbacks act only in an interactive page; check the class name.
            std::string_view word = t.substr(0, t.find_first_of(" \t"));
            std::string_view rest = after_keyword(t, word);
            std::string id, label;
            if (!read_name(rest, id, label)) fail(at(st, rest), "a class name is expected here");
            return;
        }
        if (t.size() > 2 && t.substr(0, 2) == "<<") return annotation_statement(st, t);
        relation_or_member(st, t);
    }

    void namespace_statement(const Statement& st, std::string_view t) {
        std::string_view rest = after_keyword(t, "namespace");
        if (rest.empty() || rest.back() != '{')
            fail(st.offset + t.size(), "a namespace's name is followed by {");
        std::string_view name = trim_blanks(rest.substr(0, rest.size() - 1));
        if (name.empty()) fail(at(st, rest), "the namespace needs a name");
        for (char c : name)
            if (!name_char(c) && c != '.') fail(at(st, name), "this is not a namespace name");
        d_.namespaces.push_back({std::string(name), spaces_.empty() ? -1 : spaces_.back()});
        if (spaces_.empty()) space_offset_ = st.offset;
        spaces_.push_back(static_cast<int>(d_.namespaces.size()) - 1);
    }

    void class_statement(const Statement& st, std::string_view rest) {
        std::string id, label;
        size_t n = read_name(rest, id, label);
        if (!n) fail(at(st, rest), "a class name is expected here");
        if (fail_at_ != std::string::npos) fail(at(st, rest) + fail_at_, fail_msg_);
        size_t ci = find_or_add(st, rest, id);
        Class& c = d_.classes[ci];
        if (label != id) c.label = label;
        if (!spaces_.empty()) c.name_space = spaces_.back();
        std::string_view tail = trim_blanks(rest.substr(n));
        // ["Label"]
        if (tail.substr(0, 2) == "[\"") {
            size_t close = tail.find("\"]");
            if (close == std::string_view::npos)
                fail(at(st, tail), "the class label is never closed with \"]");
            c.label = flowchart::decode_label(tail.substr(2, close - 2), false);
            tail = trim_blanks(tail.substr(close + 2));
        }
        if (tail.substr(0, 3) == ":::") {
            size_t end = 3;
            while (end < tail.size() && name_char(tail[end]))
                ++end;
            if (end == 3) fail(at(st, tail) + 3, "a style class name is expected here");
            c.classes.push_back(std::string(tail.substr(3, end - 3)));
            tail = trim_blanks(tail.substr(end));
        }
        if (tail.substr(0, 2) == "<<") {
            size_t close = tail.find(">>");
            if (close == std::string_view::npos)
                fail(at(st, tail), "the annotation is never closed with >>");
            c.annotations.push_back(std::string(trim_blanks(tail.substr(2, close - 2))));
            tail = trim_blanks(tail.substr(close + 2));
        }
        if (tail.empty()) return;
        if (tail[0] != '{') fail(at(st, tail), "a class body starting with { is expected here");
        tail = trim_blanks(tail.substr(1));
        if (!tail.empty() && tail.back() == '}') {
            // The whole body on one line.
            std::string_view inner = trim_blanks(tail.substr(0, tail.size() - 1));
            if (!inner.empty()) add_member(st, c, inner);
            return;
        }
        if (!tail.empty()) fail(at(st, tail), "members start on the line after {");
        body_ = static_cast<int>(ci);
        body_offset_ = st.offset;
    }

    void add_member(const Statement& st, Class& c, std::string_view raw) {
        if (raw.substr(0, 2) == "<<") {
            size_t close = raw.find(">>");
            if (close == std::string_view::npos || !trim_blanks(raw.substr(close + 2)).empty())
                fail(at(st, raw), "an annotation looks like <<interface>>");
            c.annotations.push_back(std::string(trim_blanks(raw.substr(2, close - 2))));
            return;
        }
        if (is_method(raw))
            c.methods.push_back(member(raw));
        else
            c.attributes.push_back(member(raw));
    }

    void body_line(const Statement& st, std::string_view t) {
        add_member(st, d_.classes[body_], t);
    }

    void annotation_statement(const Statement& st, std::string_view t) {
        size_t close = t.find(">>");
        if (close == std::string_view::npos)
            fail(st.offset, "the annotation is never closed with >>");
        std::string_view rest = trim_blanks(t.substr(close + 2));
        std::string id, label;
        size_t n = read_name(rest, id, label);
        if (!n || n != rest.size())
            fail(at(st, rest), "a class name is expected after the annotation");
        Class& c = d_.classes[find_or_add(st, rest, id)];
        c.annotations.push_back(std::string(trim_blanks(t.substr(2, close - 2))));
    }

    void note(const Statement& st) {
        std::string_view t = after_keyword(st.text, "note");
        Note n;
        if (starts_with_keyword(t, "for")) {
            std::string_view rest = after_keyword(t, "for");
            std::string id, label;
            size_t len = read_name(rest, id, label);
            if (!len) fail(at(st, rest), "a class name is expected after \"note for\"");
            find_or_add(st, rest, id);
            n.for_class = id;
            t = trim_blanks(rest.substr(len));
        }
        if (t.empty() || t[0] != '"')
            fail(at(st, t), "the note's text in double quotes is expected");
        // The text may run over several lines.
        size_t start = at(st, t) + 1;
        size_t close = src_.text.find('"', start);
        if (close == std::string::npos) fail(at(st, t), "the note's text is never closed with \"");
        while (i_ + 1 < lines_.size() && lines_[i_ + 1].offset < close)
            ++i_;
        std::string_view line_rest = std::string_view(src_.text).substr(close + 1);
        line_rest = trim_blanks(line_rest.substr(0, line_rest.find('\n')));
        if (!line_rest.empty()) fail(close + 1, "nothing may follow the note's text");
        n.text = unquote_text(std::string_view(src_.text).substr(start, close - start));
        d_.notes.push_back(std::move(n));
    }

    void css_class(const Statement& st, std::string_view rest) {
        if (rest.empty() || rest[0] != '"')
            fail(at(st, rest), "class names in quotes are expected");
        size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) fail(at(st, rest), "the quotes are never closed");
        std::string_view names = rest.substr(1, close - 1);
        std::string css(trim_blanks(rest.substr(close + 1)));
        if (css.empty()) fail(st.offset + st.text.size(), "a style class name is expected");
        while (!names.empty()) {
            size_t comma = names.find(',');
            std::string_view name = trim_blanks(names.substr(0, comma));
            if (!name.empty())
                d_.classes[find_or_add(st, rest, std::string(name))].classes.push_back(css);
            if (comma == std::string_view::npos) break;
            names.remove_prefix(comma + 1);
        }
    }

    void style(const Statement& st, std::string_view rest) {
        std::string id, label;
        size_t n = read_name(rest, id, label);
        if (!n) fail(at(st, rest), "a class name is expected here");
        d_.classes[find_or_add(st, rest, id)].style.merge(parse_style(trim_blanks(rest.substr(n))));
    }

    // "A : member" or "A "1" <|-- "*" B : label".
    void relation_or_member(const Statement& st, std::string_view t) {
        std::string id, label;
        size_t n = read_name(t, id, label);
        if (!n) fail(st.offset, "a class, a relationship or a statement is expected here");
        if (fail_at_ != std::string::npos) fail(st.offset + fail_at_, fail_msg_);
        std::string_view rest = trim_blanks(t.substr(n));
        if (!rest.empty() && rest[0] == ':' && rest.substr(0, 3) != ":::") {
            size_t ci = find_or_add(st, t, id);
            if (label != id) d_.classes[ci].label = label;
            std::string_view m = trim_blanks(rest.substr(1));
            if (m.empty()) fail(at(st, rest) + 1, "a member is expected after the colon");
            add_member(st, d_.classes[ci], m);
            return;
        }
        if (rest.substr(0, 3) == ":::") {
            fail(at(st, rest), "declare style classes with \"class Name:::style\"");
        }
        Relation r;
        r.from = id;
        std::string from_label = label;
        if (!rest.empty() && rest[0] == '"') {
            size_t close = rest.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, rest), "the cardinality is never closed with \"");
            r.from_cardinality = flowchart::decode_label(rest.substr(1, close - 1), false);
            rest = trim_blanks(rest.substr(close + 1));
        }
        size_t rel_at = at(st, rest);
        for (const EndToken& e : kLeftEnds)
            if (rest.substr(0, e.token.size()) == e.token) {
                r.from_end = e.end;
                rest.remove_prefix(e.token.size());
                break;
            }
        if (rest.substr(0, 2) == "--")
            r.dashed = false;
        else if (rest.substr(0, 2) == "..")
            r.dashed = true;
        else
            fail(rel_at, unknown_word(st.text) +
                             "a relationship like <|--, *--, o--, -->, ..> or .. is expected here");
        rest.remove_prefix(2);
        for (const EndToken& e : kRightEnds)
            if (rest.substr(0, e.token.size()) == e.token &&
                (e.token.size() > 1 || e.end == End::arrow || rest.size() == 1 || blank(rest[1]) ||
                 rest[1] == '"')) {
                r.to_end = e.end;
                rest.remove_prefix(e.token.size());
                break;
            }
        rest = trim_blanks(rest);
        if (!rest.empty() && rest[0] == '"') {
            size_t close = rest.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, rest), "the cardinality is never closed with \"");
            r.to_cardinality = flowchart::decode_label(rest.substr(1, close - 1), false);
            rest = trim_blanks(rest.substr(close + 1));
        }
        std::string to_id, to_label;
        size_t m = read_name(rest, to_id, to_label);
        if (!m) fail(at(st, rest), "the class at the other end is expected here");
        if (fail_at_ != std::string::npos) fail(at(st, rest) + fail_at_, fail_msg_);
        r.to = to_id;
        rest = trim_blanks(rest.substr(m));
        if (!rest.empty()) {
            if (rest[0] != ':')
                fail(at(st, rest), "a colon and a label, or the end of the line, is expected");
            r.label = flowchart::decode_label(trim_blanks(rest.substr(1)), false);
        }
        if (d_.relations.size() >= kMaxRelations)
            fail(st.offset,
                 "the diagram has more than " + std::to_string(kMaxRelations) + " relationships");
        size_t a = find_or_add(st, t, r.from), b = find_or_add(st, t, r.to);
        if (from_label != r.from) d_.classes[a].label = from_label;
        if (to_label != r.to) d_.classes[b].label = to_label;
        d_.relations.push_back(std::move(r));
    }

    ClassDiagram& d_;
    int body_ = -1;
    size_t body_offset_ = 0;
    std::vector<int> spaces_;
    size_t space_offset_ = 0;
    size_t fail_at_ = std::string::npos;
    std::string fail_msg_;
};

} // namespace

ParseResult parse(const Source& source) {
    return parse_strictly<Parser>(source, std::make_unique<ClassDiagram>());
}

Style ClassDiagram::class_style(const Class& c) const {
    return cascade_style(class_defs, c.classes, c.style);
}

} // namespace mermaid::classdiagram
