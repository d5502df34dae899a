// Layout invariants on the corpus and on graphs that exercise each feature.
#include "checks.h"
#include "common/text.h"
#include "mermaid/mermaid.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mermaid;
using namespace mermaid::flowchart;

namespace {

// Checks flowchart layouts for soundness. lay_out parses a source and runs mermaid::layout with
// the default LayoutConfig and the modern theme, throwing on either failure. expect_sound then
// runs test::check_layout on the chart and its layout, and test::check_svg on the rendered SVG.
// Laid keeps the ParseResult next to the layout, and its accessors use reference dynamic_cast, so
// other diagram families throw std::bad_cast. The tests feed this path the corpus files, a graph
// using every shape and link end in all four directions, nested subgraphs, long labels, a
// front-matter title and each configured curve style.
struct Laid {
    ParseResult parsed;
    std::unique_ptr<Layout> layout;
    const Flowchart& chart() const { return dynamic_cast<const Flowchart&>(*parsed.diagram); }
    const FlowLayout& flow() const { return dynamic_cast<const FlowLayout&>(*layout); }
};

// GoogleTest reports an exception thrown inside a test body as a failure of that test, so a source
// that cannot be parsed or laid out fails only the test using it.
Laid lay_out(const std::string& source) {
    Laid l;
    l.parsed = parse(source);
    if (!l.parsed) throw std::runtime_error(describe(l.parsed.error));
    l.layout = mermaid::layout(*l.parsed.diagram, LayoutConfig{}, Theme::modern());
    if (!l.layout) throw std::runtime_error("layout failed");
    return l;
}

void expect_sound(const std::string& source) {
    // The trace adds the source text to every failure reported below it, including failures raised
    // inside the check helpers.
    SCOPED_TRACE(source);
    Laid l = lay_out(source);
    EXPECT_EQ(test::check_layout(l.chart(), l.flow()), "");
    EXPECT_EQ(test::check_svg(render_svg(*l.layout, Theme::modern())), "");
}

} // namespace

// Files whose names start with "flowchart" must parse as flowcharts. Every file that parses as a
// flowchart, whatever its name, is checked for soundness, and files of other families are skipped.
TEST(FlowchartLayout, EveryCorpusFlowchartIsSound) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SORBAK_CORPUS_DIR) / "mermaid";
    // A missing corpus directory skips the test instead of failing it.
    if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".mmd") continue;
        std::ifstream in(entry.path());
        std::stringstream buf;
        buf << in.rdbuf();
        std::string source = buf.str();
        auto parsed = parse(source);
        // Because of the && short-circuit, diagram is only dereferenced after a successful parse.
        bool flowchart = parsed && parsed.diagram->family() == "flowchart";
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        if (entry.path().filename().string().rfind("flowchart", 0) == 0) {
            EXPECT_TRUE(flowchart) << entry.path() << ": " << describe(parsed.error);
        }
        if (!flowchart) continue;
        ++seen;
        expect_sound(source);
    }
    // At least four flowcharts must be found, so an empty or misplaced corpus does not pass
    // unnoticed.
    EXPECT_GE(seen, 4);
}

TEST(FlowchartLayout, EveryDirectionShapeAndLinkEnd) {
    const std::string body = R"(
    A[rect] --> B(rounded) --> C([stadium]) --> D[[sub]]
    D --> E[(cyl)] --o F((circle)) --x G(((double)))
    G <--> H>odd] -.-> I{rhombus} ==> J{{hexagon}}
    J --- K[/lean/] -->|label| L[\lean\] -- text --> M[/trap\]
    M --> N[\inv/] --> O@{ shape: docs, label: "Docs" } --> P@{ shape: procs, label: "P" }
    P --> Q@{ shape: manual-input, label: "Q" } --> R@{ shape: doc, label: "R" }
    R --> S@{ shape: sm-circ } --> T@{ shape: f-circ } --> U@{ shape: tri, label: "T" }
    U --> V@{ shape: notch-rect, label: "card" } --> W@{ shape: lin-rect, label: "lined" }
    W --> X@{ shape: fork } --> Y@{ shape: hourglass } --> Z@{ shape: brace, label: "note" }
    Z --> AA@{ shape: bolt } --> AB@{ shape: delay, label: "wait" } --> AC@{ shape: h-cyl, label: "das" }
    AC --> AD@{ shape: lin-cyl, label: "disk" } --> AE@{ shape: curv-trap, label: "display" }
    AE --> AF@{ shape: div-rect, label: "div" } --> AG@{ shape: flip-tri, label: "file" }
    AG --> AH@{ shape: win-pane, label: "pane" } --> AI@{ shape: cross-circ } --> AJ@{ shape: notch-pent, label: "loop" }
    AJ --> AK@{ shape: bow-rect, label: "stored" } --> AL@{ shape: tag-doc, label: "tag doc" }
    AL --> AM@{ shape: tag-rect, label: "tag" } --> AN@{ shape: flag, label: "tape" } --> AO@{ shape: lin-doc, label: "lined doc" }
    AO --> AP@{ shape: datastore, label: "store" } --> AQ@{ shape: cloud, label: "cloud" } --> AR@{ shape: bang, label: "bang" }
    AR --> AS@{ shape: braces, label: "both" } --> AT@{ shape: brace-r, label: "right" } --> A
    I --> I
    J -->|self| J)";
    // The body begins with a newline, so it continues the header line right after the direction
    // word.
    for (const char* dir : {"TB", "BT", "LR", "RL"})
        expect_sound(std::string("flowchart ") + dir + body);
}

// Links target subgraphs as well as nodes, including an empty subgraph and a link out of a nested
// one. Each subgraph also sets its own direction, under both outer directions.
TEST(FlowchartLayout, SubgraphsWithLinksToThemAndOwnDirections) {
    for (const char* dir : {"TD", "LR"})
        expect_sound(std::string("flowchart ") + dir + R"(
    subgraph outer [Outer title that is fairly long]
      direction LR
      a1 --> a2
      subgraph inner [Inner]
        direction TB
        b1 -->|x| b2
      end
    end
    subgraph other
      c1
    end
    subgraph empty [Nothing here]
    end
    start --> outer
    outer --> other
    inner -->|into| c1
    c1 --> empty
    a2 -- across --> b1)");
}

// Every wrapped line must fit within wrap_width, with 0.01 of slack for floating-point rounding.
// The second label is a single word, so it must be broken inside the word to reach more than one
// line.
TEST(FlowchartLayout, LongLabelsWrapLikeMermaid) {
    Laid l = lay_out(
        "flowchart TD\nA[This is a rather long label that certainly needs more than one line] --> "
        "B[Supercalifragilisticexpialidociousandthensomemoreletters]");
    const FlowLayout& f = l.flow();
    for (const PlacedNode& n : f.nodes) {
        EXPECT_GT(n.label.lines.size(), 1u) << n.id;
        for (const std::string& line : n.label.lines)
            EXPECT_LE(text::width(line, n.label.font_size), LayoutConfig{}.wrap_width + 0.01)
                << line;
    }
    EXPECT_EQ(test::check_layout(l.chart(), f), "");
}

// The picture must be at least as wide as the title. The node's top edge, its centre y minus half
// its height, must lie below the title's centre.
TEST(FlowchartLayout, FrontMatterTitleFitsInThePicture) {
    Laid l = lay_out(
        "---\ntitle: A title much wider than the single node below it\n---\nflowchart TD\nA");
    const FlowLayout& f = l.flow();
    EXPECT_GE(f.width(), f.title.size.width);
    EXPECT_GT(f.nodes[0].centre.y - f.nodes[0].size.height / 2, f.title_centre.y);
    EXPECT_EQ(test::check_layout(l.chart(), f), "");
}

// Each case puts front matter, an init directive or nothing before the same diamond graph. curves
// says whether at least one path should contain a cubic C command: the default and basis expect
// one, while linear and stepBefore expect none.
TEST(FlowchartSvg, TheConfiguredCurveShapesTheLinks) {
    const std::string body = "flowchart TD\nA --> B\nA --> C\nB --> D\nC --> D";
    struct Case {
        const char* config;
        bool curves;
    } cases[] = {
        {"", true},
        {"---\nconfig:\n  flowchart:\n    curve: linear\n---\n", false},
        {"%%{init: {\"flowchart\": {\"curve\": \"stepBefore\"}}}%%\n", false},
        {"---\nconfig:\n  flowchart:\n    curve: basis\n---\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Laid l = lay_out(c.config + body);
        std::string svg = render_svg(*l.layout, Theme::modern());
        bool any_curve = false;
        // Each path runs from "<path d=\"" to the closing quote of d. Offset 9 is the length of
        // that opening text, so the quote search starts inside the value. The prefix contains no
        // C, so it cannot cause a false match.
        for (size_t d = svg.find("<path d=\""); d != std::string::npos;
             d = svg.find("<path d=\"", d + 1)) {
            std::string path = svg.substr(d, svg.find('"', d + 9) - d);
            if (path.find('C') != std::string::npos) any_curve = true;
        }
        EXPECT_EQ(any_curve, c.curves);
    }
}
