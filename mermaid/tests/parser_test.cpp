// The flowchart grammar: what each construct turns into, and what is refused.
#include "flowchart/model.h"
#include "mermaid/mermaid.h"

#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::flowchart;

namespace {

// Exercises the flowchart parser alone, without layout: each test parses source text with
// mermaid::parse and reads the nodes, edges, subgraphs, styles or errors of the result. chart uses
// a pointer dynamic_cast and throws with the described parse error when the result holds no
// flowchart, which turns a failed parse into a readable failure. node looks an id up in node_index
// and returns the entry of nodes at that position, throwing when the id is absent. edge_list
// flattens the edges so a whole edge sequence is compared in one assertion.
const Flowchart& chart(const ParseResult& r) {
    // A null or non-flowchart diagram makes the cast return null, and the throw then carries the
    // parse error text.
    auto* f = dynamic_cast<const Flowchart*>(r.diagram.get());
    if (!f) throw std::runtime_error("not a flowchart: " + describe(r.error));
    return *f;
}

const Node& node(const Flowchart& f, const std::string& id) {
    auto it = f.node_index.find(id);
    if (it == f.node_index.end()) throw std::runtime_error("no node " + id);
    return f.nodes[it->second];
}

// "from>to" for every edge, in order.
std::string edge_list(const Flowchart& f) {
    std::string out;
    for (const Edge& e : f.edges)
        out += (out.empty() ? "" : " ") + e.from + ">" + e.to;
    return out;
}

} // namespace

// Each case is placed alone under a flowchart TD header, and the node is always looked up as A. A
// node without brackets gets its id as label and the rect shape.
TEST(FlowchartParser, ShapesOfTheClassicSyntax) {
    struct Case {
        const char* node;
        Shape shape;
        const char* label;
    } cases[] = {
        {"A[rect]", Shape::rect, "rect"},
        {"A(rounded)", Shape::rounded, "rounded"},
        {"A([stadium])", Shape::stadium, "stadium"},
        {"A[[sub]]", Shape::subroutine, "sub"},
        {"A[(db)]", Shape::cylinder, "db"},
        {"A((circle))", Shape::circle, "circle"},
        {"A(((double)))", Shape::double_circle, "double"},
        {"A>odd]", Shape::asymmetric, "odd"},
        {"A{decide}", Shape::rhombus, "decide"},
        {"A{{hex}}", Shape::hexagon, "hex"},
        {"A[/in/]", Shape::lean_right, "in"},
        {"A[\\out\\]", Shape::lean_left, "out"},
        {"A[/trap\\]", Shape::trapezoid, "trap"},
        {"A[\\inv/]", Shape::inv_trapezoid, "inv"},
        {"A", Shape::rect, "A"},
        {"A[\"quoted (with) [brackets]\"]", Shape::rect, "quoted (with) [brackets]"},
        {"A[one<br>two<br/>three]", Shape::rect, "one\ntwo\nthree"},
        {"A[\"#quot;hi#quot; #35; &amp; #9829;\"]", Shape::rect, "\"hi\" # & \xE2\x99\xA5"},
        {"A[fa:fa-car Car]", Shape::rect, "Car"},
        {"A[\"`**bold** text`\"]", Shape::rect, "bold text"},
        {"A@{ shape: manual-input, label: \"Fill in\" }", Shape::manual_input, "Fill in"},
        {"A@{ shape: docs, label: \"Docs\" }", Shape::documents, "Docs"},
        {"A@{ shape: procs }", Shape::processes, "A"},
        {"A@{ shape: diam, label: \"Ok?\" }", Shape::rhombus, "Ok?"},
        {"A@{ shape: cyl, label: 'DB' }", Shape::cylinder, "DB"},
        {"A@{ shape: stadium, label: \"Go\" }", Shape::stadium, "Go"},
    };
    // Both <br> and <br/> become newlines, and a quoted label may contain brackets and
    // parentheses. An fa: icon prefix is dropped, and backtick markdown loses its markers. In the
    // @{ } form, aliases such as diam and cyl map to the classic shapes, and a missing label falls
    // back to the id.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        auto r = parse(std::string("flowchart TD\n  ") + c.node + "\n");
        ASSERT_TRUE(r) << describe(r.error);
        const Node& n = node(chart(r), "A");
        EXPECT_EQ(n.shape, c.shape);
        EXPECT_EQ(n.label, c.label);
    }
}

// Length is 1 for the shortest form and grows by one for each extra dash, dot or equals sign, so
// ---->, -...-> and ====> all give 3. Text between the opening and closing stroke, or between
// pipes, becomes the label, and a quoted pipe label may itself contain a pipe.
TEST(FlowchartParser, LinkTypes) {
    struct Case {
        const char* link;
        Stroke stroke;
        End start, end;
        int length;
        const char* label;
    } cases[] = {
        {"A --> B", Stroke::normal, End::none, End::arrow, 1, ""},
        {"A-->B", Stroke::normal, End::none, End::arrow, 1, ""},
        {"A --- B", Stroke::normal, End::none, End::none, 1, ""},
        {"A -.-> B", Stroke::dotted, End::none, End::arrow, 1, ""},
        {"A -.- B", Stroke::dotted, End::none, End::none, 1, ""},
        {"A ==> B", Stroke::thick, End::none, End::arrow, 1, ""},
        {"A === B", Stroke::thick, End::none, End::none, 1, ""},
        {"A ~~~ B", Stroke::invisible, End::none, End::none, 1, ""},
        {"A --o B", Stroke::normal, End::none, End::circle, 1, ""},
        {"A --x B", Stroke::normal, End::none, End::cross, 1, ""},
        {"A <--> B", Stroke::normal, End::arrow, End::arrow, 1, ""},
        {"A o--o B", Stroke::normal, End::circle, End::circle, 1, ""},
        {"A x--x B", Stroke::normal, End::cross, End::cross, 1, ""},
        {"A <==> B", Stroke::thick, End::arrow, End::arrow, 1, ""},
        {"A ----> B", Stroke::normal, End::none, End::arrow, 3, ""},
        {"A -...-> B", Stroke::dotted, End::none, End::arrow, 3, ""},
        {"A ====> B", Stroke::thick, End::none, End::arrow, 3, ""},
        {"A -->|yes| B", Stroke::normal, End::none, End::arrow, 1, "yes"},
        {"A -->|\"a | b\"| B", Stroke::normal, End::none, End::arrow, 1, "a | b"},
        {"A -- some text --> B", Stroke::normal, End::none, End::arrow, 1, "some text"},
        {"A -- open text --- B", Stroke::normal, End::none, End::none, 1, "open text"},
        {"A -. dotted .-> B", Stroke::dotted, End::none, End::arrow, 1, "dotted"},
        {"A == thick ==> B", Stroke::thick, End::none, End::arrow, 1, "thick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        auto r = parse(std::string("graph LR\n") + c.link);
        ASSERT_TRUE(r) << describe(r.error);
        const Flowchart& f = chart(r);
        ASSERT_EQ(f.edges.size(), 1u);
        const Edge& e = f.edges[0];
        EXPECT_EQ(e.from, "A");
        EXPECT_EQ(e.to, "B");
        EXPECT_EQ(e.stroke, c.stroke);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.end, c.end);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.label, c.label);
    }
}

// A chain makes one edge per step. An & on either side expands to every pairing, with the left
// operand outermost: D & E --> F & G gives D>F D>G E>F E>G. The semicolon ends a statement, so H
// is a node without links, making 8 nodes.
TEST(FlowchartParser, ChainsGroupsAndDirections) {
    auto r = parse("flowchart RL\nA --> B --> C\nD & E --> F & G; H");
    ASSERT_TRUE(r) << describe(r.error);
    const Flowchart& f = chart(r);
    EXPECT_EQ(f.direction, Direction::RL);
    EXPECT_EQ(edge_list(f), "A>B B>C D>F D>G E>F E>G");
    EXPECT_EQ(f.nodes.size(), 8u);

    // TD gives the same direction as TB, and a header with no direction defaults to TB.
    for (auto [word, dir] : {std::pair{"TB", Direction::TB},
                             {"TD", Direction::TB},
                             {"BT", Direction::BT},
                             {"LR", Direction::LR}}) {
        auto d = parse(std::string("graph ") + word + "\nA");
        ASSERT_TRUE(d);
        EXPECT_EQ(chart(d).direction, dir);
    }
    EXPECT_EQ(chart(parse("graph\nA")).direction, Direction::TB);
}

// A subgraph id may be followed by a bracketed title, with or without a space. Without brackets, a
// multi-word header such as Third title serves as both id and title. Membership lists hold only
// the nodes declared directly inside, so C belongs to inner but not to one.
TEST(FlowchartParser, SubgraphsNestTitlesAndMembership) {
    auto r = parse(R"(flowchart TB
    X --> one
    subgraph one [First group]
      direction LR
      A --> B
      subgraph inner["Inner"]
        C
      end
    end
    subgraph two
      D
    end
    subgraph Third title
      E
    end
    one --> two
    A --> C)");
    ASSERT_TRUE(r) << describe(r.error);
    const Flowchart& f = chart(r);
    ASSERT_EQ(f.subgraphs.size(), 4u);
    const Subgraph& one = f.subgraphs[f.subgraph_index.at("one")];
    const Subgraph& inner = f.subgraphs[f.subgraph_index.at("inner")];
    EXPECT_EQ(one.title, "First group");
    EXPECT_EQ(one.direction, Direction::LR);
    EXPECT_EQ(one.nodes, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(inner.title, "Inner");
    EXPECT_EQ(inner.parent, f.subgraph_index.at("one"));
    EXPECT_EQ(inner.nodes, (std::vector<std::string>{"C"}));
    EXPECT_EQ(f.subgraphs[f.subgraph_index.at("Third title")].title, "Third title");
    // Links name subgraphs; no node is made for them.
    EXPECT_FALSE(f.node_index.count("one"));
    EXPECT_FALSE(f.node_index.count("two"));
    EXPECT_EQ(edge_list(f), "X>one A>B one>two A>C");
}

// node_style combines classDef, class and style settings, and classDef default reaches A alongside
// hot. B takes cool from a classDef naming two classes. C's style line overrides its cool fill.
// Colours come back as six-digit uppercase hex, so #f96 becomes #FF9966, rgb(0, 128, 255) becomes
// #0080FF and red becomes #FF0000.
TEST(FlowchartParser, StylesClassesAndLinkStyles) {
    auto r = parse(R"src(graph TD
    A:::hot --> B
    B --> C
    classDef hot fill:#f96,stroke:#333,stroke-width:4px
    classDef cool,calm fill:rgb(0, 128, 255)
    classDef default color:#123456
    class B,C cool
    style C fill:#e8f5e9,stroke:#43a047,font-weight:bold
    linkStyle 1 stroke:#ff3,stroke-width:4px,stroke-dasharray:5 5
    linkStyle default stroke:red
    click A callback "tooltip"
    click B href "javascript:alert(1)")src");
    ASSERT_TRUE(r) << describe(r.error);
    const Flowchart& f = chart(r);
    Style a = f.node_style(node(f, "A"));
    EXPECT_EQ(a.fill->hex(), "#FF9966");
    EXPECT_EQ(a.stroke->hex(), "#333333");
    EXPECT_EQ(a.stroke_width, 4);
    EXPECT_EQ(a.color->hex(), "#123456");
    Style b = f.node_style(node(f, "B"));
    EXPECT_EQ(b.fill->hex(), "#0080FF");
    Style c = f.node_style(node(f, "C"));
    EXPECT_EQ(c.fill->hex(), "#E8F5E9");
    EXPECT_EQ(c.stroke->hex(), "#43A047");
    EXPECT_EQ(c.bold, true);
    // linkStyle indices count edges from 0 in source order, so 1 is B --> C.
    EXPECT_EQ(f.edges[1].style.stroke->hex(), "#FFFF33");
    EXPECT_EQ(f.edges[1].style.dasharray, "5 5");
    EXPECT_EQ(f.default_link_style.stroke->hex(), "#FF0000");
    // The click lines add no nodes, leaving the three created by the links.
    EXPECT_EQ(f.nodes.size(), 3u);
}

// The front matter, the init directive and the %% comments must not disturb the edges, including
// %% inside a quoted label. The title comes from the front matter.
TEST(FlowchartParser, FrontMatterDirectivesAndComments) {
    auto r = parse(R"(---
title: "Order flow"
config:
  theme: forest
---
%%{init: {"flowchart": {"curve": "basis"}}}%%
flowchart LR
  %% a comment line
  A --> B %% trailing comment
  B --> C["100%% sure"])");
    ASSERT_TRUE(r) << describe(r.error);
    const Flowchart& f = chart(r);
    EXPECT_EQ(f.title, "Order flow");
    EXPECT_EQ(edge_list(f), "A>B B>C");
}

TEST(FlowchartParser, ErrorsCarryPositionAndMessage) {
    struct Case {
        const char* source;
        int line, column;
        const char* message_part;
    } cases[] = {
        {"flowchart TD\nA --> ", 2, 7, "expected a node"},
        {"flowchart TD\nA[unclosed --> B", 2, 2, "never closed"},
        {"flowchart TD\nA[has (parens)] --> B", 2, 7, "not allowed"},
        {"flowchart XY\nA", 1, 11, "direction"},
        {"flowchart TD\nsubgraph one\nA", 2, 1, "never closed with end"},
        {"flowchart TD\nA --> B\nend", 3, 1, "without an open subgraph"},
        {"flowchart TD\nA@{ shape: blob }", 2, 12, "unknown shape"},
        {"flowchart TD\nA -> B", 2, 3, "expected a link"},
        {"flowchart TD\nA --> B\nlinkStyle 3 stroke:red", 3, 11, "does not exist"},
        {"flowchart TD\nA -- label B", 2, 3, "closing arrow"},
        {"flowchart TD\nA --> B C", 2, 9, "expected a link"},
        {"flowchart TD\nA <--- B", 2, 3, "at its end too"},
        {"flowchart TD\n", 2, 1, "no nodes"},
        {"---\ntitle: x\nflowchart TD\nA", 1, 1, "front matter"},
        {"unknownDiagram\nA,B,10", 1, 1, "not a diagram type"},
        {"\n  notADiagram\nA", 2, 3, "not a diagram type"},
        {"", 1, 1, "empty"},
        {"flowchart TD\nA[\xC3\xA7ok] --> end", 2, 12, "keyword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error.line, c.line);
        EXPECT_EQ(r.error.column, c.column);
        EXPECT_NE(r.error.message.find(c.message_part), std::string::npos) << r.error.message;
    }
}

// Every source must parse. They cover semicolon separators, classes on grouped nodes, unspaced
// pipe and inline labels, edge ids with @ and their own @{ } block, and ids containing - and ..
// They also cover a quoted label spanning lines, accessibility lines, and CRLF line ends with tab
// indentation.
TEST(FlowchartParser, AcceptsCommonWritingStyles) {
    const char* sources[] = {
        "graph TD;A-->B;B-->C;",
        "flowchart LR\n  A:::foo & B:::bar --> C:::foobar\n  classDef foo fill:#f96;",
        "flowchart LR\n  A---|text|B\n  A--text-->C\n  A-- This is the text! ---D",
        "flowchart LR\n  A -- one --> B -- two --> C\n  C -. three .-> D == four ==> E",
        "flowchart LR\n  A e1@--> B\n  e1@{ animate: true }",
        "flowchart LR\n  my-node --> other.node\n  id1(Start)-->id2(Stop)",
        "flowchart TB\n  A[\"multi\n   line\"] --> B",
        "flowchart TB\n  accTitle: Big title\n  accDescr { A\n multi-line\n description }\n  A",
        "flowchart TD\r\n\tA[Windows] -->|crlf| B\r\n\tsubgraph S [Title]\r\n\t\tB\r\n\tend\r\n",
    };
    for (const char* src : sources) {
        auto r = parse(src);
        EXPECT_TRUE(r) << src << "\n" << describe(r.error);
    }
    // The e1@{ } line refers to the edge id, so no node named e1 is created and only A and B
    // exist.
    auto r = parse("flowchart LR\n  A e1@--> B\n  e1@{ animate: true }");
    ASSERT_TRUE(r);
    EXPECT_EQ(chart(r).nodes.size(), 2u);
    // In a chain of inline-labelled links, each step keeps its own label, so the second edge, B to
    // C, carries "two".
    r = parse("flowchart LR\n  A -- one --> B -- two --> C");
    ASSERT_TRUE(r);
    EXPECT_EQ(chart(r).edges.at(1).label, "two");
}

TEST(FlowchartParser, LimitsOfSizeAndLinks) {
    std::string links = "flowchart TD\n";
    for (int i = 0; i < 500; ++i)
        links += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
    EXPECT_TRUE(parse(links));
    auto r = parse(links + "x --> y\n");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 502);
    EXPECT_NE(r.error.message.find("500"), std::string::npos);

    // A label of 50000 characters is refused, with a message containing "longer".
    std::string big = "flowchart TD\nA[\"" + std::string(50000, 'x') + "\"]";
    r = parse(big);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.message.find("longer"), std::string::npos);
}
