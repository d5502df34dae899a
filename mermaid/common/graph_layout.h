// Layered graph layout (Graphviz's dot engine) for diagrams made of boxes and arrows.
//
// Sizes and positions are in pixels with y pointing down. Edges never carry labels here:
// callers route a labelled edge through a label-sized node of its own, because Graphviz
// 2.42/2.43 corrupts memory when clusters and edge labels meet.
#pragma once

#include "common/geometry.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mermaid::graph {

enum class Direction { TB, BT, LR, RL };

struct Node {
    double width = 0;
    double height = 0;
    int cluster = -1; // innermost cluster, or -1
    // In a same-rank cluster, whether the node joins the cluster's rank.
    bool ranked_with_cluster = true;
};

struct Cluster {
    int parent = -1;
    double label_width = 0; // room kept at the top for the title
    double label_height = 0;
    // Lays the cluster's own nodes side by side across the main direction (a subgraph
    // whose direction is perpendicular to the diagram's).
    bool same_rank = false;
};

struct Edge {
    int from = 0;
    int to = 0;
    int minlen = 1;
    double weight = 1;
};

struct Input {
    Direction direction = Direction::TB;
    // How long the engine may take. A graph too large to be sure of a fast layout is laid
    // out in a child process that is stopped at this deadline; the layout then fails
    // with a message that names the limit. The engine cannot be interrupted otherwise.
    int deadline_ms = 900;
    double node_spacing = 50;
    double rank_spacing = 50;
    std::vector<Node> nodes;
    std::vector<Cluster> clusters;
    std::vector<Edge> edges;
};

struct Box {
    double x = 0, y = 0, width = 0, height = 0; // top-left corner
};

struct Output {
    double width = 0;
    double height = 0;
    std::vector<Point> centres; // per node
    std::vector<Box> clusters;  // per cluster
    std::vector<Path> edges;    // per edge, from the centre of `from` to the centre of `to`
};

// Null when the engine fails or runs out of time; then last_failure() says why. Safe to
// call from several threads: small graphs are laid out in this process one at a time,
// larger ones in child processes that run side by side.
std::optional<Output> layout(const Input& input);

// Why the last layout() on this thread failed, for people; empty after a success.
const std::string& last_failure();
void forget_failure();

// Whether a graph is small enough to lay out in this process without a deadline.
bool small_enough_in_process(const Input& input);

// The edges (from, to) that close a cycle in a depth-first walk started from each node in
// turn, each node's edges followed in their order. The engine would reverse those
// itself; callers reverse them first so that a label node stays between the two ends.
// Edges from a node to itself, and those with a negative end, take no part.
std::vector<bool> back_edges(size_t node_count, const std::vector<std::pair<int, int>>& edges);

} // namespace mermaid::graph
