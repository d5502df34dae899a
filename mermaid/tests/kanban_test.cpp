// Kanban boards: columns and cards by indentation, card metadata, layout and SVG.
#include "checks.h"
#include "fixtures.h"
#include "kanban/model.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

// Each test parses kanban source through the shared fixtures and then inspects the result. The
// parser tests cast the diagram to kanban::Board and compare its columns and cards. The error
// tests hand their cases to test::expect_parse_errors, and the layout and SVG tests pass the
// parsed result through test::lay_out and render_svg. as_board uses a reference dynamic_cast, so a
// parse that yields another diagram type throws std::bad_cast instead of returning a wrong object.
// The layout test runs the same geometric checks over inline sources and over the sources
// test::add_corpus_sources adds for the "kanban-" prefix.
const kanban::Board& as_board(const ParseResult& r) {
    return dynamic_cast<const kanban::Board&>(*r.diagram);
}

} // namespace

TEST(KanbanParser, ColumnsCardsAndMetadata) {
    auto r = test::must_parse(R"(kanban
  todo[Todo]
    a[Write docs]@{ assigned: 'ana', ticket: 42, priority: 'Very High' }
    b[Fix "it", now]@{ priority: "Low", other: x }
      deeper[Still a card of Todo]
  [In progress]
    c
    d[Review]@{
      assigned: bo
    }
    ::icon(fa fa-book)
  done)");
    const auto& b = as_board(r);
    ASSERT_EQ(b.columns.size(), 3u);
    EXPECT_EQ(b.columns[0].id, "todo");
    EXPECT_EQ(b.columns[0].title, "Todo");
    EXPECT_EQ(b.columns[1].title, "In progress");
    ASSERT_EQ(b.columns[0].cards.size(), 3u);
    const auto& a = b.columns[0].cards[0];
    EXPECT_EQ(a.text, "Write docs");
    EXPECT_EQ(a.assigned, "ana");
    // An unquoted number in metadata is kept as text, so it is compared against the string "42".
    EXPECT_EQ(a.ticket, "42");
    EXPECT_EQ(a.priority, kanban::Priority::very_high);
    // Double quotes and the comma inside the brackets stay part of the card text, and the unknown
    // key in this card's metadata does not cause an error.
    EXPECT_EQ(b.columns[0].cards[1].text, "Fix \"it\", now");
    EXPECT_EQ(b.columns[0].cards[1].priority, kanban::Priority::low);
    EXPECT_EQ(b.columns[0].cards[2].text, "Still a card of Todo");
    ASSERT_EQ(b.columns[1].cards.size(), 2u);
    EXPECT_EQ(b.columns[1].cards[0].text, "c");
    // The metadata of d spans three lines and its closing brace on a line of its own still ends
    // it. The following ::icon line decorates d instead of adding a third card.
    EXPECT_EQ(b.columns[1].cards[1].assigned, "bo");
    EXPECT_EQ(b.columns[1].cards[1].icon, "fa fa-book");
    // A column with nothing indented below it is kept, with an empty card list.
    EXPECT_TRUE(b.columns[2].cards.empty());
}

// Each case gives the source and the expected error line and column, with columns counted from 1.
// In the first case, column 8 is the first character after "kanban ".
TEST(KanbanParser, RefusesBrokenNodesAndMetadata) {
    const test::ErrorCase cases[] = {
        {"kanban extra\n  a", 1, 8},
        {"kanban\n    col\n  outdented", 3, 3},                    // further out than a column
        {"kanban\n  col\n    card[open", 3, 14},                   // bracket never closed
        {"kanban\n  col\n    card@{ priority: 'Urgent' }", 3, 12}, // unknown priority
        {"kanban\n  col\n    card@{ assigned }", 3, 12},           // no colon
        {"kanban\n  col\n    card@{ assigned: 'x }", 3, 12},       // quote never closed
        {"kanban\n  col\n    card@{ assigned: x", 3, 9},           // metadata never closed
        {"kanban\n  col\n    card@{ a: 1 } more", 3, 19},
        {"kanban\n  ::icon(x)", 2, 3},
    };
    test::expect_parse_errors(cases);
}

// For each source, every column must have the first column's height and start strictly right of
// the previous column's right edge. Each card must lie within its column and start strictly below
// the card above it. The "only" source checks a column with no cards.
TEST(KanbanLayout, ColumnsShareAHeightAndCardsStack) {
    std::vector<std::string> sources = {
        "kanban\n  a[A]\n    x[One card with a rather long text that wraps over lines]@{ "
        "ticket: 7, assigned: 'someone with a long name' }\n    y[Two]\n  b[B]\n  c[C]\n    z",
        "kanban\n  only"};
    test::add_corpus_sources(sources, "kanban-");
    for (const std::string& s : sources) {
        SCOPED_TRACE(s);
        auto r = test::must_parse(s);
        auto laid = test::lay_out(r);
        const auto& l = dynamic_cast<const kanban::BoardLayout&>(*laid);
        for (size_t i = 0; i < l.columns.size(); ++i) {
            const auto& c = l.columns[i];
            EXPECT_DOUBLE_EQ(c.h, l.columns[0].h);
            if (i > 0) {
                EXPECT_GT(c.x, l.columns[i - 1].x + l.columns[i - 1].w);
            }
            EXPECT_LE(c.x + c.w, l.w);
            EXPECT_LE(c.y + c.h, l.h);
            for (size_t k = 0; k < c.cards.size(); ++k) {
                const auto& card = c.cards[k];
                EXPECT_GE(card.x, c.x);
                EXPECT_LE(card.x + card.w, c.x + c.w);
                EXPECT_LE(card.y + card.h, c.y + c.h);
                if (k > 0) {
                    EXPECT_GT(card.y, c.cards[k - 1].y + c.cards[k - 1].h);
                }
            }
        }
        // An empty string from check_svg is the pass condition.
        EXPECT_EQ(test::check_svg(render_svg(*laid, Theme::modern())), "");
    }
}

// The searched fragments include the neighbouring > and <, so they match element text rather than
// attribute values. The ticket is expected to be shown with a # prefix.
TEST(KanbanSvg, ShowsMetadataAndEscapes) {
    auto r = test::must_parse("kanban\n  c[<Col>]\n    k[a & b]@{ ticket: 9, assigned: '<me>', "
                              "priority: 'High' }");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;Col&gt;<", ">a &amp; b<", ">#9<", ">&lt;me&gt;<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    // The priority bar is drawn in the theme's red-orange, not the card's border colour.
    EXPECT_NE(svg.find(Theme::modern().chart_colors[7]), std::string::npos);
}
