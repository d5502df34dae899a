// Railroad diagrams: the four notations read into one model, their errors, the tracks'
// geometry and the SVG.
#include "checks.h"
#include "fixtures.h"
#include "railroad/model.h"

#include <gtest/gtest.h>

using namespace mermaid;
using railroad::Node;
using Kind = railroad::Node::Kind;

namespace {

const railroad::Railroad& as_railroad(const ParseResult& r) {
    return dynamic_cast<const railroad::Railroad&>(*r.diagram);
}

// A compact spelling of a node: t"x" n"x" s"x", seq(...), alt(...), opt(), many(), more(),
// and(), not(); a repetition count in braces.
std::string show(const Node& n) {
    auto list = [&](const char* name) {
        std::string s = std::string(name) + "(";
        for (size_t i = 0; i < n.items.size(); ++i)
            s += (i ? " " : "") + show(n.items[i]);
        return s + ")" + (n.repeat.empty() ? "" : "{" + n.repeat + "}");
    };
    switch (n.kind) {
    case Kind::terminal:
        return "t\"" + n.text + "\"";
    case Kind::nonterminal:
        return "n\"" + n.text + "\"";
    case Kind::special:
        return "s\"" + n.text + "\"";
    case Kind::sequence:
        return list("seq");
    case Kind::choice:
        return list("alt");
    case Kind::optional:
        return list("opt");
    case Kind::zero_or_more:
        return list("many");
    case Kind::one_or_more:
        return list("more");
    case Kind::predicate:
        return list(n.text == "not followed by" ? "not" : "and");
    case Kind::skip:
        return "skip";
    }
    return "?";
}

struct ParseCase {
    const char* source;
    const char* first_rule; // show() of the first rule's body
};

} // namespace

TEST(RailroadParser, ReadsEveryNotation) {
    const ParseCase cases[] = {
        {"railroad-beta\n  r = sequence(terminal(\"a\"), choice(nonterminal(\"b\"), "
         "special(\"c\")), optional(terminal(\"d\")), zeroOrMore(terminal(\"e\")),\n"
         "    oneOrMore(terminal(\"f\"))) ;",
         "seq(t\"a\" alt(n\"b\" s\"c\") opt(t\"d\") many(t\"e\") more(t\"f\"))"},
        {"railroad-ebnf-beta\n  r = a , \"b\" | [ c ] { 'd' } ( e | f )? g* h+ ? any ? ;",
         "alt(seq(n\"a\" t\"b\") seq(opt(n\"c\") many(t\"d\") opt(alt(n\"e\" n\"f\")) "
         "many(n\"g\") more(n\"h\") s\"any\"))"},
        {"railroad-ebnf-beta\n  r ::= a (* comment *) b ;", "seq(n\"a\" n\"b\")"},
        {"railroad-abnf-beta\n  r = a / \"b\" *c 1*( d ) 2*4e 3f [ g ] %x30-39 <prose> *1h ;",
         "alt(n\"a\" seq(t\"b\" many(n\"c\") more(n\"d\") more(n\"e\"){2 to 4 times} "
         "more(n\"f\"){3 times} opt(n\"g\") s\"%x30-39\" s\"<prose>\" opt(n\"h\")))"},
        {"railroad-peg-beta\n  R <- A / \"b\" C? D* E+ &F !G [a-z] . ( H ) ;",
         "alt(n\"A\" seq(t\"b\" opt(n\"C\") many(n\"D\") more(n\"E\") and(n\"F\") not(n\"G\") "
         "s\"[a-z]\" s\"any character\" n\"H\"))"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = test::must_parse(c.source);
        ASSERT_FALSE(as_railroad(r).rules.empty());
        EXPECT_EQ(show(as_railroad(r).rules[0].body), c.first_rule);
    }
}

TEST(RailroadParser, ReadsTitlesAndAddedAlternatives) {
    auto r = test::must_parse("railroad-abnf-beta\n  title \"Numbers\"\n  accTitle: n\n"
                              "  n = DIGIT ;\n  n =/ \"x\" / \"y\" ;\n  title = \"t\" ;\n");
    const auto& d = as_railroad(r);
    EXPECT_EQ(d.title, "Numbers");
    EXPECT_EQ(d.notation, railroad::Notation::abnf);
    ASSERT_EQ(d.rules.size(), 2u);
    EXPECT_EQ(show(d.rules[0].body), "alt(n\"DIGIT\" t\"x\" t\"y\")");
    EXPECT_EQ(d.rules[1].name, "title"); // a rule may be called title
}

TEST(RailroadParser, RejectsWhatTheNotationsDoNot) {
    const test::ErrorCase cases[] = {
        {"railroad-beta x", 1, 15},
        {"railroad-beta\n", 2, 1},
        {"railroad-beta\n  r = terminal(\"a\")", 2, 20},
        {"railroad-beta\n  r = termnal(\"a\") ;", 2, 7},
        {"railroad-beta\n  r = terminal(a) ;", 2, 16},
        {"railroad-beta\n  r = optional(terminal(\"a\"), terminal(\"b\")) ;", 2, 44},
        {"railroad-beta\n  r = sequence(terminal(\"a\" ;", 2, 29},
        {"railroad-beta\n  r = terminal(\"a) ;", 2, 16},
        {"railroad-beta\n  r = terminal(\"a\") ;\n  r = terminal(\"b\") ;", 3, 3},
        {"railroad-ebnf-beta\n  r = a | ;", 2, 11},
        {"railroad-ebnf-beta\n  r = ( a ;", 2, 11},
        {"railroad-ebnf-beta\n  r = ? open ;", 2, 8},
        {"railroad-ebnf-beta\n  r <- a ;", 2, 5},
        {"railroad-abnf-beta\n  r = 4*2a ;", 2, 7},
        {"railroad-abnf-beta\n  r =/ a ;", 2, 3},
        {"railroad-abnf-beta\n  r = a \"\" ;", 2, 9},
        {"railroad-peg-beta\n  R = A ;", 2, 5},
        {"railroad-peg-beta\n  R <- [a-z ;", 2, 8},
        {"railroad-peg-beta\n  R <- A @ ;", 2, 10},
        {"railroad-peg-beta\n  R <- A B", 2, 11},
    };
    test::expect_parse_errors(cases);
}

TEST(RailroadParser, RefusesNestingBeyondItsLimit) {
    std::string deep = "railroad-ebnf-beta\n r = ";
    for (int i = 0; i < 60; ++i)
        deep += "( ";
    deep += "a";
    for (int i = 0; i < 60; ++i)
        deep += " )";
    EXPECT_FALSE(parse(deep + " ;"));
    // Postfix operators and predicates wrap as deeply as brackets do.
    EXPECT_FALSE(parse("railroad-peg-beta\n R <- A" + std::string(60, '?') + " ;"));
    EXPECT_FALSE(parse("railroad-peg-beta\n R <- " + std::string(60, '!') + "A ;"));
    EXPECT_TRUE(parse("railroad-peg-beta\n R <- A" + std::string(30, '?') + " ;"));
}

TEST(RailroadLayout, BoxesNeverOverlapAndStayInThePicture) {
    std::vector<std::string> sources;
    test::add_corpus_sources(sources, "railroad");
    ASSERT_FALSE(sources.empty());
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto laid = test::lay_out(test::must_parse(s));
        const auto& l = dynamic_cast<const railroad::RailroadLayout&>(*laid);
        ASSERT_FALSE(l.boxes.empty());
        for (size_t i = 0; i < l.boxes.size(); ++i) {
            const auto& a = l.boxes[i];
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.x + a.w, l.width());
            EXPECT_LE(a.y + a.h, l.height());
            for (size_t j = i + 1; j < l.boxes.size(); ++j) {
                const auto& b = l.boxes[j];
                bool apart =
                    a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << a.text << " / " << b.text;
            }
        }
        // Every rule has its two ends on one track line.
        ASSERT_EQ(l.ends.size() % 2, 0u);
        for (size_t k = 0; k < l.ends.size(); k += 2)
            EXPECT_EQ(l.ends[k].y, l.ends[k + 1].y);
        EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
    }
}

TEST(RailroadSvg, EscapesTexts) {
    auto r = test::must_parse("railroad-ebnf-beta\n title <g>\n r = \"<&>\" | 'it\"s' ;");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;g&gt;<", ">&lt;&amp;&gt;<", ">it&quot;s<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}
