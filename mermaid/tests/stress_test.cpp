// Random flowcharts with nested subgraphs, labelled links and every direction, laid out
// one after another. Graphviz 2.42/2.43 corrupts memory when clusters meet edge labels;
// run this under AddressSanitizer (-DSORBAK_SANITIZE=ON) to show that our way of
// routing labels through nodes keeps clear of that.
#include "checks.h"
#include "fixtures.h"
#include "mermaid/mermaid.h"

#include <gtest/gtest.h>
#include <random>

using namespace mermaid;

namespace {

// Builds a valid flowchart source: a direction, up to four subgraphs holding some node
// declarations, the remaining nodes at the top level, then links between nodes or subgraphs, a
// third of them labelled.
std::string random_flowchart(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* dirs[] = {"TB", "BT", "LR", "RL"};
    // Each shape's '%' is replaced by the node's label. The last entry uses the @{ shape } form
    // instead of brackets.
    const char* shapes[] = {"[%]",   "(%)",     "([%])", "[[%]]",
                            "[(%)]", "((%))",   "{%}",   "{{%}}",
                            "[/%/]", "[\\%\\]", ">%]",   "@{ shape: docs, label: \"%\" }"};
    const char* links[] = {"-->", "---", "-.->", "==>", "<-->", "--o", "--x", "--->", "~~~"};
    // 4 to 39 nodes and 0 to 4 subgraphs.
    int nodes = 4 + pick(36);
    int subgraphs = pick(5);
    std::string s = std::string("flowchart ") + dirs[pick(4)] + "\n";
    auto label = [&](int i) {
        // The offset picks among five words, among them a long one and a non-ASCII one, and the
        // numeric suffix keeps labels distinct.
        std::string words[] = {"alpha", "beta", "a much longer label text", "x", "Ölçüm"};
        return words[(i + pick(5)) % 5] + " " + std::to_string(i);
    };
    auto declare = [&](int i) {
        std::string shape = shapes[pick(12)];
        shape.replace(shape.find('%'), 1, label(i));
        return "n" + std::to_string(i) + shape + "\n";
    };
    // Nodes spread over nested subgraphs (each opens inside the previous one or not).
    int next = 0;
    // open counts subgraphs not yet closed with "end".
    int open = 0;
    for (int g = 0; g < subgraphs; ++g) {
        // Half the time the current subgraph is closed first, so the next one becomes its sibling
        // instead of its child. At most one level is closed per step.
        if (open > 0 && pick(2)) {
            s += "end\n";
            --open;
        }
        s += "subgraph g" + std::to_string(g) + " [Group " + std::to_string(g) + "]\n";
        ++open;
        if (pick(3) == 0) s += std::string("direction ") + dirs[pick(4)] + "\n";
        int members = pick(5);
        // The next < nodes guard stops subgraphs from declaring more nodes than the chart has.
        for (int m = 0; m < members && next < nodes; ++m)
            s += declare(next++);
        // The inner link runs from the last declared node to any node declared so far, itself
        // included, so self-loops inside subgraphs occur.
        if (next >= 2 && pick(2))
            s += "n" + std::to_string(next - 1) + " -->|inner| n" + std::to_string(pick(next)) +
                 "\n";
    }
    while (open-- > 0)
        s += "end\n";
    // Every node n0 to n(nodes - 1) is declared before any link names it.
    while (next < nodes)
        s += declare(next++);
    // Between nodes and 2 * nodes - 1 links.
    int edges = nodes + pick(nodes);
    for (int e = 0; e < edges; ++e) {
        auto end = [&]() {
            // About one end in eight is a subgraph id, and only when the chart has subgraphs.
            if (subgraphs > 0 && pick(8) == 0) return "g" + std::to_string(pick(subgraphs));
            return "n" + std::to_string(pick(nodes));
        };
        std::string from = end(), to = end();
        std::string link = links[pick(9)];
        // About a third of links get a |label|, but "~~~" links are never labelled.
        if (pick(3) == 0 && link != "~~~")
            s += from + " " + link + "|" + label(e) + "| " + to + "\n";
        else
            s += from + " " + link + " " + to + "\n";
    }
    return s;
}

} // namespace

// Random radar charts, requirement diagrams, Sankey diagrams and treemaps: every one must
// parse, lay out inside its picture and draw as SVG the viewer can show.
namespace {

// Returns a value in [0, n). n must be positive, since n = 0 would divide by zero; the generators
// guard each call that could reach it.
int pick(std::mt19937& rng, int n) {
    return static_cast<int>(rng() % static_cast<unsigned>(n));
}

std::string random_word(std::mt19937& rng, int i) {
    // The words include a non-ASCII one and "<&>", to exercise escaping. The number suffix tells
    // repeats apart.
    const char* words[] = {"alpha", "Beta gamma", "x", "a much longer name here", "Ölçüm", "<&>"};
    return words[pick(rng, 6)] + std::string(" ") + std::to_string(i);
}

std::string random_radar(std::mt19937& rng) {
    // 0 to 11 axes and 0 to 6 curves; no curves are written when there are no axes.
    int axes = pick(rng, 12), curves = pick(rng, 7);
    std::string s = "radar-beta\n";
    if (pick(rng, 2)) s += "title " + random_word(rng, 0) + "\n";
    for (int a = 0; a < axes; ++a)
        s += "axis a" + std::to_string(a) +
             (pick(rng, 2) ? "[\"" + random_word(rng, a) + "\"]" : "") + "\n";
    for (int c = 0; c < curves && axes > 0; ++c) {
        s += "curve c" + std::to_string(c) + "{";
        // Keyed curves name each axis as "aN: value" in reverse axis order, so values must be
        // matched by name, not by position.
        bool keyed = pick(rng, 2);
        for (int a = 0; a < axes; ++a) {
            int axis = keyed ? axes - 1 - a : a;
            // Values run from -50.0 to 149.9. For example, pick 45 gives -5 and digit 3 gives
            // "-5.3", and some values fall outside the optional min -20 and max 120.
            s += (a ? ", " : "") + (keyed ? "a" + std::to_string(axis) + ": " : std::string()) +
                 std::to_string(pick(rng, 200) - 50) + "." + std::to_string(pick(rng, 10));
        }
        s += "}\n";
    }
    // 1 to 10 ticks.
    s += "ticks " + std::to_string(1 + pick(rng, 10)) + "\n";
    if (pick(rng, 2)) s += "graticule polygon\n";
    if (pick(rng, 2)) s += "min -20, max 120\n";
    if (pick(rng, 3) == 0) s += "showLegend false\n";
    return s;
}

std::string random_requirement(std::mt19937& rng) {
    const char* kinds[] = {"requirement",
                           "functionalRequirement",
                           "interfaceRequirement",
                           "performanceRequirement",
                           "physicalRequirement",
                           "designConstraint",
                           "element"};
    const char* relations[] = {"contains", "copies",  "derives", "satisfies",
                               "verifies", "refines", "traces"};
    const char* dirs[] = {"TB", "BT", "LR", "RL"};
    // 1 to 20 nodes.
    int nodes = 1 + pick(rng, 20);
    std::string s = std::string("requirementDiagram\ndirection ") + dirs[pick(rng, 4)] + "\n";
    for (int n = 0; n < nodes; ++n) {
        int kind = pick(rng, 7);
        // The quoted name starts with "nN ", which makes it unique even when the random words
        // repeat.
        s += std::string(kinds[kind]) + " \"n" + std::to_string(n) + " " + random_word(rng, n) +
             "\" {\n";
        // Kind 6 is element, which takes type and docref. All other kinds take the requirement
        // fields.
        if (kind == 6) {
            if (pick(rng, 2)) s += "type: \"" + random_word(rng, n) + "\"\n";
            if (pick(rng, 2)) s += "docref: docs/x\n";
        } else {
            if (pick(rng, 2)) s += "id: " + std::to_string(n) + "\n";
            if (pick(rng, 2))
                s += "text: \"" + random_word(rng, n) + " " + random_word(rng, n + 1) + "\"\n";
            if (pick(rng, 2)) s += "risk: medium\n";
            if (pick(rng, 2)) s += "verifymethod: test\n";
        }
        s += "}\n";
    }
    // Returns node n's quoted name, both quotes included, found by its "\"nN " prefix. The
    // trailing space keeps n1 from matching n12. find returns the first occurrence, which is
    // always the definition.
    auto ref = [&](int n) {
        // The name as defined above: find it again by its prefix in the source.
        size_t at = s.find("\"n" + std::to_string(n) + " ");
        return s.substr(at, s.find('"', at + 1) - at + 1);
    };
    // 0 to 2 * nodes - 1 relations.
    int links = pick(rng, 2 * nodes);
    for (int e = 0; e < links; ++e) {
        std::string a = ref(pick(rng, nodes)), b = ref(pick(rng, nodes));
        const char* kind = relations[pick(rng, 7)];
        // Both spellings give a relation from a to b, written forward or with the arrow reversed.
        s += pick(rng, 2) ? a + " - " + kind + " -> " + b + "\n"
                          : b + " <- " + kind + " - " + a + "\n";
    }
    // ref(0) always exists because there is at least one node.
    if (pick(rng, 2)) s += "classDef hot fill:#7f1d1d,color:#ffffff\nclass " + ref(0) + " hot\n";
    return s;
}

std::string random_sankey(std::mt19937& rng) {
    const char* aligns[] = {"justify", "left", "right", "center"};
    const char* colours[] = {"gradient", "source", "target", "#336699"};
    // The init directive picks the node alignment and link colour for the whole diagram.
    std::string s = std::string("%%{init: {\"sankey\": {\"nodeAlignment\": \"") +
                    aligns[pick(rng, 4)] + "\", \"linkColor\": \"" + colours[pick(rng, 4)] +
                    "\"}}}%%\nsankey-beta\n";
    // Links only run from lower to higher numbers, so the flows never loop.
    int nodes = 2 + pick(rng, 40), links = 1 + pick(rng, 80);
    // 2 to 41 nodes and 1 to 80 links. No link loops because its target's number is always higher
    // than its source's.
    for (int k = 0; k < links; ++k) {
        int a = pick(rng, nodes - 1);
        // The target is 1 to 6 places above the source and never past the last node. With nodes =
        // 2, a = 0 and b = 1.
        int b = a + 1 + pick(rng, std::min(nodes - a - 1, 6));
        s += "\"" + random_word(rng, a) + "\",\"" + random_word(rng, b) + "\"," +
             std::to_string(pick(rng, 1000)) + "." + std::to_string(pick(rng, 100)) + "\n";
    }
    return s;
}

std::string random_treemap(std::mt19937& rng) {
    std::string s = "treemap-beta\n";
    if (pick(rng, 2)) s += "\"Root\"\n";
    // depth is the current nesting level, written as two spaces per level.
    int depth = 1, items = 1 + pick(rng, 60);
    for (int i = 0; i < items; ++i) {
        // One item in three opens a deeper level, but never below level 6. Only leaves carry a
        // value.
        bool leaf = pick(rng, 3) > 0 || depth >= 6;
        s += std::string(depth * 2, ' ') + "\"" + random_word(rng, i) + "\"";
        if (leaf) s += ": " + std::to_string(pick(rng, 500));
        if (pick(rng, 5) == 0) s += ":::hot";
        s += "\n";
        if (!leaf)
            ++depth;
        else if (depth > 1 && pick(rng, 3) == 0)
            depth -= 1 + pick(rng, depth - 1);
    }
    // The classDef is appended last, so the ":::hot" items refer to it.
    return s + "classDef hot fill:#f96,stroke:#333\n";
}

} // namespace

// The 320 diagrams cycle through the four generators, 80 each, from one seeded stream.
TEST(LayoutStress, RandomChartsAndRequirementDiagrams) {
    std::mt19937 rng(20261217);
    const Theme theme = Theme::modern();
    std::string (*generators[])(std::mt19937&) = {random_radar, random_requirement, random_sankey,
                                                  random_treemap};
    for (int i = 0; i < 320; ++i) {
        std::string source = generators[i % 4](rng);
        SCOPED_TRACE(source);
        auto parsed = parse(source);
        ASSERT_TRUE(parsed) << describe(parsed.error);
        auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
        ASSERT_TRUE(laid);
        ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << "diagram " << i;
        // Everything drawn lies inside the picture the SVG announces.
        std::string svg = render_svg(*laid, theme);
        // Scans every " x=\"" and " y=\"" attribute; the leading space excludes names such as rx.
        // at + 4 skips the pattern to the number, and stod reads the number there. x is held to
        // the width and y to the height, each with half a pixel of slack.
        for (const char* attr : {" x=\"", " y=\""}) {
            for (size_t at = svg.find(attr); at != std::string::npos; at = svg.find(attr, at + 1)) {
                double v = std::stod(svg.substr(at + 4));
                double limit = attr[1] == 'x' ? laid->width() : laid->height();
                ASSERT_GE(v, -0.5) << "diagram " << i;
                ASSERT_LE(v, limit + 0.5) << "diagram " << i;
            }
        }
    }
}

// Broken variants of the public examples of these families (characters dropped,
// doubled or replaced by ones the grammars give a meaning): each must either parse and
// draw, or be refused with an error inside the source.
TEST(LayoutStress, MutatedChartsAndRequirementDiagrams) {
    std::vector<std::string> sources;
    for (const char* prefix : {"radar-", "requirement-", "sankey-", "treemap-"})
        test::add_corpus_sources(sources, prefix);
    // Without corpus files for these prefixes there is nothing to mutate.
    if (sources.empty()) GTEST_SKIP() << "the corpus is not there";
    std::mt19937 rng(424242);
    const Theme theme = Theme::modern();
    // Characters with meaning in these grammars, plus newline, tab and space.
    const std::string specials = "\"'{}[]:,;-<>=%\n\t ";
    for (int i = 0; i < 400; ++i) {
        std::string s = sources[i % sources.size()];
        // Each variant gets 1 to 4 edits at random positions: an erase of up to three characters
        // (clamped at the end), an insert of one special character, or a replacement of one. The
        // loop stops early if the text is emptied.
        for (int m = 1 + pick(rng, 4); m > 0 && !s.empty(); --m) {
            size_t at = rng() % s.size();
            switch (pick(rng, 3)) {
            case 0:
                s.erase(at, 1 + pick(rng, 3));
                break;
            case 1:
                s.insert(at, 1, specials[pick(rng, static_cast<int>(specials.size()))]);
                break;
            default:
                s[at] = specials[pick(rng, static_cast<int>(specials.size()))];
                break;
            }
        }
        SCOPED_TRACE(s);
        auto parsed = parse(s);
        if (!parsed) {
            EXPECT_GE(parsed.error.line, 1);
            EXPECT_GE(parsed.error.column, 1);
            continue;
        }
        auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
        ASSERT_TRUE(laid);
        ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << "variant " << i;
    }
}

TEST(LayoutStress, RandomGraphsWithClustersAndLabels) {
    std::mt19937 rng(20240611);
    const Theme theme = Theme::modern();
    for (int i = 0; i < 300; ++i) {
        std::string source = random_flowchart(rng);
        SCOPED_TRACE(source);
        auto parsed = parse(source);
        ASSERT_TRUE(parsed) << describe(parsed.error);
        auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
        ASSERT_TRUE(laid);
        // Uses the shared flowchart checker from the test helpers, which takes the diagram and its
        // layout.
        auto& chart = dynamic_cast<const flowchart::Flowchart&>(*parsed.diagram);
        auto& flow = dynamic_cast<const flowchart::FlowLayout&>(*laid);
        ASSERT_EQ(test::check_layout(chart, flow), "") << "graph " << i;
        ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << "graph " << i;
    }
}

namespace {

// Random sources of the design-document families (packet, kanban, block, C4,
// architecture), each valid by construction.
std::string random_design_diagram(std::mt19937& rng, int family) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto n = [](int i) { return std::to_string(i); };
    const char* words[] = {"alpha", "a much longer label that has to wrap somewhere", "x",
                           "Ölçüm & <b>", "beta gamma"};
    auto word = [&]() { return std::string(words[pick(5)]); };
    std::string s;
    // family 0 to 4 picks packet, kanban, block, C4 or architecture; any other value also gives
    // architecture.
    switch (family) {
    case 0: { // packet
        s = pick(2) ? "packet\n" : "packet-beta\n";
        if (pick(2)) s += "title " + word() + "\n";
        // bit is the next free bit, so fields follow each other with no gaps or overlaps.
        int bit = 0, fields = 1 + pick(40);
        for (int f = 0; f < fields; ++f) {
            // Most fields are 1 to 16 bits, one in three 1 to 70. A field is written as "+N", as a
            // single bit number, or as a range. For example, bit = 8 and bits = 4 give "8-11", and
            // the next field starts at 12.
            int bits = 1 + (pick(3) == 0 ? pick(70) : pick(16));
            s += pick(2) ? "+" + n(bits) : bits == 1 ? n(bit) : n(bit) + "-" + n(bit + bits - 1);
            s += ": \"" + word() + "\"\n";
            bit += bits;
        }
        return s;
    }
    case 1: { // kanban
        s = "kanban\n";
        const char* priorities[] = {"Very High", "High", "Low", "Very Low"};
        for (int c = 0, cols = 1 + pick(6); c < cols; ++c) {
            s += "  c" + n(c) + "[" + word() + "]\n";
            for (int k = 0, cards = pick(6); k < cards; ++k) {
                // Cards are indented 4 or 6 spaces under their column at 2, and half of them carry
                // metadata.
                s += std::string(4 + 2 * pick(2), ' ') + "k" + n(c) + "_" + n(k) + "[" + word() +
                     "]";
                if (pick(2))
                    s += "@{ ticket: " + n(pick(9999)) + ", assigned: '" + word() +
                         "', priority: '" + priorities[pick(4)] + "' }";
                s += "\n";
            }
        }
        return s;
    }
    case 2: { // block
        s = std::string(pick(2) ? "block-beta" : "block") + "\n  columns " +
            (pick(4) ? n(1 + pick(5)) : "auto") + "\n";
        const char* shapes[] = {"[\"%\"]",          "(\"%\")",     "((\"%\"))", "[(\"%\")]",
                                "{\"%\"}",          "{{\"%\"}}",   "[/\"%\"/]", ">\"%\"]",
                                "<[\"%\"]>(right)", "<[\"%\"]>(y)"};
        int blocks = 0, open = 0;
        for (int i = 0, items = 1 + pick(30); i < items; ++i) {
            int r = pick(10);
            // Groups nest at most four deep. "end" is written only while a group is open, and
            // groups may set a span and their own columns.
            if (r == 0 && open < 4) {
                s += "block:g" + n(i) + (pick(2) ? ":" + n(1 + pick(3)) : "") + "\n";
                if (pick(2)) s += "columns " + n(1 + pick(4)) + "\n";
                ++open;
            } else if (r == 1 && open > 0) {
                s += "end\n";
                --open;
            } else if (r == 2) {
                s += "space" + (pick(2) ? ":" + n(1 + pick(3)) : std::string()) + "\n";
            } else {
                std::string shape = shapes[pick(10)];
                shape.replace(shape.find('%'), 1, word());
                s += "b" + n(blocks++) + shape + (pick(4) == 0 ? ":" + n(1 + pick(3)) : "") + "\n";
            }
        }
        while (open-- > 0)
            s += "end\n";
        const char* links[] = {" --> ", " --- ", " -.-> ", " ==> ", " <--> ", " -- \"t\" --> "};
        // Links are written only with at least two blocks, which also keeps pick from being called
        // with zero.
        for (int l = 0, count = blocks > 1 ? pick(blocks * 2) : 0; l < count; ++l)
            s += "b" + n(pick(blocks)) + links[pick(6)] + "b" + n(pick(blocks)) + "\n";
        // The style line names b0 only if it exists.
        if (blocks > 0) s += "style b0 fill:#ffe0b2,stroke:#333\n";
        return s;
    }
    case 3: { // C4
        const char* kinds[] = {"C4Context", "C4Container", "C4Component", "C4Dynamic",
                               "C4Deployment"};
        const char* elements[] = {"Person",       "Person_Ext",    "System",
                                  "SystemDb_Ext", "SystemQueue",   "Container",
                                  "ContainerDb",  "Component_Ext", "ComponentQueue_Ext"};
        const char* boundaries[] = {"Boundary",           "Enterprise_Boundary", "System_Boundary",
                                    "Container_Boundary", "Deployment_Node",     "Node_L"};
        const char* rels[] = {"Rel", "BiRel", "Rel_U", "Rel_D", "Rel_L", "Rel_R", "Rel_Back"};
        s = std::string(kinds[pick(5)]) + "\n";
        if (pick(2)) s += "title " + word() + "\n";
        int count = 0, open = 0, bounds = 0;
        for (int i = 0, items = 1 + pick(20); i < items; ++i) {
            int r = pick(8);
            // Boundaries nest at most four deep, and each one opens a brace that is closed later.
            if (r == 0 && open < 4) {
                s += std::string(boundaries[pick(6)]) + "(bd" + n(bounds++) + ", \"" + word() +
                     "\", \"type\") {\n";
                ++open;
            } else if (r == 1 && open > 0) {
                s += "}\n";
                --open;
            } else {
                s += std::string(elements[pick(9)]) + "(e" + n(count++) + ", \"" + word() +
                     "\", \"" + word() + "\", \"" + word() + "\")\n";
            }
        }
        while (open-- > 0)
            s += "}\n";
        // With no elements there are no relations, so pick(count) never sees zero. A target is a
        // boundary about one time in six.
        for (int l = 0, links = count > 0 ? pick(count * 2) : 0; l < links; ++l) {
            std::string to =
                bounds > 0 && pick(6) == 0 ? "bd" + n(pick(bounds)) : "e" + n(pick(count));
            s += std::string(rels[pick(7)]) + "(e" + n(pick(count)) + ", " + to + ", \"" + word() +
                 "\"" + (pick(2) ? ", \"HTTPS\"" : "") + ")\n";
        }
        // e0 exists whenever count is positive.
        if (count > 0) s += "UpdateElementStyle(e0, $bgColor=\"#ffcc00\", $fontColor=\"red\")\n";
        return s;
    }
    default: { // architecture
        s = "architecture-beta\n";
        const char* icons[] = {"cloud", "database", "disk", "internet", "server", "logos:aws"};
        int groups = pick(4), nodes = 1 + pick(15);
        // A group after the first may sit inside an earlier one, since pick(g) is below g, so
        // groups never contain each other in a cycle.
        for (int g = 0; g < groups; ++g)
            s += "group g" + n(g) + "(" + icons[pick(6)] + ")[" + word() + "]" +
                 (g > 0 && pick(2) ? " in g" + n(pick(g)) : "") + "\n";
        // grouped records which nodes sit in a group, so the {group} modifier is written only on
        // edges from those nodes.
        std::vector<bool> grouped(nodes);
        for (int i = 0; i < nodes; ++i) {
            grouped[i] = groups > 0 && pick(2);
            std::string in = grouped[i] ? " in g" + n(pick(groups)) : "";
            if (pick(5) == 0)
                s += "junction s" + n(i) + in + "\n";
            else
                s += "service s" + n(i) + "(" + icons[pick(6)] + ")[" + word() + "]" + in + "\n";
        }
        const char* sides = "LRTB";
        for (int e = 0, edges = pick(nodes * 2); e < edges; ++e) {
            int a = pick(nodes), b = pick(nodes);
            // Builds an edge such as "s2:L <--> R:s5", with an optional leading "<", a plain "--"
            // or a labelled "-[word]-", and an optional ">".
            s += "s" + n(a) + (grouped[a] && pick(3) == 0 ? "{group}" : "") + ":" + sides[pick(4)] +
                 (pick(3) == 0 ? " <" : " ") + (pick(3) == 0 ? "-[" + word() + "]-" : "--") +
                 (pick(2) ? "> " : " ") + sides[pick(4)] + ":s" + n(b) + "\n";
        }
        return s;
    }
    }
}

} // namespace

// 60 sources for each of the five families. Each must parse, lay out with a positive width and
// height, and pass the SVG check.
TEST(LayoutStress, RandomDesignDiagramsParseLayOutAndDraw) {
    std::mt19937 rng(20261217);
    const Theme theme = Theme::modern();
    for (int family = 0; family < 5; ++family)
        for (int i = 0; i < 60; ++i) {
            std::string source = random_design_diagram(rng, family);
            SCOPED_TRACE(source);
            auto parsed = parse(source);
            ASSERT_TRUE(parsed) << describe(parsed.error);
            auto laid = layout(*parsed.diagram, LayoutConfig{}, theme);
            ASSERT_TRUE(laid);
            ASSERT_GT(laid->width(), 0);
            ASSERT_GT(laid->height(), 0);
            ASSERT_EQ(test::check_svg(render_svg(*laid, theme)), "") << "diagram " << i;
        }
}
