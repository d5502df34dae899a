// Architecture diagrams: the grammar, placement by the sides edges name, and the SVG.
#include "architecture/model.h"
#include "checks.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const architecture::ArchitectureDiagram& as_arch(const ParseResult& r) {
    return dynamic_cast<const architecture::ArchitectureDiagram&>(*r.diagram);
}

const char* kNested = R"(architecture-beta
  title Platform
  group cloud_(cloud)[Cloud]
  group inner(logos:aws)[Private] in cloud_
  service web(internet)[Web]
  service api(server)[API] in inner
  service db(database)[Main DB] in inner
  service other(acme:widget)[Unknown icon]
  service bare
  junction j in cloud_
  web:R --> L:api
  api:B <-[reads]-> T:db
  db:R -- L:j
  other:T -- B:web
  api{group}:R --> L:bare
)";

} // namespace

TEST(ArchitectureParser, GroupsServicesJunctionsAndEdges) {
    auto r = test::must_parse(kNested);
    const auto& d = as_arch(r);
    using architecture::Icon;
    using architecture::Side;
    EXPECT_EQ(d.title, "Platform");
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups[1].parent, 0);
    EXPECT_EQ(d.groups[1].icon, Icon::unknown); // another icon pack: drawn as a placeholder
    ASSERT_EQ(d.nodes.size(), 6u);
    EXPECT_EQ(d.nodes[1].title, "API");
    EXPECT_EQ(d.nodes[1].icon, Icon::server);
    EXPECT_EQ(d.nodes[1].group, 1);
    EXPECT_EQ(d.nodes[3].icon, Icon::unknown);
    EXPECT_EQ(d.nodes[4].icon, Icon::none);
    EXPECT_TRUE(d.nodes[5].junction);
    EXPECT_EQ(d.nodes[5].group, 0);
    ASSERT_EQ(d.edges.size(), 5u);
    EXPECT_EQ(d.edges[0].from.side, Side::right);
    EXPECT_EQ(d.edges[0].to.side, Side::left);
    EXPECT_TRUE(d.edges[0].to.arrow && !d.edges[0].from.arrow);
    EXPECT_EQ(d.edges[1].label, "reads");
    EXPECT_TRUE(d.edges[1].to.arrow && d.edges[1].from.arrow);
    EXPECT_FALSE(d.edges[2].to.arrow || d.edges[2].from.arrow);
    EXPECT_TRUE(d.edges[4].from.at_group);
}

TEST(ArchitectureParser, RefusesUndeclaredNamesAndBadEdges) {
    const test::ErrorCase cases[] = {
        {"architecture-beta extra\n  service a", 1, 19},
        {"architecture-beta\n  service a\n  service a", 3, 11},
        {"architecture-beta\n  service a in nowhere", 2, 16},
        {"architecture-beta\n  service a(server", 2, 12},
        {"architecture-beta\n  service a[Title", 2, 12},
        {"architecture-beta\n  service a(server)[A] on b", 2, 24},
        {"architecture-beta\n  service a\n  a:R -- L:b", 3, 12},
        {"architecture-beta\n  service a\n  service b\n  a:X -- L:b", 4, 5},
        {"architecture-beta\n  service a\n  service b\n  a -- L:b", 4, 4},
        {"architecture-beta\n  service a\n  service b\n  a:R - L:b", 4, 7},
        {"architecture-beta\n  service a\n  service b\n  a:R -- L b", 4, 11},
        {"architecture-beta\n  service a\n  service b\n  a{group}:R -- L:b", 4, 4},
        {"architecture-beta\n  group g\n  service b\n  g:R -- L:b", 4, 3},
        {"architecture-beta\n  server a", 2, 3},
        {"architecture-beta\n  service a\n  service b\n  a:R -[x- L:b", 4, 8},
    };
    test::expect_parse_errors(cases);
}

TEST(ArchitectureLayout, SidesDecideWhereNeighboursGo) {
    auto r = test::must_parse(R"(architecture-beta
  service hub(server)[Hub]
  service east(disk)[East]
  service south(disk)[South]
  service west(disk)[West]
  service west2(disk)[Second west]
  service corner(disk)[Corner]
  hub:R -- L:east
  hub:B -- T:south
  hub:L -- R:west
  hub:L -- R:west2
  east:B -- L:corner)");
    auto laid = test::lay_out(r);
    const auto& l = dynamic_cast<const architecture::ArchitectureLayout&>(*laid);
    auto c = [&](int i) { return l.placed[i].icon.centre(); };
    EXPECT_GT(c(1).x, c(0).x);
    EXPECT_DOUBLE_EQ(c(1).y, c(0).y);
    EXPECT_GT(c(2).y, c(0).y);
    EXPECT_DOUBLE_EQ(c(2).x, c(0).x);
    EXPECT_LT(c(3).x, c(0).x);
    // A second neighbour on the same side stacks beside the first, not behind it.
    EXPECT_DOUBLE_EQ(c(4).x, c(3).x);
    EXPECT_NE(c(4).y, c(3).y);
    // east:B -- L:corner puts corner right of and below east.
    EXPECT_GT(c(5).x, c(1).x);
    EXPECT_GT(c(5).y, c(1).y);
    // Edges are orthogonal and start and end on the sides they name.
    for (const auto& e : l.lines) {
        for (size_t k = 1; k < e.points.size(); ++k)
            EXPECT_TRUE(std::abs(e.points[k].x - e.points[k - 1].x) < 1e-6 ||
                        std::abs(e.points[k].y - e.points[k - 1].y) < 1e-6);
    }
    EXPECT_DOUBLE_EQ(l.lines[0].points.front().x, l.placed[0].icon.right());
    EXPECT_DOUBLE_EQ(l.lines[0].points.back().x, l.placed[1].icon.x);
}

TEST(ArchitectureLayout, FramesHoldTheirMembersAndCorpusDraws) {
    std::vector<std::string> sources = {kNested};
    test::add_corpus_sources(sources, "architecture-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        const auto& d = as_arch(r);
        auto laid = test::lay_out(r);
        const auto& l = dynamic_cast<const architecture::ArchitectureLayout&>(*laid);
        for (size_t i = 0; i < d.nodes.size(); ++i) {
            const Box& b = l.placed[i].box;
            EXPECT_GE(b.x, 0);
            EXPECT_LE(b.right(), l.w);
            EXPECT_LE(b.bottom(), l.h);
            for (int g = d.nodes[i].group; g >= 0; g = d.groups[g].parent) {
                const Box& f = l.frames[g].box;
                EXPECT_TRUE(b.x > f.x && b.right() < f.right() && b.y > f.y &&
                            b.bottom() < f.bottom());
            }
            // Nothing outside a group lies in its frame.
            for (size_t g = 0; g < d.groups.size(); ++g) {
                bool member = false;
                for (int k = d.nodes[i].group; k >= 0; k = d.groups[k].parent)
                    member = member || k == static_cast<int>(g);
                const Box& f = l.frames[g].box;
                if (member) continue;
                EXPECT_FALSE(b.x < f.right() && f.x < b.right() && b.y < f.bottom() &&
                             f.y < b.bottom())
                    << d.nodes[i].id << " in the frame of " << d.groups[g].id;
            }
            for (size_t j = 0; j < i; ++j) {
                const Box& o = l.placed[j].box;
                EXPECT_FALSE(b.x < o.right() && o.x < b.right() && b.y < o.bottom() &&
                             o.y < b.bottom());
            }
        }
        EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
    }
}

TEST(ArchitectureSvg, EscapesTitles) {
    auto r =
        test::must_parse("architecture-beta\n  group g(cloud)[<G>]\n  service a(disk)[a & b] in g");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    EXPECT_NE(svg.find(">&lt;G&gt;<"), std::string::npos);
    EXPECT_NE(svg.find(">a &amp; b<"), std::string::npos);
}

TEST(ArchitectureParser, RefusesMoreServicesThanItsLimit) {
    std::string s = "architecture-beta\n";
    for (size_t i = 0; i <= architecture::kMaxNodes; ++i)
        s += "service s" + std::to_string(i) + "\n";
    auto r = parse(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error.line, static_cast<int>(architecture::kMaxNodes) + 2);
}
