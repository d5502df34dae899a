// C4 diagrams: the macro grammar, boundaries, relations and styles, layout and SVG.
#include "c4/model.h"
#include "checks.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const c4::C4Diagram& as_c4(const ParseResult& r) {
    return dynamic_cast<const c4::C4Diagram&>(*r.diagram);
}

const char* kDeployment = R"(C4Deployment
  title Deployment
  Deployment_Node(mob, "Customer's phone", "Apple IOS or Android"){
    Container(mobile, "Mobile App", "Xamarin", "Banking on the go")
  }
  Deployment_Node(dc, "Data centre", $type="Ubuntu") {
    Node(api_node, "API server", "Ubuntu 16.04 LTS")
    {
      Container(api, "API", $techn="Java", $descr="JSON over HTTPS")
    }
    ContainerDb_Ext(db, "Database", "Oracle", "Stores data")
    ComponentQueue(q, "Events", "Kafka")
  }
  Rel_U(api, mobile, "Pushes to")
  Rel_R(api, db, "Reads", "JDBC")
  BiRel(api, q, "Streams")
  Rel_Back(db, q, "Feeds")
  Rel(mob, dc, "Calls")
  UpdateElementStyle(db, $bgColor="#ffcc00", $fontColor="red", $borderColor="not-a-colour")
  UpdateRelStyle(api, db, $textColor="blue", $lineColor="green", $offsetY="-10")
  UpdateLayoutConfig($c4ShapeInRow="3", $c4BoundaryInRow="1")
)";

} // namespace

TEST(C4Parser, ElementsBoundariesRelationsAndStyles) {
    auto r = test::must_parse(kDeployment);
    const auto& d = as_c4(r);
    EXPECT_EQ(d.keyword, "C4Deployment");
    EXPECT_EQ(d.title, "Deployment");
    ASSERT_EQ(d.boundaries.size(), 3u);
    EXPECT_TRUE(d.boundaries[0].node);
    EXPECT_EQ(d.boundaries[0].type, "Apple IOS or Android");
    EXPECT_EQ(d.boundaries[1].type, "Ubuntu");
    EXPECT_EQ(d.boundaries[2].parent, 1); // "{" on the next line opens it too
    ASSERT_EQ(d.elements.size(), 4u);
    const auto& api = d.elements[d.element_index.at("api")];
    EXPECT_EQ(api.kind, c4::Kind::container);
    EXPECT_EQ(api.techn, "Java");
    EXPECT_EQ(api.descr, "JSON over HTTPS");
    EXPECT_EQ(api.boundary, 2);
    const auto& db = d.elements[d.element_index.at("db")];
    EXPECT_TRUE(db.external);
    EXPECT_EQ(db.form, c4::Form::database);
    EXPECT_EQ(db.boundary, 1);
    EXPECT_EQ(db.colors.background->hex(), "#FFCC00");
    EXPECT_EQ(db.colors.font->hex(), "#FF0000");
    EXPECT_FALSE(db.colors.border.has_value()); // a bad colour is skipped
    EXPECT_EQ(d.elements[d.element_index.at("q")].form, c4::Form::queue);
    ASSERT_EQ(d.relations.size(), 5u);
    EXPECT_EQ(d.relations[0].hint, c4::Hint::up);
    EXPECT_EQ(d.relations[1].techn, "JDBC");
    EXPECT_TRUE(d.relations[1].line_color.has_value());
    EXPECT_TRUE(d.relations[2].both_ways);
    EXPECT_EQ(d.relations[3].hint, c4::Hint::back);

    // Every header keyword reads the same grammar; texts decode <br/> and entities.
    for (const char* k : {"C4Context", "C4Container", "C4Component", "C4Dynamic"}) {
        auto p = test::must_parse(std::string(k) + "\n  Person(p, \"A<br/>B &amp; C\")\n"
                                                   "  RelIndex(1, p, p, \"self\")");
        EXPECT_EQ(as_c4(p).elements[0].label, "A\nB & C");
    }
}

TEST(C4Parser, RefusesMalformedStatements) {
    const test::ErrorCase cases[] = {
        {"C4Context extra\n  Person(a, \"A\")", 1, 11},
        {"C4Context\n  Persona(a, \"A\")", 2, 3}, // unknown macro
        {"C4Context\n  Person a", 2, 3},
        {"C4Context\n  Person(a)", 2, 10},       // no label
        {"C4Context\n  Person(a, \"A\"", 2, 16}, // no ")"
        {"C4Context\n  Person(a, \"A)", 2, 13},  // quote never closed
        {"C4Context\n  Person(a, \"A\") x", 2, 18},
        {"C4Context\n  Person(a, \"A\") {", 2, 18}, // only boundaries open
        {"C4Context\n  Person(a, \"A\")\n  System(a, \"B\")", 3, 10},
        {"C4Context\n  Boundary(b, \"B\") {\n  Person(a, \"A\")", 2, 3},
        {"C4Context\n  Boundary(b, \"B\")\n  Person(a, \"A\")", 2, 3}, // no "{"
        {"C4Context\n  }", 2, 3},
        {"C4Context\n  Person(a, \"A\")\n  Rel(a, nobody, \"x\")", 3, 10},
        {"C4Context\n  Rel(a)", 2, 7},
        {"C4Context\n  UpdateElementStyle(ghost, $bgColor=\"red\")", 2, 22},
        {"C4Context\n  Person(a, \"A\")\n  UpdateRelStyle(a, a, $lineColor=\"red\")", 3, 18},
    };
    test::expect_parse_errors(cases);
}

TEST(C4Layout, BoundariesHoldTheirElementsAndLinesEndOnThem) {
    std::vector<std::string> sources = {kDeployment};
    test::add_corpus_sources(sources, "c4-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        const auto& d = as_c4(r);
        auto laid = test::lay_out(r);
        const auto& l = dynamic_cast<const c4::C4Layout&>(*laid);
        for (size_t i = 0; i < l.placed.size(); ++i) {
            const Box& b = l.placed[i].box;
            EXPECT_GE(b.x, 0);
            EXPECT_GE(b.y, 0);
            EXPECT_LE(b.right(), l.w);
            EXPECT_LE(b.bottom(), l.h);
            for (int k = d.elements[i].boundary; k >= 0; k = d.boundaries[k].parent) {
                const Box& f = l.frames[k].box;
                EXPECT_TRUE(b.x >= f.x && b.right() <= f.right() && b.y >= f.y &&
                            b.bottom() <= f.bottom())
                    << d.elements[i].alias << " outside " << d.boundaries[k].alias;
            }
            for (size_t j = 0; j < i; ++j) {
                const Box& o = l.placed[j].box;
                EXPECT_FALSE(b.x < o.right() && o.x < b.right() && b.y < o.bottom() &&
                             o.y < b.bottom())
                    << "overlap";
            }
        }
        for (size_t i = 0; i < d.relations.size(); ++i) {
            const auto& rel = d.relations[i];
            auto it = d.element_index.find(rel.to);
            if (it == d.element_index.end() || rel.from == rel.to) continue;
            ASSERT_GE(l.lines[i].path.size(), 4u);
            const Box& to = l.placed[it->second].box;
            Point end = l.lines[i].path.back();
            EXPECT_TRUE(end.x >= to.x - 2 && end.x <= to.right() + 2 && end.y >= to.y - 2 &&
                        end.y <= to.bottom() + 2);
        }
        EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
    }
}

TEST(C4Svg, DynamicDiagramsNumberTheirStepsAndTextsAreEscaped) {
    auto r = test::must_parse("C4Dynamic\n  Person(a, \"<A>\")\n  System(b, \"B & co\")\n"
                              "  Rel(a, b, \"asks\", \"HTTP\")\n  Rel(b, a, \"answers\")");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;A&gt;<", ">B &amp; co<", ">1: asks<", ">2: answers<", ">[HTTP]<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}

TEST(C4Parser, RefusesDiagramsBeyondItsLimits) {
    std::string elements = "C4Context\n";
    for (int i = 0; i <= 200; ++i)
        elements += "System(s" + std::to_string(i) + ", \"S\")\n";
    auto r = parse(elements);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 202);
    std::string relations = "C4Context\nSystem(a, \"A\")\nSystem(b, \"B\")\n";
    for (int i = 0; i <= 120; ++i)
        relations += "Rel(a, b, \"uses\")\n";
    r = parse(relations);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, 124);
}
