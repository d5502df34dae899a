// Packet diagrams: the field grammar, rows of 32 bits and the SVG.
#include "checks.h"
#include "fixtures.h"
#include "packet/model.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

// Packet tests parse field lists and compare start and end bits, refuse malformed input through
// test::expect_parse_errors, and check the laid-out boxes and the SVG. as_packet and as_layout use
// reference dynamic_cast, so a result of another type throws std::bad_cast. In the layout, boxes
// run in rows of 32 bits, and a field that crosses a row end becomes one box per row.
const packet::Packet& as_packet(const ParseResult& r) {
    return dynamic_cast<const packet::Packet&>(*r.diagram);
}

const packet::PacketLayout& as_layout(const Layout& l) {
    return dynamic_cast<const packet::PacketLayout&>(l);
}

} // namespace

// A field is written as start-end, a single bit, or +count, where a count starts right after the
// previous field's end. For example, +8 then +1 gives 0-7 and 8-8, and after 9-15 a +16 gives
// 16-31. With both a front-matter title and accTitle present, the expected title stays "Front". A
// header with no fields gives an empty list.
TEST(PacketParser, ReadsRangesSingleBitsAndCounts) {
    struct Case {
        const char* source;
        std::vector<std::pair<long, long>> fields;
        const char* title;
    } cases[] = {
        {"packet-beta\n0-15: \"A\"\n16: \"B\"\n17-31: 'C'", {{0, 15}, {16, 16}, {17, 31}}, ""},
        {"packet\n+8: \"A\"\n+1: \"B\"\n9-15: \"C\"\n+16: \"D\"",
         {{0, 7}, {8, 8}, {9, 15}, {16, 31}},
         ""},
        {"packet\n  title UDP\n  0 - 7 : \"spaced\"", {{0, 7}}, "UDP"},
        {"---\ntitle: Front\n---\npacket\naccTitle: t\n+4: \"x\"", {{0, 3}}, "Front"},
        {"packet\n", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_TRUE(r) << describe(r.error);
        const auto& p = as_packet(r);
        EXPECT_EQ(p.title, c.title);
        ASSERT_EQ(p.fields.size(), c.fields.size());
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(p.fields[i].start, c.fields[i].first);
            EXPECT_EQ(p.fields[i].end, c.fields[i].second);
        }
    }
    // Parentheses, a comma and a colon inside the quotes all stay part of the label.
    EXPECT_EQ(as_packet(parse("packet\n0-3: \"Data (x, y): z\"")).fields[0].label,
              "Data (x, y): z");
}

// Fields must start at bit 0, and each must begin right after the previous one ends. A gap or an
// overlap is therefore reported at the start of the later field, and a +count of 10001 is refused.
TEST(PacketParser, RefusesGapsOverlapsAndMalformedFields) {
    const test::ErrorCase cases[] = {
        {"packet extra\n0: \"a\"", 1, 8},          // text after the keyword
        {"packet\n0-7: \"a\"\n9-15: \"b\"", 3, 1}, // a gap
        {"packet\n0-7: \"a\"\n4-15: \"b\"", 3, 1}, // an overlap
        {"packet\n1-7: \"a\"", 2, 1},              // not starting at 0
        {"packet\n7-3: \"a\"", 2, 3},              // ends before it starts
        {"packet\n+0: \"a\"", 2, 2},               // no bits
        {"packet\n+x: \"a\"", 2, 2},
        {"packet\n0-: \"a\"", 2, 3},
        {"packet\n0-7 \"a\"", 2, 5}, // no colon
        {"packet\n0-7: a", 2, 6},    // unquoted name
        {"packet\n0-7: \"a", 2, 8},  // unclosed quote
        {"packet\n0-7: \"a\" b", 2, 10},
        {"packet\nfield: \"a\"", 2, 1},
        {"packet\n+10001: \"too big\"", 2, 1},
    };
    test::expect_parse_errors(cases);
}

// The counts 24, 16, 1 and 23 give fields 0-23, 24-39, 40-40 and 41-63. Bits 24-39 are split into
// boxes 24-31 and 32-39, so four fields make five boxes.
TEST(PacketLayout, FieldsCrossingRowEndsAreSplitAndNarrowNamesShrink) {
    auto r = test::must_parse(
        "packet\n+24: \"Head\"\n+16: \"Crosses\"\n+1: \"Flag bit name\"\n+23: \"Tail\"");
    auto laid = test::lay_out(r);
    const auto& l = as_layout(*laid);
    ASSERT_EQ(l.boxes.size(), 5u); // "Crosses" is cut at bit 31
    EXPECT_EQ(l.boxes[1].first_bit, 24);
    EXPECT_EQ(l.boxes[1].last_bit, 31);
    EXPECT_EQ(l.boxes[2].first_bit, 32);
    EXPECT_EQ(l.boxes[2].last_bit, 39);
    EXPECT_GT(l.boxes[2].y, l.boxes[1].y + l.boxes[1].h);
    EXPECT_DOUBLE_EQ(l.boxes[0].y, l.boxes[1].y);
    // Boxes of one row do not overlap and everything is inside the picture.
    for (size_t i = 0; i < l.boxes.size(); ++i) {
        const auto& b = l.boxes[i];
        EXPECT_GE(b.x, 0);
        EXPECT_LE(b.x + b.w, l.w);
        EXPECT_LE(b.y + b.h, l.h);
        if (i > 0 && l.boxes[i - 1].y == b.y) {
            // Neighbouring boxes in a row must leave a gap, hence the strict less-than.
            EXPECT_LT(l.boxes[i - 1].x + l.boxes[i - 1].w, b.x);
        }
    }
    // The one-bit field's long name gets smaller type, and its row grows to hold it.
    const auto& flag = l.boxes[3];
    EXPECT_LT(flag.font_size, Theme::modern().font_size);
    // The check allows at least 8 units of height per wrapped line. Box 4 shares the second row
    // with the flag, so matching heights show that the whole row grew.
    EXPECT_GE(flag.h, flag.lines.size() * 8.0);
    EXPECT_DOUBLE_EQ(flag.h, l.boxes[4].h);
}

// The first source puts angle brackets and an ampersand in the title and name, and a double quote
// inside single quotes. The bit numbers 7 and 8 at the field edges must appear as text.
TEST(PacketSvg, CorpusAndEscapedNames) {
    std::vector<std::string> sources = {"packet\ntitle <T>\n0-7: \"a<b>&c\"\n8: 'q\"'"};
    test::add_corpus_sources(sources, "packet-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        auto l = test::lay_out(r);
        std::string svg = render_svg(*l, Theme::modern());
        EXPECT_EQ(test::check_svg(svg), "");
    }
    // The first inline source is parsed again after the loop so its SVG can be searched for the
    // escaped fragments.
    auto r = test::must_parse(sources[0]);
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    for (const char* s : {">&lt;T&gt;<", ">a&lt;b&gt;&amp;c<", ">q&quot;<", ">7<", ">8<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}
