// The layout engine's time limit and its child processes.
#include "common/graph_layout.h"
#include "mermaid/mermaid.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace mermaid;

namespace {

// A connected chain plus random links: large enough to run in a child process.
graph::Input graph_of(int nodes, int random_edges, unsigned seed, int clusters = 0) {
    graph::Input in;
    std::mt19937 rng(seed);
    for (int c = 0; c < clusters; ++c)
        in.clusters.push_back({-1, 40, 16, false});
    for (int i = 0; i < nodes; ++i)
        in.nodes.push_back({60, 30, clusters ? i * clusters / nodes : -1, true});
    for (int i = 1; i < nodes; ++i)
        in.edges.push_back({i - 1, i});
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    for (int e = 0; e < random_edges; ++e)
        in.edges.push_back({pick(rng), pick(rng)});
    return in;
}

TEST(GraphLayout, LargeGraphsAreLaidOutInAChildWithEveryPosition) {
    graph::Input in = graph_of(120, 10, 1, 4);
    in.deadline_ms = 60000; // success must not depend on the machine's load
    ASSERT_FALSE(graph::small_enough_in_process(in));
    auto out = graph::layout(in);
    ASSERT_TRUE(out) << graph::last_failure();
    EXPECT_EQ(graph::last_failure(), "");
    ASSERT_EQ(out->centres.size(), in.nodes.size());
    ASSERT_EQ(out->clusters.size(), in.clusters.size());
    ASSERT_EQ(out->edges.size(), in.edges.size());
    for (Point p : out->centres) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, out->width);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, out->height);
    }
    for (const Path& path : out->edges)
        EXPECT_GE(path.size(), 4u);
}

TEST(GraphLayout, AGraphOverTheDeadlineFailsNamingTheLimit) {
    // Several seconds of work for dot, stopped after 20 ms.
    graph::Input in = graph_of(400, 800, 7);
    in.deadline_ms = 20;
    EXPECT_FALSE(graph::layout(in));
    EXPECT_NE(graph::last_failure().find("takes longer than the limit of 20 ms"), std::string::npos)
        << graph::last_failure();

    // The next layout is unaffected.
    in = graph_of(120, 10, 3);
    in.deadline_ms = 60000;
    EXPECT_TRUE(graph::layout(in)) << graph::last_failure();
}

TEST(GraphLayout, ChildLayoutsRunSideBySideWithSmallOnes) {
    std::vector<std::thread> threads;
    std::vector<int> ok(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &ok] {
            graph::Input in = t % 2 ? graph_of(10, 5, t) : graph_of(150, 10, t, 3);
            in.deadline_ms = 60000;
            ok[t] = graph::layout(in).has_value();
            if (!ok[t]) ADD_FAILURE() << graph::last_failure();
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(ok[t]) << t;
}

TEST(GraphLayout, ThePublicLayoutReportsWhyItFailed) {
    // A dense class diagram within the parser's limits but far beyond the time limit.
    std::string src = "classDiagram\n";
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 399);
    for (int r = 0; r < 800; ++r)
        src += "C" + std::to_string(pick(rng)) + " --> C" + std::to_string(pick(rng)) + "\n";
    auto parsed = parse(src);
    ASSERT_TRUE(parsed) << describe(parsed.error);
    auto laid = layout(*parsed.diagram, LayoutConfig{}, Theme::modern());
    ASSERT_FALSE(laid);
    EXPECT_NE(last_layout_error().find("takes longer than the limit"), std::string::npos)
        << last_layout_error();
}

} // namespace
