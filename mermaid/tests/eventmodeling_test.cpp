// Event models: the time frame grammar, inferred and named flows, lanes, and the SVG.
#include "checks.h"
#include "eventmodeling/model.h"
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace mermaid;
using eventmodeling::Kind;

namespace {

const eventmodeling::EventModel& as_model(const ParseResult& r) {
    return dynamic_cast<const eventmodeling::EventModel&>(*r.diagram);
}

const eventmodeling::EventModelLayout& as_laid(const Layout& l) {
    return dynamic_cast<const eventmodeling::EventModelLayout&>(l);
}

using Flows = std::vector<std::pair<size_t, size_t>>;

} // namespace

// The frame lines are deliberately out of number order, and "Added" is referenced before its data
// block is defined.
TEST(EventModelingParser, ReadsFramesDataAndFlows) {
    auto r = test::must_parse(R"(eventmodeling

tf 03 evt ItemAdded [[Added]]
tf 01 ui CartUI
tf 02 cmd AddItem `json`{ "sku": 1 }
rf 04 evt Warehouse.StockChanged
tf 05 pcr StockProcessor
tf 06 rmo CartView ->> 03 >f 04

data Added {
  sku: string
  quantity: number
}
)");
    const auto& m = as_model(r);
    ASSERT_EQ(m.frames.size(), 6u);
    // In the order of their numbers, whatever the order of the lines.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(m.frames[i].number, static_cast<long>(i + 1));
    EXPECT_EQ(m.frames[0].kind, Kind::screen);
    // The inline `json`{ } block keeps its body, with surrounding spaces trimmed, as one data
    // line.
    EXPECT_EQ(m.frames[1].data, std::vector<std::string>{"\"sku\": 1"});
    // "[[Added]]" pulls in the lines of the data block named Added.
    EXPECT_EQ(m.frames[2].data, (std::vector<std::string>{"sku: string", "quantity: number"}));
    EXPECT_EQ(m.frames[3].ns, "Warehouse");
    EXPECT_EQ(m.frames[3].name, "StockChanged");
    EXPECT_TRUE(m.frames[3].reset);
    // 1 -> 2 -> 3 flow on; 4 resets; 5 follows 4; 6 names its sources instead.
    EXPECT_EQ(m.flows, (Flows{{0, 1}, {1, 2}, {3, 4}, {2, 5}, {3, 5}}));
    // Three lanes always, then a stream for the namespace, below the events.
    ASSERT_EQ(m.lanes.size(), 4u);
    EXPECT_EQ(m.lanes[3].title, "Stream: Warehouse");
    // The namespaced event sits in the added stream lane, index 3.
    EXPECT_EQ(m.frames[3].lane, 3u);
    EXPECT_EQ(m.frames[5].lane, 1u);
}

TEST(EventModelingParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"eventmodeling tf", 1, 15},
        {"eventmodeling\n", 2, 1},
        {"eventmodeling\nframe 01 ui A", 2, 1},
        {"eventmodeling\ntf x ui A", 2, 4},
        {"eventmodeling\ntf 01 view A", 2, 7},
        {"eventmodeling\ntf 01 ui", 2, 9},
        {"eventmodeling\ntf 01 ui A\ntf 01 cmd B", 3, 4},
        {"eventmodeling\ntf 01 ui A ->> 07", 2, 16},
        {"eventmodeling\ntf 01 ui A ->>", 2, 15},
        {"eventmodeling\ntf 01 ui A [[Missing]]", 2, 14},
        {"eventmodeling\ntf 01 ui A [[x", 2, 15},
        {"eventmodeling\ntf 01 ui A { a: 1", 2, 12},
        {"eventmodeling\ntf 01 ui A `yaml`{ a }", 2, 13},
        {"eventmodeling\ntf 01 ui A { a } { b }", 2, 18},
        {"eventmodeling\ntf 01 ui A extra", 2, 12},
        {"eventmodeling\ndata D {\n a\n}\ndata D { b }", 5, 6},
    };
    test::expect_parse_errors(cases);
}

TEST(EventModelingLayout, FramesRunLeftToRightInTheirLanes) {
    auto r = test::must_parse("eventmodeling\ntf 02 cmd B\ntf 01 ui A\ntf 03 evt C { x: 1 }\n"
                              "tf 04 evt Other.D\ntf 05 ui E ->> 03\n");
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    ASSERT_EQ(l.boxes.size(), 5u);
    // The boxes follow frame-number order from left to right and do not overlap horizontally.
    for (size_t i = 1; i < l.boxes.size(); ++i)
        EXPECT_GE(l.boxes[i].x, l.boxes[i - 1].x + l.boxes[i - 1].w);
    const auto& m = as_model(r);
    for (size_t i = 0; i < l.boxes.size(); ++i) {
        // Each box must lie vertically inside the lane its frame was assigned to.
        const auto& lane = l.lanes[m.frames[i].lane];
        EXPECT_GE(l.boxes[i].y, lane.y);
        EXPECT_LE(l.boxes[i].y + l.boxes[i].h, lane.y + lane.h);
        EXPECT_LE(l.boxes[i].x + l.boxes[i].w, l.lane_x + l.lane_w);
    }
    EXPECT_EQ(l.boxes[2].data, std::vector<std::string>{"x: 1"});
    ASSERT_EQ(l.flows.size(), m.flows.size());
    // A flow down from a command ends on the top of the event under it.
    EXPECT_EQ(l.flows[1].b.y, l.boxes[2].y);
    EXPECT_LE(l.lane_x + l.lane_w, l.width());
    EXPECT_LE(l.lanes.back().y + l.lanes.back().h, l.height());
}

TEST(EventModelingSvg, EscapesTextsAndDrawsTheCorpus) {
    auto r = test::must_parse("eventmodeling\ntf 01 cmd A { a: \"<b>&\" }\n");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    // The quotes in the data are escaped as "&quot;", not only "<" and "&".
    EXPECT_NE(svg.find(">a: &quot;&lt;b&gt;&amp;&quot;<"), std::string::npos);
    std::vector<std::string> corpus;
    test::add_corpus_sources(corpus, "eventmodeling-");
    // Unlike the other corpus loops, this test requires at least one corpus file to be present.
    ASSERT_FALSE(corpus.empty());
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
