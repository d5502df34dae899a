// The requirement diagram grammar, one statement per line, keywords in any case:
//   requirement NAME {            (or functionalRequirement, interfaceRequirement,
//       id: 1                      performanceRequirement, physicalRequirement,
//       text: "..."                designConstraint; element NAME { type: ..., docref: ... })
//       risk: low|medium|high
//       verifymethod: analysis|inspection|test|demonstration
//   }
//   A - satisfies -> B            B <- satisfies - A
//   direction TB|BT|LR|RL, style, classDef, class, A:::cls, accTitle, accDescr
// Names and values may be written in double quotes; unquoted, they stop at the characters
// that the grammar gives a meaning (: , { < > - =). Relationships may name nodes defined
// further down; every name is checked once the whole source is read.
#include "common/source.h"
#include "common/statement_parser.h"
#include "common/statements.h"
#include "common/text.h"
#include "flowchart/labels.h"
#include "requirement/model.h"

#include <cctype>

namespace mermaid::requirement {

// Returns the heading shown for each kind of node. The empty string at the end is reached only for
// a value that is none of the listed enumerators.
std::string_view kind_title(Kind k) {
    switch (k) {
    case Kind::requirement:
        return "Requirement";
    case Kind::functional:
        return "Functional Requirement";
    case Kind::interface:
        return "Interface Requirement";
    case Kind::performance:
        return "Performance Requirement";
    case Kind::physical:
        return "Physical Requirement";
    case Kind::design_constraint:
        return "Design Constraint";
    case Kind::element:
        return "Element";
    }
    return "";
}

// Returns the lower-case word for each relationship. relation_kind compares source text against
// these words case-insensitively, so changing a word here also changes what the grammar accepts.
std::string_view relation_name(RelationKind k) {
    switch (k) {
    case RelationKind::contains:
        return "contains";
    case RelationKind::copies:
        return "copies";
    case RelationKind::derives:
        return "derives";
    case RelationKind::satisfies:
        return "satisfies";
    case RelationKind::verifies:
        return "verifies";
    case RelationKind::refines:
        return "refines";
    case RelationKind::traces:
        return "traces";
    }
    return "";
}

namespace {

// Pairs a definition keyword with the kind of node it creates.
struct KindWord {
    std::string_view word;
    Kind kind;
};
// statement() tries these keywords in this order, and the first one that matches decides the kind.
constexpr KindWord kKinds[] = {
    {"requirement", Kind::requirement},
    {"functionalRequirement", Kind::functional},
    {"interfaceRequirement", Kind::interface},
    {"performanceRequirement", Kind::performance},
    {"physicalRequirement", Kind::physical},
    {"designConstraint", Kind::design_constraint},
    {"element", Kind::element},
};
// The relationship kinds that relation_kind tries, in this order.
constexpr RelationKind kRelations[] = {
    RelationKind::contains, RelationKind::copies,  RelationKind::derives, RelationKind::satisfies,
    RelationKind::verifies, RelationKind::refines, RelationKind::traces,
};
// choice matches values against these case-insensitively and stores this spelling, so "risk: HIGH"
// is kept as "High".
constexpr std::string_view kRisks[] = {"Low", "Medium", "High"};
// The canonical spellings for verifymethod, used the same way as kRisks.
constexpr std::string_view kMethods[] = {"Analysis", "Inspection", "Test", "Demonstration"};

// Characters that end an unquoted name or value.
bool stops_unquoted(char c) {
    // '-' and '<' end a name so that "A - satisfies -> B" splits at the arrow. A name or value
    // that holds one of these characters therefore has to be quoted.
    return c == ':' || c == ',' || c == '{' || c == '<' || c == '>' || c == '-' || c == '=' ||
           c == '\n' || c == '\r';
}

// The cast keeps std::isalnum away from negative char values. Bytes of 0x80 and above are accepted
// so that a name may begin with a UTF-8 multibyte character.
bool word_start(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// A name that must be defined by the end of the source, and where it was used.
struct Use {
    // Compared against d_.index by run() once every definition has been read.
    std::string name;
    // The position in the source that an error about this name points at.
    size_t offset;
};

// Parses in two passes. statement() handles one line at a time and may only record names that
// other lines refer to, because definitions can come later. run() then checks all those names and
// turns the recorded relations, classes and styles into node indices.
class Parser final : public StatementParser {
public:
    Parser(const Source& src, RequirementDiagram& d) : StatementParser(src), d_(d) {}

    // Order matters here. Every statement is read first, then the unclosed-block check runs, then
    // every recorded name is checked, and only then are the pending lists resolved. fail stops the
    // parse (choice and relation_kind end on it without a return), so by the time the loops below
    // run, every name in them is known and the index lookups find it.
    void run() {
        d_.title = src_.title;
        read_statements();
        // A definition still open at the end is reported at the line that opened it, not at the
        // end of the source.
        if (block_ >= 0) fail(block_offset_, "this definition is never closed with }");
        for (const Use& u : uses_)
            if (!d_.index.count(u.name))
                fail(u.offset,
                     "\"" + u.name + "\" is not a requirement or element of this diagram");
        // Relations are stored in source order as pairs of node indices; in "B <- kind - A",
        // relationship() has already swapped the ends.
        for (const PendingRelation& r : pending_)
            d_.relations.push_back({d_.index.at(r.source), d_.index.at(r.target), r.kind});
        // Classes from class statements and ":::" shorthands are added after any classes named in
        // the definition line itself, in source order.
        for (const PendingClass& c : pending_classes_)
            d_.nodes[d_.index.at(c.name)].classes.push_back(c.cls);
        // Style statements are merged into the node one after another, in source order.
        for (const PendingStyle& s : pending_styles_)
            d_.nodes[d_.index.at(s.name)].style.merge(s.style);
    }

private:
    // Stores names rather than indices, because either end may be defined further down the source.
    struct PendingRelation {
        std::string source, target;
        RelationKind kind;
    };
    struct PendingClass {
        std::string name, cls;
    };
    struct PendingStyle {
        std::string name;
        Style style;
    };

    // A name at the start of rest, quoted or plain; rest moves past it (and past blanks).
    std::string name(const Statement& st, std::string_view& rest, const char* what) {
        // A quoted name runs to the next double quote and may contain the stop characters. For
        // example, "\"A-1\" - satisfies -> B" yields the name A-1. Empty quotes are rejected.
        if (!rest.empty() && rest[0] == '"') {
            size_t close = rest.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, rest), std::string("the ") + what + " is never closed with \"");
            if (close == 1) fail(at(st, rest), std::string("the ") + what + " is empty");
            std::string n(rest.substr(1, close - 1));
            rest = trim_blanks(rest.substr(close + 1));
            return n;
        }
        // An unquoted name must begin with a word character and then runs up to the next stop
        // character, so it may contain inner blanks. For example, "my req - satisfies -> B" yields
        // "my req" once the trailing blank is trimmed. In "A:::cls", the first ':' ends the name
        // at "A".
        if (rest.empty() || !word_start(rest[0]))
            fail(at(st, rest), std::string("a ") + what + " is expected here");
        size_t i = 0;
        while (i < rest.size() && !stops_unquoted(rest[i]))
            ++i;
        std::string n(trim_blanks(rest.substr(0, i)));
        rest = trim_blanks(rest.substr(i));
        return n;
    }

    // ":::cls" after a name, if present.
    void class_suffix(const Statement& st, std::string_view& rest, std::vector<std::string>& out) {
        // Only an exact ":::" starts a suffix, and only one class is read. The error offset adds 3
        // so that it points just past the colons.
        if (rest.substr(0, 3) != ":::") return;
        size_t end = 3;
        while (end < rest.size() && name_char(rest[end]))
            ++end;
        if (end == 3) fail(at(st, rest) + 3, "a style class name is expected here");
        out.push_back(std::string(rest.substr(3, end - 3)));
        rest = trim_blanks(rest.substr(end));
    }

    // Inside a definition block, every line other than one made of a lone "}" is treated as a
    // field. Keywords and relationships are recognised only outside blocks.
    void statement(const Statement& st) override {
        std::string_view t = st.text;
        if (t.empty()) return;
        if (block_ >= 0) {
            if (t == "}") {
                block_ = -1;
                return;
            }
            return field(st, t);
        }
        if (starts_with_keyword(t, "direction")) {
            d_.direction = direction_statement(st, after_keyword(t, "direction"));
            return;
        }
        if (starts_with_keyword(t, "accTitle") || starts_with_keyword(t, "accDescr"))
            return accessibility();
        if (starts_with_keyword(t, "classDef"))
            return class_def_statement(st, after_keyword(t, "classDef"), d_.class_defs);
        if (starts_with_keyword(t, "class")) return class_statement(st, after_keyword(t, "class"));
        if (starts_with_keyword(t, "style")) return style_statement(st, after_keyword(t, "style"));
        // Each definition keyword also opens a block; see definition().
        for (const KindWord& k : kKinds)
            if (starts_with_keyword(t, k.word))
                return definition(st, k.kind, after_keyword(t, k.word));

        // Any other line must begin with a name. A following ":::" or comma makes it the class
        // shorthand "A, B:::cls"; anything else has to be a relationship.
        std::string_view rest = t;
        size_t first_at = at(st, rest);
        std::string first = name(st, rest, "requirement or element name");
        if (rest.substr(0, 3) == ":::" || (!rest.empty() && rest[0] == ','))
            return shorthand_class(st, first, first_at, rest);
        relationship(st, first, first_at, rest);
    }

    // Only the name, an optional ":::" class and "{" may stand on the definition line. The node is
    // registered at once so that field() can write into it and a later definition of the same name
    // is caught as a duplicate. The limit kMaxNodes is checked before the node is added.
    void definition(const Statement& st, Kind kind, std::string_view rest) {
        size_t name_at = at(st, rest);
        Node n;
        n.kind = kind;
        n.name = name(st, rest, kind == Kind::element ? "element name" : "requirement name");
        class_suffix(st, rest, n.classes);
        if (rest.empty() || rest[0] != '{')
            fail(at(st, rest), "\"{\" is expected after the name, with the fields on the lines "
                               "below it");
        rest = trim_blanks(rest.substr(1));
        if (!rest.empty())
            fail(at(st, rest), "the fields start on the line after \"{\", and \"}\" stands on a "
                               "line of its own");
        if (d_.index.count(n.name)) fail(name_at, "\"" + n.name + "\" is already defined");
        if (d_.nodes.size() >= kMaxNodes)
            fail(name_at, "the diagram has more than " + std::to_string(kMaxNodes) +
                              " requirements and elements");
        // block_ becomes the index of the new node, which is where field() writes. block_offset_
        // is kept for the error about a definition that is never closed.
        block_ = static_cast<int>(d_.nodes.size());
        block_offset_ = st.offset;
        d_.index[n.name] = block_;
        d_.nodes.push_back(std::move(n));
    }

    // A field's value: in double quotes (may hold anything, Markdown emphasis is dropped),
    // or plain text that stops at the grammar's own characters.
    std::string value(const Statement& st, std::string_view v) {
        // A quoted value may hold anything except a double quote. It is decoded as a Markdown
        // string (by wrapping it in backticks), and then every bold and italic marker is erased.
        // After an erase the search resumes at the same position, because the following text has
        // moved into it. In that loop, `at` is the position in the string and not the member
        // function. An unquoted value is rejected at its first stop character; for example, "text:
        // a-b" fails at the '-'.
        if (v.empty()) fail(at(st, v), "a value is expected after the colon");
        if (v[0] == '"') {
            size_t close = v.find('"', 1);
            if (close == std::string_view::npos)
                fail(at(st, v), "the value is never closed with \"");
            if (!trim_blanks(v.substr(close + 1)).empty())
                fail(at(st, v) + close + 1, "nothing may follow the quoted value");
            std::string inner(v.substr(1, close - 1));
            // The fields are drawn as plain lines: the emphasis markers of Markdown strings
            // are taken out again.
            std::string decoded = flowchart::decode_label("`" + inner + "`", true);
            for (std::string_view mark : {text::kBold, text::kItalic})
                for (size_t at = decoded.find(mark); at != std::string::npos;
                     at = decoded.find(mark, at))
                    decoded.erase(at, mark.size());
            return decoded;
        }
        for (size_t i = 0; i < v.size(); ++i)
            if (stops_unquoted(v[i]))
                fail(at(st, v) + i, std::string("\"") + v[i] +
                                        "\" cannot stand in a value without quotes; put the "
                                        "value in double quotes");
        return flowchart::decode_label(v, false);
    }

    template <size_t N>
    std::string choice(const Statement& st, std::string_view v,
                       const std::string_view (&options)[N], const char* what) {
        // The loop returns the canonical spelling on the first case-insensitive match.
        for (std::string_view o : options)
            if (iequals(v, o)) return std::string(o);
        // Builds the message list. For the three risks, i=0 adds nothing before "Low", i=1 adds ",
        // " before "Medium", and i=2 (where i+1==N) adds " or " before "High", giving "Low, Medium
        // or High".
        std::string list;
        for (size_t i = 0; i < N; ++i)
            list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(options[i]);
        fail(at(st, v), std::string("the ") + what + " must be " + list);
    }

    // The key is the text before the first colon, and the value is everything after it. So "text:
    // a:b" gives the value "a:b", which value() then rejects unless it is quoted. Elements take
    // only type and docref, and the other kinds take only id, text, risk and verifymethod.
    // Repeating a key overwrites the earlier value.
    void field(const Statement& st, std::string_view t) {
        size_t colon = t.find(':');
        // substr with npos takes the whole line, so the key is computed safely before the missing
        // colon is reported.
        std::string_view key = trim_blanks(t.substr(0, colon));
        if (colon == std::string_view::npos)
            fail(at(st, t), "a field like \"id: 1\", or \"}\" to close the definition, is "
                            "expected here");
        std::string_view v = trim_blanks(t.substr(colon + 1));
        Node& n = d_.nodes[block_];
        if (n.kind == Kind::element) {
            if (iequals(key, "type"))
                n.type = value(st, v);
            else if (iequals(key, "docref"))
                n.doc_ref = value(st, v);
            else
                fail(at(st, key), "an element has the fields type and docref");
            return;
        }
        if (iequals(key, "id")) {
            n.id = value(st, v);
        } else if (iequals(key, "text")) {
            n.text = value(st, v);
        } else if (iequals(key, "risk")) {
            n.risk = choice(st, v, kRisks, "risk");
        } else if (iequals(key, "verifymethod")) {
            n.verify = choice(st, v, kMethods, "verification method");
        } else {
            fail(at(st, key), "a requirement has the fields id, text, risk and verifymethod");
        }
    }

    // Only letters form the word, so in "satisfies->B" the word is "satisfies" and rest is left at
    // "->B". Any other word, including an empty one, is an error.
    RelationKind relation_kind(const Statement& st, std::string_view& rest) {
        size_t i = 0;
        while (i < rest.size() && std::isalpha(static_cast<unsigned char>(rest[i])))
            ++i;
        std::string_view word = rest.substr(0, i);
        for (RelationKind k : kRelations)
            if (iequals(word, relation_name(k))) {
                rest = trim_blanks(rest.substr(i));
                return k;
            }
        fail(at(st, rest), "a relationship type is expected here: contains, copies, derives, "
                           "satisfies, verifies, refines or traces");
    }

    void relationship(const Statement& st, const std::string& first, size_t first_at,
                      std::string_view rest) {
        // A forward relation reads "A - kind -> B" and a backward one reads "A <- kind - B". A
        // backward relation must close with "-" and not "->", so it cannot mix with the forward
        // form.
        bool backwards = rest.substr(0, 2) == "<-";
        if (!backwards && rest.substr(0, 1) != "-")
            fail(at(st, rest), "a relationship like \"- satisfies ->\" is expected after the name");
        rest = trim_blanks(rest.substr(backwards ? 2 : 1));
        RelationKind kind = relation_kind(st, rest);
        std::string_view arrow = backwards ? "-" : "->";
        if (rest.substr(0, arrow.size()) != arrow || (backwards && rest.substr(0, 2) == "->"))
            fail(at(st, rest), "\"" + std::string(arrow) + "\" is expected after the type");
        rest = trim_blanks(rest.substr(arrow.size()));
        size_t second_at = at(st, rest);
        std::string second = name(st, rest, "requirement or element name");
        if (!rest.empty()) fail(at(st, rest), "nothing may follow the relationship's second name");
        // Both names are recorded for the check in run() before the relation limit is tested.
        uses_.push_back({first, first_at});
        uses_.push_back({second, second_at});
        if (pending_.size() >= kMaxRelations)
            fail(st.offset,
                 "the diagram has more than " + std::to_string(kMaxRelations) + " relationships");
        // "A <- kind - B" reads from B to A.
        pending_.push_back(backwards ? PendingRelation{second, first, kind}
                                     : PendingRelation{first, second, kind});
    }

    // Comma-separated names; each is remembered with its offset.
    std::vector<Use> name_list(const Statement& st, std::string_view& rest) {
        // Reads names until one is not followed by a comma. A trailing comma makes name() report a
        // missing name.
        std::vector<Use> names;
        for (;;) {
            size_t here = at(st, rest);
            names.push_back({name(st, rest, "requirement or element name"), here});
            if (rest.empty() || rest[0] != ',') return names;
            rest = trim_blanks(rest.substr(1));
        }
    }

    // The first name has already been read, and rest starts with either ',' or ":::". In "A,
    // B:::cls", the name list stops at the ':' after B. Only one class can be given per statement,
    // so classes[0] is the class that every listed name receives.
    void shorthand_class(const Statement& st, const std::string& first, size_t first_at,
                         std::string_view rest) {
        std::vector<Use> names{{first, first_at}};
        if (rest[0] == ',') {
            rest = trim_blanks(rest.substr(1));
            for (Use& u : name_list(st, rest))
                names.push_back(std::move(u));
        }
        std::vector<std::string> classes;
        class_suffix(st, rest, classes);
        if (classes.empty()) fail(at(st, rest), "\":::\" and a class name are expected here");
        if (!rest.empty()) fail(at(st, rest), "nothing may follow the class name");
        for (const Use& u : names) {
            uses_.push_back(u);
            pending_classes_.push_back({u.name, classes[0]});
        }
    }

    // Comma-separated names making up all of `part`.
    std::vector<Use> names_in(const Statement& st, std::string_view part) {
        // The whole part must be names separated by commas. Anything left over, such as "A B", is
        // reported at its start.
        std::vector<Use> names = name_list(st, part);
        if (!part.empty()) fail(at(st, part), "\",\" and another name are expected here");
        return names;
    }

    // "class A, B cls": the last word is the class.
    void class_statement(const Statement& st, std::string_view rest) {
        // The text is split at its last blank. For example, "A, B cls" gives the class "cls" and
        // the names "A, B".
        size_t sp = rest.find_last_of(" \t");
        if (sp == std::string_view::npos)
            fail(at(st, rest), "names and a class name are expected after \"class\"");
        std::string_view cls = rest.substr(sp + 1);
        for (char c : cls)
            if (!name_char(c)) fail(at(st, cls), "a class name is expected here");
        for (const Use& u : names_in(st, trim_blanks(rest.substr(0, sp)))) {
            uses_.push_back(u);
            pending_classes_.push_back({u.name, std::string(cls)});
        }
    }

    // "style A, B fill:#f9f,stroke:#333": the styles start at the word holding the first
    // colon outside quotes.
    void style_statement(const Statement& st, std::string_view rest) {
        // Looks for the first colon that is not inside quotes, so a quoted name containing ':'
        // does not start the styles.
        size_t colon = std::string_view::npos;
        bool quoted = false;
        for (size_t i = 0; i < rest.size() && colon == std::string_view::npos; ++i) {
            if (rest[i] == '"') quoted = !quoted;
            if (rest[i] == ':' && !quoted) colon = i;
        }
        // The styles begin at the last blank before that colon. For example, in "A, B
        // fill:#f9f,stroke:#333" that blank is the one before "fill", which leaves "A, B" as the
        // names. Every listed name receives its own copy of the parsed Style.
        size_t sp = colon == std::string_view::npos ? std::string_view::npos
                                                    : rest.find_last_of(" \t", colon);
        if (sp == std::string_view::npos)
            fail(at(st, rest), "names and styles like fill:#f9f are expected after \"style\"");
        Style s = parse_style(trim_blanks(rest.substr(sp)));
        for (const Use& u : names_in(st, trim_blanks(rest.substr(0, sp)))) {
            uses_.push_back(u);
            pending_styles_.push_back({u.name, s});
        }
    }

    // The diagram being filled in; it is owned by the caller.
    RequirementDiagram& d_;
    // The index in d_.nodes of the open definition, or -1 when no definition is open.
    int block_ = -1;
    size_t block_offset_ = 0;
    // Every name referenced by a relation, class or style statement, checked in run().
    std::vector<Use> uses_;
    std::vector<PendingRelation> pending_;
    std::vector<PendingClass> pending_classes_;
    std::vector<PendingStyle> pending_styles_;
};

} // namespace

ParseResult parse(const Source& source) {
    // Gives the strict statement parse a new, empty diagram to fill using this Parser.
    return parse_strictly<Parser>(source, std::make_unique<RequirementDiagram>());
}

Style RequirementDiagram::node_style(const Node& n) const {
    // Combines the class definitions named by the node with the node's own style.
    return cascade_style(class_defs, n.classes, n.style);
}

} // namespace mermaid::requirement
