// The entity-relationship grammar, one statement per line, parsed strictly.
#include "common/lines.h"
#include "common/source.h"
#include "common/statement_parser.h"
#include "common/statements.h"
#include "er/model.h"
#include "flowchart/labels.h"

#include <cctype>

namespace mermaid::er {
namespace {

constexpr size_t kMaxEntities = 300;
constexpr size_t kMaxRelationships = 1000;

bool attr_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '[' || c == ']' || c == '(' ||
           c == ')' || c == '*' || c == ',' || c == '.' || u >= 0x80;
}

struct Symbol {
    std::string_view text;
    Cardinality card;
};
// Left ends are written facing their entity on the left, right ends mirrored.
constexpr Symbol kLeftSymbols[] = {{"|o", Cardinality::zero_or_one},
                                   {"||", Cardinality::exactly_one},
                                   {"}o", Cardinality::zero_or_more},
                                   {"}|", Cardinality::one_or_more}};
constexpr Symbol kRightSymbols[] = {{"o|", Cardinality::zero_or_one},
                                    {"||", Cardinality::exactly_one},
                                    {"o{", Cardinality::zero_or_more},
                                    {"|{", Cardinality::one_or_more}};
constexpr Symbol kWords[] = {
    {"zero or one", Cardinality::zero_or_one},   {"one or zero", Cardinality::zero_or_one},
    {"one or more", Cardinality::one_or_more},   {"one or many", Cardinality::one_or_more},
    {"many(1)", Cardinality::one_or_more},       {"1+", Cardinality::one_or_more},
    {"zero or more", Cardinality::zero_or_more}, {"zero or many", Cardinality::zero_or_more},
    {"many(0)", Cardinality::zero_or_more},      {"0+", Cardinality::zero_or_more},
    {"only one", Cardinality::exactly_one},      {"1", Cardinality::exactly_one},
};

class Parser final : public StatementParser {
public:
    Parser(const Source& src, ErDiagram& d) : StatementParser(src), d_(d) {}

    void run() {
        d_.title = src_.title;
        read_statements();
        if (block_ >= 0) fail(block_offset_, "this entity's attributes are never closed with }");
    }

private:
    int entity(const Statement& st, std::string_view where, const std::string& id) {
        if (auto it = d_.index.find(id); it != d_.index.end()) return it->second;
        if (d_.entities.size() >= kMaxEntities)
            fail(at(st, where),
                 "the diagram has more than " + std::to_string(kMaxEntities) + " entities");
        Entity e;
        e.id = id;
        e.label = id;
        d_.index[id] = static_cast<int>(d_.entities.size());
        d_.entities.push_back(std::move(e));
        return static_cast<int>(d_.entities.size()) - 1;
    }

    // An entity name at the start of s, plain or in double quotes; its length, or 0.
    size_t read_name(std::string_view s, std::string& id) {
        if (!s.empty() && s[0] == '"') {
            size_t close = s.find('"', 1);
            if (close == std::string_view::npos || close == 1) return 0;
            id = std::string(s.substr(1, close - 1));
            return close + 1;
        }
        size_t i = 0;
        while (i < s.size() && name_char(s[i]) && s.substr(i, 2) != "--")
            ++i;
        id = std::string(s.substr(0, i));
        return i;
    }

    // An entity reference with an optional alias and style class: NAME["Alias"]:::cls.
    int reference(const Statement& st, std::string_view& rest) {
        std::string id;
        size_t n = read_name(rest, id);
        if (!n) fail(at(st, rest), "an entity name is expected here");
        std::string_view where = rest;
        int e = entity(st, where, id);
        rest = rest.substr(n);
        if (!rest.empty() && rest[0] == '[') {
            size_t close = rest.find(']');
            if (close == std::string_view::npos)
                fail(at(st, rest), "the alias is never closed with ]");
            std::string_view alias = trim_blanks(rest.substr(1, close - 1));
            if (alias.size() >= 2 && alias.front() == '"' && alias.back() == '"')
                alias = alias.substr(1, alias.size() - 2);
            if (alias.empty()) fail(at(st, rest), "the alias is empty");
            d_.entities[e].label = flowchart::decode_label(alias, false);
            rest = rest.substr(close + 1);
        }
        if (rest.substr(0, 3) == ":::") {
            size_t end = 3;
            while (end < rest.size() && name_char(rest[end]))
                ++end;
            if (end == 3) fail(at(st, rest) + 3, "a style class name is expected here");
            d_.entities[e].classes.push_back(std::string(rest.substr(3, end - 3)));
            rest = rest.substr(end);
        }
        rest = trim_blanks(rest);
        return e;
    }

    void statement(const Statement& st) override {
        std::string_view t = st.text;
        if (t.empty()) return;
        if (block_ >= 0) {
            if (t == "}") {
                block_ = -1;
                return;
            }
            // A relationship or another entity inside an entity's braces means the
            // braces were never closed: say so where they open, as class and state do.
            if (t.find("--") != std::string_view::npos || t.find("..") != std::string_view::npos ||
                t.find('{') != std::string_view::npos)
                fail(block_offset_, "this entity's attributes are never closed with }");
            return attribute(st, t);
        }
        if (starts_with_keyword(t, "direction")) {
            d_.direction = direction_statement(st, after_keyword(t, "direction"));
            return;
        }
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
        if (starts_with_keyword(t, "class")) return class_statement(st, after_keyword(t, "class"));
        if (starts_with_keyword(t, "style")) return style(st, after_keyword(t, "style"));

        std::string_view rest = t;
        int a = reference(st, rest);
        if (rest.empty()) return;
        if (rest[0] == '{') {
            rest = trim_blanks(rest.substr(1));
            if (rest == "}") return;
            if (!rest.empty()) fail(at(st, rest), "attributes start on the line after {");
            block_ = a;
            block_offset_ = st.offset;
            return;
        }
        relationship(st, a, rest);
    }

    void relationship(const Statement& st, int a, std::string_view rest) {
        Relationship r;
        r.a = a;
        size_t rel_at = at(st, rest);
        bool symbols = false;
        for (const Symbol& s : kLeftSymbols)
            if (rest.substr(0, 2) == s.text) {
                r.a_end = s.card;
                symbols = true;
                rest.remove_prefix(2);
                break;
            }
        if (symbols) {
            if (rest.substr(0, 2) == "--")
                r.identifying = true;
            else if (rest.substr(0, 2) == "..")
                r.identifying = false;
            else
                fail(at(st, rest), "-- or .. is expected here");
            rest.remove_prefix(2);
            bool right = false;
            for (const Symbol& s : kRightSymbols)
                if (rest.substr(0, 2) == s.text) {
                    r.b_end = s.card;
                    right = true;
                    rest.remove_prefix(2);
                    break;
                }
            if (!right)
                fail(at(st, rest),
                     "the other end's cardinality (o|, ||, o{ or |{) is expected here");
        } else {
            // The spelled-out form: "A one or more to zero or many B".
            auto word = [&](Cardinality& out) {
                for (const Symbol& s : kWords)
                    if (starts_with_keyword(rest, s.text)) {
                        out = s.card;
                        rest = after_keyword(rest, s.text);
                        return true;
                    }
                return false;
            };
            if (!word(r.a_end))
                fail(rel_at, unknown_word(st.text) + "a relationship like ||--o{ is expected here");
            if (starts_with_keyword(rest, "optionally to")) {
                r.identifying = false;
                rest = after_keyword(rest, "optionally to");
            } else if (starts_with_keyword(rest, "to")) {
                rest = after_keyword(rest, "to");
            } else {
                fail(at(st, rest), "\"to\" or \"optionally to\" is expected here");
            }
            if (!word(r.b_end)) fail(at(st, rest), "the other end's cardinality is expected here");
        }
        rest = trim_blanks(rest);
        r.b = reference(st, rest);
        if (rest.empty() || rest[0] != ':')
            fail(at(st, rest), "a colon and the relationship's label are expected here");
        std::string_view label = trim_blanks(rest.substr(1));
        if (label.size() >= 2 && label.front() == '"' && label.back() == '"')
            label = label.substr(1, label.size() - 2);
        else if (label.find_first_of("\" \t") != std::string_view::npos)
            fail(at(st, label), "a label with spaces is written in double quotes");
        r.label = flowchart::decode_label(label, false);
        if (d_.relationships.size() >= kMaxRelationships)
            fail(st.offset, "the diagram has more than " + std::to_string(kMaxRelationships) +
                                " relationships");
        d_.relationships.push_back(std::move(r));
    }

    void attribute(const Statement& st, std::string_view t) {
        Attribute a;
        auto token = [&](std::string_view what) {
            // A comma belongs to the token only inside parentheses: decimal(10,2).
            size_t i = 0;
            int depth = 0;
            while (i < t.size() && attr_char(t[i]) && (t[i] != ',' || depth > 0)) {
                depth += t[i] == '(' ? 1 : t[i] == ')' ? -1 : 0;
                ++i;
            }
            if (i == 0)
                fail(at(st, t), "the attribute's " + std::string(what) + " is expected here");
            std::string_view tok = t.substr(0, i);
            t = trim_blanks(t.substr(i));
            return std::string(tok);
        };
        a.type = token("type");
        a.name = token("name");
        while (!t.empty() && t[0] != '"') {
            std::string_view key = t.substr(0, 2);
            if (key != "PK" && key != "FK" && key != "UK")
                fail(at(st, t),
                     "a key (PK, FK or UK) or a comment in double quotes is expected here");
            a.keys.push_back(std::string(key));
            t = trim_blanks(t.substr(2));
            if (!t.empty() && t[0] == ',') {
                t = trim_blanks(t.substr(1));
                if (t.empty() || t[0] == '"')
                    fail(at(st, t), "another key is expected after the comma");
            } else if (!t.empty() && t[0] != '"') {
                fail(at(st, t), "keys are separated by commas");
            }
        }
        if (!t.empty()) {
            size_t close = t.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, t), "the comment is never closed with \"");
            if (!trim_blanks(t.substr(close + 1)).empty())
                fail(at(st, t) + close + 1, "nothing may follow the comment");
            a.comment = flowchart::decode_label(t.substr(1, close - 1), false);
        }
        d_.entities[block_].attributes.push_back(std::move(a));
    }

    void class_statement(const Statement& st, std::string_view rest) {
        size_t sp = rest.find_last_of(" \t");
        if (sp == std::string_view::npos)
            fail(at(st, rest), "entity names and a class name are expected");
        std::string css(trim_blanks(rest.substr(sp)));
        std::string_view names = trim_blanks(rest.substr(0, sp));
        while (!names.empty()) {
            size_t comma = names.find(',');
            std::string_view one = trim_blanks(names.substr(0, comma));
            std::string id;
            if (read_name(one, id) != one.size() || id.empty())
                fail(at(st, one), "an entity name is expected here");
            d_.entities[entity(st, one, id)].classes.push_back(css);
            if (comma == std::string_view::npos) break;
            names.remove_prefix(comma + 1);
        }
    }

    void style(const Statement& st, std::string_view rest) {
        std::string id;
        size_t n = read_name(rest, id);
        if (!n) fail(at(st, rest), "an entity name is expected here");
        d_.entities[entity(st, rest, id)].style.merge(parse_style(trim_blanks(rest.substr(n))));
    }

    ErDiagram& d_;
    int block_ = -1;
    size_t block_offset_ = 0;
};

} // namespace

ParseResult parse(const Source& source) {
    return parse_strictly<Parser>(source, std::make_unique<ErDiagram>());
}

Style ErDiagram::entity_style(const Entity& e) const {
    return cascade_style(class_defs, e.classes, e.style);
}

} // namespace mermaid::er
