// Layout time of the graph-shaped families at the edge of what the parsers accept: the
// shapes that used to keep Graphviz (and, through its lock, every other diagram) busy
// for seconds. Each run is parse, layout and the light SVG; a diagram the renderer
// refuses reports the refusal as the run's error, with how long refusing it took.
#include "mermaid/mermaid.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

std::string n(int i) {
    return std::to_string(i);
}

// Many small sibling clusters: subgraphs of two linked nodes each.
std::string sibling_subgraphs(int count) {
    std::string s = "flowchart TB\n";
    for (int i = 0; i < count; ++i)
        s += "subgraph s" + n(i) + "\n a" + n(i) + " --> b" + n(i) + "\nend\n";
    return s;
}

// Clusters nested inside each other, one node in each.
std::string nested_subgraphs(int depth) {
    std::string s = "flowchart TB\n";
    for (int i = 0; i < depth; ++i)
        s += "subgraph g" + n(i) + "\nn" + n(i) + "\n";
    for (int i = 0; i < depth; ++i)
        s += "end\n";
    return s;
}

// A dense graph: `nodes` boxes and `edges` labelled links between them.
std::string labelled_flowchart(int nodes, int edges, bool labels = true) {
    std::string s = "flowchart LR\n";
    for (int e = 0; e < edges; ++e) {
        int a = (e * 7) % nodes, b = (e * 13 + 5) % nodes;
        s += "n" + n(a) + (labels ? " -->|step " + n(e) + "| n" : " --> n") + n(b) + "\n";
    }
    return s;
}

std::string class_graph(int classes, int relations) {
    std::string s = "classDiagram\n";
    for (int c = 0; c < classes; ++c)
        s += "class C" + n(c) + "\n";
    for (int r = 0; r < relations; ++r)
        s += "C" + n((r * 7) % classes) + " --> C" + n((r * 13 + 5) % classes) + "\n";
    return s;
}

std::string state_graph(int states, int transitions) {
    std::string s = "stateDiagram-v2\n";
    for (int t = 0; t < transitions; ++t)
        s += "S" + n((t * 7) % states) + " --> S" + n((t * 13 + 5) % states) + "\n";
    return s;
}

void render(benchmark::State& state, const std::string& code) {
    mermaid::Theme theme = mermaid::Theme::modern();
    for (auto _ : state) {
        auto parsed = mermaid::parse(code);
        if (!parsed) {
            state.SkipWithError(mermaid::describe(parsed.error).c_str());
            break;
        }
        auto laid = mermaid::layout(*parsed.diagram, mermaid::LayoutConfig{}, theme);
        if (!laid) {
            // A refusal is a result too: its time is the run's time, its reason the label.
            state.SetLabel("refused: " + mermaid::last_layout_error());
            continue;
        }
        std::string svg = mermaid::render_svg(*laid, theme);
        benchmark::DoNotOptimize(svg);
    }
    state.counters["source_bytes"] = static_cast<double>(code.size());
}

// How long a refusal takes: parse only (the limits are checked before layout).
void refuse(benchmark::State& state, const std::string& code) {
    for (auto _ : state) {
        auto parsed = mermaid::parse(code);
        benchmark::DoNotOptimize(parsed);
    }
}

#define SHAPE(name, expr)                                                                          \
    void BM_##name(benchmark::State& s) {                                                          \
        static const std::string code = expr;                                                      \
        render(s, code);                                                                           \
    }                                                                                              \
    void BM_##name##_parse(benchmark::State& s) {                                                  \
        static const std::string code = expr;                                                      \
        refuse(s, code);                                                                           \
    }                                                                                              \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->Iterations(1);                            \
    BENCHMARK(BM_##name##_parse)->Unit(benchmark::kMillisecond)

// The largest chain laid out in this process and the smallest one laid out in a child:
// the difference is what a child process costs.
std::string chain(int nodes) {
    std::string s = "flowchart LR\n";
    for (int i = 0; i + 1 < nodes; ++i)
        s += "n" + n(i) + " --> n" + n(i + 1) + "\n";
    return s;
}

// Sibling subgraphs without links: as many as fit in the size limit (45 KB).
std::string bare_subgraphs(int count) {
    std::string s = "flowchart TB\n";
    for (int i = 0; i < count; ++i)
        s += "subgraph s" + n(i) + "\na" + n(i) + "\nb" + n(i) + "\nend\n";
    return s;
}

SHAPE(Chain80InProcess, chain(80));
SHAPE(Chain81InChild, chain(81));
SHAPE(SiblingSubgraphs1600, bare_subgraphs(1600));
SHAPE(SiblingSubgraphs1600Linked, sibling_subgraphs(1600));
SHAPE(SiblingSubgraphs200, sibling_subgraphs(200));
SHAPE(SiblingSubgraphs400, sibling_subgraphs(400));
SHAPE(NestedSubgraphs400, nested_subgraphs(400));
SHAPE(NestedSubgraphs100, nested_subgraphs(100));
SHAPE(NestedSubgraphs200, nested_subgraphs(200));
SHAPE(Class400x800, class_graph(400, 800));
SHAPE(Class200x400, class_graph(200, 400));
SHAPE(State400x800, state_graph(400, 800));
SHAPE(State200x400, state_graph(200, 400));
SHAPE(Flowchart250x500Labelled, labelled_flowchart(250, 500));
SHAPE(Flowchart250x300Labelled, labelled_flowchart(250, 300));
SHAPE(Flowchart250x500Plain, labelled_flowchart(250, 500, false));

} // namespace

BENCHMARK_MAIN();
