// The SVG text: its opening tag, escaping, and styles that cannot inject markup.
#include "checks.h"
#include "common/text.h"
#include "mermaid/mermaid.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace mermaid;

namespace {

// Checks the flowchart SVG renderer and the text measurer behind it: escaping of every label,
// which style values reach attributes, that click lines add no links, theme colours and font,
// glyph widths, markdown emphasis and emoji pictures. draw runs parse, layout and render_svg with
// the given theme, and throws with the described parse error so that bad source fails with a
// message instead of dereferencing an empty result. Most tests first require test::check_svg to
// return an empty string. They then search the output for exact attribute or text fragments, so
// they depend on the attribute order and number formatting render_svg writes.
std::string draw(const std::string& source, const Theme& theme = Theme::modern()) {
    auto parsed = parse(source);
    if (!parsed) throw std::runtime_error(describe(parsed.error));
    auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
    return render_svg(*laid, theme);
}

} // namespace

TEST(FlowchartSvg, OpeningTagCarriesTheSize) {
    // Calls parse, layout and render_svg directly rather than through draw, so the layout object
    // stays at hand for its width and height.
    auto parsed = parse("flowchart LR\nA --> B");
    auto laid = layout(*parsed.diagram, LayoutConfig{}, Theme::modern());
    std::string svg = render_svg(*laid, Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    // Formats the sizes with svg::num, so the expected text matches the renderer's number
    // formatting character for character.
    std::string w = svg::num(laid->width()), h = svg::num(laid->height());
    // Searches only up to the first '>', which is inside the opening svg tag; the viewBox must
    // start at 0 0 and repeat the same width and height.
    EXPECT_NE(
        svg.substr(0, svg.find('>'))
            .find(" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\""),
        std::string::npos);
    // The layout width must already be a whole number before rendering.
    EXPECT_EQ(laid->width(), std::ceil(laid->width()));
}

TEST(FlowchartSvg, SourceTextIsEscaped) {
    // Labels hold raw markup, an edge label, a subgraph title that would close the svg element,
    // #lt;/#gt;/#quot; codes and a literal &lt;b&gt;; all of them must come out as entity text.
    std::string svg = draw(R"src(flowchart TD
    A["<script>alert('x')</script> & #quot;q#quot;"] -->|"<b>not</b> a tag & <g>"| B
    subgraph S ["</svg><svg onload=x>"]
      B
    end
    C[#lt;tag#gt; &lt;b&gt;])src");
    EXPECT_EQ(test::check_svg(svg), "");
    // Apostrophes become &apos; and the ampersand &amp;, so escaping covers more than angle
    // brackets.
    EXPECT_NE(svg.find("&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt; &amp;"),
              std::string::npos);
    EXPECT_NE(svg.find("&quot;q&quot;"), std::string::npos);
    // In the edge label the <b>…</b> pair does not appear as text around "not", while <g> is
    // escaped literally.
    EXPECT_NE(svg.find("not a tag &amp; &lt;g&gt;"), std::string::npos);
    EXPECT_NE(svg.find("&lt;/svg&gt;&lt;svg onload=x&gt;"), std::string::npos);
    EXPECT_NE(svg.find("&lt;tag&gt; &lt;b&gt;"), std::string::npos);
}

TEST(FlowchartSvg, StylesAreTakenOnlyAsCheckedValues) {
    // Each style line mixes accepted properties with values that try to leave the attribute: a
    // stray quote with an event handler, url(), expression(), a bad hex digit, a huge font-size
    // and a closing tag.
    std::string svg = draw(R"src(flowchart TD
    A --> B --> C --> D
    style A fill:red" onload="alert(1),stroke:url(#x),stroke-width:4px
    classDef evil fill:expression(alert(1)),color:#12345g,stroke:#0f0,font-size:99999px
    class B evil
    style C fill:rgba(255,0,0,0.5),stroke:hsl(120,100%,25%),stroke-dasharray:4 2
    style D fill:#ABCD,color:papayawhip"/><script>
    linkStyle 0 stroke:#00ff00",stroke-width:2px)src");
    EXPECT_EQ(test::check_svg(svg), "");
    // No part of the rejected values may reach the output, either as an attribute or as text.
    EXPECT_EQ(svg.find("alert"), std::string::npos);
    EXPECT_EQ(svg.find("url("), std::string::npos);
    // Colours are written as upper-case six-digit hex, so #0f0 expands to #00FF00.
    EXPECT_NE(svg.find("stroke=\"#00FF00\""), std::string::npos); // B's class stroke
    // rgba is split into an opaque hex fill plus a separate fill-opacity: (255,0,0,0.5) gives
    // #FF0000 and 0.5.
    EXPECT_NE(svg.find("fill=\"#FF0000\" fill-opacity=\"0.5\""), std::string::npos);
    // hsl(120,100%,25%) converts to rgb(0,128,0), which is #008000.
    EXPECT_NE(svg.find("stroke=\"#008000\""), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray=\"4 2\""), std::string::npos);
    // Four-digit hex carries alpha: each digit doubles to #AABBCC, and DD = 221/255 ≈ 0.867 rounds
    // to 0.87.
    EXPECT_NE(svg.find("fill=\"#AABBCC\" fill-opacity=\"0.87\""), std::string::npos);
}

TEST(FlowchartSvg, ClickLinesNeverBecomeLinks) {
    // The click lines give a URL with a tooltip, a callback and an href with a target; draw must
    // parse them all, yet no URL may appear in the picture.
    std::string svg = draw(R"src(flowchart TD
    A --> B
    click A "https://example.com" "tip"
    click B call doSomething()
    click A href "javascript:alert(1)" _blank)src");
    EXPECT_EQ(test::check_svg(svg), "");
    EXPECT_EQ(svg.find("example.com"), std::string::npos);
    EXPECT_EQ(svg.find("javascript"), std::string::npos);
}

TEST(FlowchartSvg, ThemeColoursAndFontAreUsed) {
    // Changing three fields of the modern theme shows that rendering reads the theme it is passed.
    Theme t = Theme::modern();
    t.node_fill = "#123456";
    t.line = "#654321";
    t.font_family = "DejaVu Sans";
    std::string svg = draw("flowchart TD\nA --> B", t);
    EXPECT_NE(svg.find("fill=\"#123456\""), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#654321\""), std::string::npos);
    EXPECT_NE(svg.find("font-family=\"DejaVu Sans\""), std::string::npos);
}

TEST(Theme, ModernHasTheDocumentedColours) {
    Theme t = Theme::modern();
    std::map<std::string, int> counts;
    int fields = 0;
    // for_each_color visits every colour field by reference; counting the visits pins the number
    // of colour fields at 23, so adding a field means updating this test.
    t.for_each_color([&](std::string& c) {
        ++counts[c];
        ++fields;
    });
    EXPECT_EQ(fields, 23);
    // The map compares the multiset of colour values, not which field holds which, so swapping two
    // fields' colours would not fail here.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"#FFFFFF", 3},
                                                  {"#334155", 1},
                                                  {"#F8FAFC", 2},
                                                  {"#E2E8F0", 2},
                                                  {"#FFF7ED", 1},
                                                  {"#0F172A", 5},
                                                  {"#94A3B8", 3},
                                                  {"#CBD5E1", 2},
                                                  {"#FDBA74", 1},
                                                  {"#64748B", 2},
                                                  {"#F1F5F9", 1}}));
    EXPECT_EQ(t.font_family, "Inter");
    EXPECT_FALSE(t.chart_colors.empty());
}

TEST(TextMeasure, WidthsComeFromTheFontTable) {
    // Inter's advances: "M" is wider than "i"; width scales with the size.
    EXPECT_GT(text::width("M", 14), 2 * text::width("i", 14));
    // Width is linear in the font size: 28 gives exactly twice the width at 14, hence DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(text::width("Hello", 28), 2 * text::width("Hello", 14));
    // The third argument selects bold advances, which are wider.
    EXPECT_GT(text::width("Hello", 14, true), text::width("Hello", 14));
    EXPECT_GT(text::width("\xE6\xBC\xA2", 14), 10); // CJK falls back to about an em
    // An empty line between two newlines is kept rather than collapsed.
    EXPECT_EQ(text::wrap("a\n\nb", 14, 200), (std::vector<std::string>{"a", "", "b"}));
    // With the limit exactly the width of "one two", that pair still fits, so a line equal to the
    // limit is allowed.
    EXPECT_EQ(text::wrap("one two three", 14, text::width("one two", 14)),
              (std::vector<std::string>{"one two", "three"}));
}

TEST(TextMeasure, EmojiTakeTheColourFontsWidthOnceEach) {
    // One emoji measures about 1.245 em, about 17.43 at size 14; every case below must match this
    // single-glyph width.
    const double em = 14, one = text::width("\xF0\x9F\x9A\x80", em); // rocket
    EXPECT_NEAR(one, 1.245 * em, 0.01);
    struct Case {
        const char* text;
        const char* what;
    } cases[] = {
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "family"},
        {"\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7", "flag"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "thumbs up with a skin tone"},
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "heart with a variation selector"},
    };
    // Joined sequences, flag pairs, skin-tone modifiers and variation selectors each count as one
    // glyph, not one per code point.
    for (const Case& c : cases)
        EXPECT_NEAR(text::width(c.text, em), one, 0.01) << c.what;
    // Two flags are two glyphs.
    EXPECT_NEAR(text::width("\xF0\x9F\x87\xB9\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", em),
                2 * one, 0.01);
}

TEST(MarkdownStrings, EmphasisIsDrawnInEveryFamilyThatTakesThem) {
    struct Case {
        const char* source;
    } cases[] = {
        {"flowchart LR\nA[\"`**Bold** and _italic_`\"] --> B"},
        {"flowchart LR\nA --> |\"`**Bold** and _italic_`\"| B"},
        {"flowchart LR\nsubgraph S[\"`**Bold** and _italic_`\"]\nA\nend"},
        {"mindmap\n  root[\"`**Bold** and _italic_`\"]"},
    };
    // Each source puts the same backtick markdown string into a node, an edge label, a subgraph
    // title and a mindmap node, so every family must emit the same bold and italic tspans.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = parse(c.source);
        ASSERT_TRUE(r) << describe(r.error);
        auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
        ASSERT_TRUE(l);
        std::string svg = render_svg(*l, Theme::modern());
        // The whole SVG is printed on failure to show what was drawn instead.
        EXPECT_NE(svg.find("<tspan font-weight=\"bold\">Bold</tspan>"), std::string::npos) << svg;
        EXPECT_NE(svg.find("<tspan font-style=\"italic\">italic</tspan>"), std::string::npos);
        EXPECT_EQ(svg.find("\xEE\x80"), std::string::npos); // no marker reaches the picture
    }
}

TEST(MarkdownStrings, BoldIsMeasuredBoldAndCarriedOverWrappedLines) {
    // kBold goes on both sides of the text; the measured width must equal the bold width of the
    // bare text, so the markers add no width.
    std::string bold = std::string(text::kBold) + "Wide words" + std::string(text::kBold);
    EXPECT_DOUBLE_EQ(text::width(bold, 14), text::width("Wide words", 14, true));
    // The limit is one unit wider than bold "one two", which forces at least two lines; each line
    // must restart with kBold so the emphasis carries over the break.
    auto lines = text::wrap(std::string(text::kBold) + "one two three four", 14,
                            text::width("one two", 14, true) + 1);
    ASSERT_GE(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.substr(0, text::kBold.size()), text::kBold) << line;
    // snake_case stays text.
    auto r = parse("flowchart LR\nA[\"`my_var_name`\"]");
    ASSERT_TRUE(r);
    auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
    // Underscores inside a word are not read as italic markers, so the name is drawn as one plain
    // run.
    EXPECT_NE(render_svg(*l, Theme::modern()).find(">my_var_name<"), std::string::npos);
}

TEST(EmojiPictures, EmojiAreDrawnAsTheColourFontsPictures) {
    // QtSvg cannot draw colour glyphs: each emoji becomes an embedded PNG beside the text.
    auto r = parse("flowchart LR\nA[\"\xF0\x9F\x9A\x80 Launch\"] --> "
                   "B[\"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                   "Family\"]");
    ASSERT_TRUE(r) << describe(r.error);
    auto l = layout(*r.diagram, LayoutConfig{}, Theme::modern());
    std::string svg = render_svg(*l, Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    size_t images = 0;
    // Counts the <image occurrences by restarting each search one past the last hit.
    for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1))
        ++images;
    // Two images for two emoji runs, even though the second run is several joined code points.
    EXPECT_EQ(images, 2u); // the joined family is one picture
    // Each picture is embedded as a base64 PNG data URI.
    EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    // The text keeps the space that followed the emoji.
    EXPECT_NE(svg.find("> Launch</text>"), std::string::npos);
    // The emoji bytes must not remain in the text.
    EXPECT_EQ(svg.find("\xF0\x9F\x9A\x80"), std::string::npos);
}
