// Text on users' fills stays readable in both themes, in every family that has fills.
#include "common/contrast.h"
#include "fixtures.h"
#include "mermaid/mermaid.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

// The viewer's dark colours: light text on a near-black background.
Theme dark_theme() {
    // The colours are swapped by exact string match, so only colours stored in exactly these
    // uppercase spellings change. "#0F172A" becomes the light text colour "#E6E9EF". "#FFFFFF" and
    // "#334155" both become the near-black "#15171B". Any other colour keeps its modern value.
    Theme t = Theme::modern();
    t.for_each_color([](std::string& c) {
        if (c == "#0F172A")
            c = "#E6E9EF";
        else if (c == "#FFFFFF" || c == "#334155")
            c = "#15171B";
    });
    return t;
}

// The fill colour of the <text> element that writes `label`.
std::string text_colour(const std::string& svg, const std::string& label) {
    // Only the first place where the label is followed directly by "</text>" is used. A label that
    // the SVG writes twice is judged by its first copy.
    size_t at = svg.find(">" + label + "</text>");
    // The word "missing" (like "none" below) is not seven characters long, so the callers' size
    // check fails and prints it.
    if (at == std::string::npos) return "missing";
    // Searching backwards from the label finds the opening tag of the element that holds it.
    size_t open = svg.rfind("<text", at);
    size_t fill = svg.find(" fill=\"", open);
    // A fill found past the label belongs to a later element. For example, in `<text
    // x="1">A</text><rect fill="#123456">` the search lands on the rect's fill, so this text has
    // none.
    if (fill == std::string::npos || fill > at) return "none";
    // Adding 7 skips the seven characters of ` fill="`, and the next seven are read as a "#RRGGBB"
    // colour.
    return svg.substr(fill + 7, 7);
}

// Both strings must be colours that parse_color accepts, because its results are dereferenced
// without a check.
double contrast_of(const std::string& a, const std::string& b) {
    return contrast(*parse_color(a), *parse_color(b));
}

// In the dark theme, a light fill gets the theme's background as its text colour and a dark fill
// keeps node_text. In the light theme it is the other way round.
TEST(TextContrast, TheSharedRulePicksWhatReadsBestOnTheFill) {
    Theme dark = dark_theme();
    EXPECT_EQ(text_on_fill(dark, "#ffeeaa", dark.node_text), dark.background);
    EXPECT_EQ(text_on_fill(dark, "#202840", dark.node_text), dark.node_text);
    // A faint fill shows mostly the background: the usual text still reads.
    EXPECT_EQ(text_on_fill(dark, *parse_color("rgba(255,255,255,0.1)"), dark.node_text),
              dark.node_text);
    Theme light = Theme::modern();
    EXPECT_EQ(text_on_fill(light, "#1a1a40", light.node_text), light.background);
    EXPECT_EQ(text_on_fill(light, "#ffeeaa", light.node_text), light.node_text);
    // A colour the user gave the text wins.
    Style st = parse_style("fill:#ffeeaa,color:#ff0000");
    // The text colour the user gave comes back as uppercase hex, even though the style wrote it in
    // lowercase.
    EXPECT_EQ(text_on_style(dark, st, dark.node_text), "#FF0000");
}

TEST(TextContrast, LightFillsKeepTextReadableInTheDarkTheme) {
    struct Case {
        const char* source;
        const char* label;
    } cases[] = {
        {"classDiagram\nclass Light\nstyle Light fill:#ffeeaa", "Light"},
        {"classDiagram\nclass Light:::warm\nclassDef warm fill:#fff0c0", "Light"},
        {"classDiagram\nclass Light\ncssClass \"Light\" warm\nclassDef warm fill:#fff0c0", "Light"},
        {"stateDiagram-v2\nclassDef warm fill:#ffe0a0\nLight --> B\nclass Light warm", "Light"},
        {"stateDiagram-v2\nLight --> B\nstyle Light fill:#ffe0a0", "Light"},
        {"stateDiagram-v2\nclassDef warm fill:#ffe0a0\nstate Outer {\n A --> B\n}\nclass Outer "
         "warm",
         "Outer"},
        {"erDiagram\nLight ||--o{ B : has\nstyle Light fill:#fff3c4", "Light"},
        {"erDiagram\nLight ||--o{ B : has\nclassDef warm fill:#fff3c4\nclass Light warm", "Light"},
        {"sequenceDiagram\nbox rgb(255,240,200) Team\nparticipant A\nend\nA->>B: hi", "Team"},
        {"sequenceDiagram\nrect rgb(250,250,220)\nA->>B: inside\nend", "inside"},
        {"flowchart LR\nLight --> B\nstyle Light fill:#ffeeaa", "Light"},
    };
    // The diagram is laid out once with the light theme. That one layout is then rendered in both
    // themes, so only the colours can differ.
    const Theme light = Theme::modern(), dark = dark_theme();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_TRUE(r) << describe(r.error);
        auto l = layout(*r.diagram, LayoutConfig{}, light);
        ASSERT_TRUE(l);
        for (const Theme* t : {&light, &dark}) {
            std::string svg = render_svg(*l, *t);
            std::string colour = text_colour(svg, c.label);
            // This size check rejects "missing" and "none" before contrast_of would try to parse
            // them.
            ASSERT_EQ(colour.size(), 7u) << colour;
            // Any of these fills is light: the text must be dark enough to read on it.
            EXPECT_GE(contrast_of(colour, "#fff0c0"), 4.5) << colour;
        }
    }
}

TEST(ThemeVariables, ConfiguredColoursApplyToBothThemesAndTextStaysReadable) {
    const char* sources[] = {
        "---\nconfig:\n  themeVariables:\n    primaryColor: '#ffcccc'\n    lineColor: '#ff0000'\n"
        "---\nflowchart LR\nNode --> Other",
        "%%{init: {'themeVariables': {'primaryColor': '#ffcccc', 'lineColor': '#ff0000'}}}%%\n"
        "flowchart LR\nNode --> Other",
    };
    for (const char* src : sources) {
        SCOPED_TRACE(src);
        auto r = parse(src);
        ASSERT_TRUE(r) << describe(r.error);
        auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
        ASSERT_TRUE(l);
        // Both themes are temporaries in the initializer list; they live until the loop ends.
        for (const Theme& t : {Theme::modern(), dark_theme()}) {
            std::string svg = render_svg(*l, t);
            EXPECT_NE(svg.find("fill=\"#FFCCCC\""), std::string::npos);
            EXPECT_NE(svg.find("stroke=\"#FF0000\""), std::string::npos);
            // The text on the configured fill must stay readable in both themes, even though the
            // fill itself is not adjusted for the dark theme.
            EXPECT_GE(contrast_of(text_colour(svg, "Node"), "#FFCCCC"), 4.5);
        }
    }
    // A text colour that would vanish on the dark background is not taken there.
    auto r = parse("%%{init: {'themeVariables': {'textColor': '#111111'}}}%%\n"
                   "flowchart LR\nA -->|label| B");
    ASSERT_TRUE(r);
    auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
    // The light theme keeps the configured text colour exactly.
    EXPECT_EQ(text_colour(render_svg(*l, Theme::modern()), "label"), "#111111");
    // The dark theme must replace that colour with one readable on its "#15171B" background.
    EXPECT_GE(contrast_of(text_colour(render_svg(*l, dark_theme()), "label"), "#15171B"), 4.5);
}

} // namespace
