// Timelines: the grammar, where periods and events go, and the SVG.
#include "checks.h"
#include "common/source.h"
#include "fixtures.h"
#include "timeline/model.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

// Checks the timeline diagram: how parse reads a title, sections, periods and colon-separated
// events, which lines it rejects and at which column, where layout puts period boxes, stacked
// events and section bands, and that the SVG escapes each text. as_timeline casts the parsed
// diagram to its concrete type; the reference dynamic_cast throws std::bad_cast if parse built
// another kind. lay_out moves the generic layout into a TimelineLayout pointer by static_cast,
// relying on Timeline::layout returning that type. kRoadmap is shared by the parser and layout
// tests.
const timeline::Timeline& as_timeline(const ParseResult& r) {
    return dynamic_cast<const timeline::Timeline&>(*r.diagram);
}

std::unique_ptr<timeline::TimelineLayout> lay_out(const timeline::Timeline& t) {
    auto l = t.layout(LayoutConfig{}, Theme::modern());
    return std::unique_ptr<timeline::TimelineLayout>(
        static_cast<timeline::TimelineLayout*>(l.release()));
}

// Holds one period before any section, a period whose events continue on a line that starts with a
// colon, and a period with no events; Q1 is section 0 and Q2 section 1.
const char* kRoadmap = R"(timeline
    title Roadmap
    2023 : Kick-off
    section Q1
        January : Team hired : Stack chosen
                : Office found
        February
    section Q2
        April : Beta)";

} // namespace

TEST(TimelineParser, ReadsPeriodsEventsAndSections) {
    auto r = parse(kRoadmap);
    ASSERT_TRUE(r) << describe(r.error);
    const timeline::Timeline& t = as_timeline(r);
    EXPECT_EQ(t.title, "Roadmap");
    EXPECT_EQ(t.sections, (std::vector<std::string>{"Q1", "Q2"}));
    ASSERT_EQ(t.periods.size(), 4u);
    // A period before the first section line carries kNoSection instead of an index.
    EXPECT_EQ(t.periods[0].section, timeline::kNoSection);
    EXPECT_EQ(t.periods[1].name, "January");
    EXPECT_EQ(t.periods[1].events,
              (std::vector<std::string>{"Team hired", "Stack chosen", "Office found"}));
    EXPECT_EQ(t.periods[1].section, 0u);
    EXPECT_TRUE(t.periods[2].events.empty()); // a period may have no events
    EXPECT_EQ(t.periods[3].section, 1u);
}

TEST(TimelineParser, ColonsWithoutASpaceAfterThemAreEventText) {
    // Only a colon followed by a space separates; 08:55 and 09:10:30 stay inside their events, and
    // the line starting with ':' adds an event to the period above.
    auto r = parse("timeline\n  Release day : deployed at 08:55 : rolled back at 09:10:30\n"
                   "    : ratio 3:1\n  Later");
    ASSERT_TRUE(r) << describe(r.error);
    const timeline::Timeline& t = as_timeline(r);
    ASSERT_EQ(t.periods.size(), 2u);
    EXPECT_EQ(t.periods[0].name, "Release day");
    EXPECT_EQ(
        t.periods[0].events,
        (std::vector<std::string>{"deployed at 08:55", "rolled back at 09:10:30", "ratio 3:1"}));
}

TEST(TimelineParser, RejectsStrayEvents) {
    // Each case gives the source, then the expected error line and column; in "09:12" the first
    // colon is at column 5 with no space after it, and in "2020 :Launch" the bare colon is at
    // column 8.
    const test::ErrorCase cases[] = {
        {"timeline\n  : lonely event", 2, 3},
        {"timeline\n  2020 : a : : b", 2, 13},
        // A period ends at its first colon, which must be followed by a space.
        {"timeline\n  09:12 : Alert fires", 2, 5},
        {"timeline\n  2020 :Launch", 2, 8},
        {"timeline sideways\n  2020", 1, 10},
        {"timeline\n  section a: b", 2, 12},
    };
    test::expect_parse_errors(cases);
}

TEST(TimelineLayout, EventsStackUnderTheAxisAndBandsCoverTheirPeriods) {
    auto r = parse(kRoadmap);
    ASSERT_TRUE(r);
    auto l = lay_out(as_timeline(r));
    ASSERT_EQ(l->periods.size(), 4u);
    // Periods run left to right with a strict gap: each box starts beyond the previous box's right
    // edge.
    for (size_t i = 1; i < l->periods.size(); ++i)
        EXPECT_GT(l->periods[i].box.x, l->periods[i - 1].box.x + l->periods[i - 1].box.w);
    const auto& jan = l->periods[1];
    ASSERT_EQ(jan.events.size(), 3u);
    // Period boxes sit above the axis and events below it, stacked top to bottom without overlap
    // and ending above line_bottom, which stays within the picture height.
    EXPECT_GT(jan.events[0].y, l->axis_y);
    EXPECT_GT(l->axis_y, jan.box.y + jan.box.h);
    for (size_t i = 1; i < jan.events.size(); ++i)
        EXPECT_GE(jan.events[i].y, jan.events[i - 1].y + jan.events[i - 1].h);
    EXPECT_LE(jan.events.back().y + jan.events.back().h, l->line_bottom);
    EXPECT_LE(l->line_bottom, l->height());
    // Q1 spans January and February, Q2 April; the period before them has no band.
    ASSERT_EQ(l->sections.size(), 2u);
    // A band's edges equal the outer edges of its first and last period boxes exactly.
    EXPECT_EQ(l->sections[0].x, l->periods[1].box.x);
    EXPECT_EQ(l->sections[0].x + l->sections[0].w, l->periods[2].box.x + l->periods[2].box.w);
    EXPECT_EQ(l->sections[1].x, l->periods[3].box.x);
    // Periods of a section share its colour.
    EXPECT_EQ(l->periods[1].box.color, l->periods[2].box.color);
    EXPECT_NE(l->periods[2].box.color, l->periods[3].box.color);
}

TEST(TimelineSvg, EscapesEveryText) {
    // Title, section, period and events each hold a character that needs an entity; the '>' and
    // '<' around each expected string show that the escaped text is a whole element's content.
    auto r = parse("timeline\n title <t>\n section a&b\n  x<y> : \"q\" : it's");
    ASSERT_TRUE(r) << describe(r.error);
    std::string svg = lay_out(as_timeline(r))->svg(Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s :
         {">&lt;t&gt;<", ">a&amp;b<", ">x&lt;y&gt;<", ">&quot;q&quot;<", ">it&apos;s<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}
