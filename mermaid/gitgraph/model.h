// A git graph: branches and the commits made on them, in the order the source makes
// them, with merges and cherry-picks.
#pragma once

#include "mermaid/mermaid.h"

#include <string>
#include <vector>

namespace mermaid {
struct Source;
}

namespace mermaid::gitgraph {

enum class CommitType { normal, reverse, highlight, merge, cherry_pick };
enum class Direction { LR, TB, BT };

struct Commit {
    std::string id;
    bool custom_id = false; // given in the source, so always labelled
    CommitType type = CommitType::normal;
    std::vector<std::string> tags;
    size_t branch = 0;           // index into GitGraph::branches
    std::vector<size_t> parents; // indices into GitGraph::commits; a merge has two
    bool merge = false;          // made by merge, whatever its type: says nothing unnamed
    size_t picked = static_cast<size_t>(-1); // a cherry-pick's source commit

    // Whether the picture shows the commit's id: merges and cherry-picks only when named.
    bool labelled() const { return (!merge && type != CommitType::cherry_pick) || custom_id; }
};

struct Branch {
    std::string name;
    double order = 0; // lanes are sorted by this, then by creation
};

class GitGraph : public Diagram {
public:
    Direction direction = Direction::LR;
    std::vector<Branch> branches{{"main", 0}};
    std::vector<Commit> commits; // in the order they were made
    // Settings from the diagram's configuration.
    bool show_branches = true;
    bool show_commit_label = true;
    bool rotate_commit_label = true;
    bool parallel_commits = false; // commits placed by their distance from the first

    // Branch indices in lane order, top to bottom (left to right when vertical).
    std::vector<size_t> lane_order() const;

    std::string_view family() const override { return "gitGraph"; }
    std::unique_ptr<Layout> layout(const LayoutConfig& config, const Theme& theme) const override;
};

struct Point {
    double x = 0, y = 0;
};

struct PlacedCommit {
    Point at;
    size_t commit = 0;
};

struct Edge {
    std::vector<Point> points; // a polyline whose corners are drawn rounded
    size_t color = 0;          // lane whose colour the line takes
    bool dashed = false;       // a cherry-pick's link to its source
};

struct Lane {
    size_t branch = 0;
    double pos = 0; // y of a horizontal lane, x of a vertical one
    double label_x = 0, label_y = 0, label_w = 0, label_h = 0;
};

class GitLayout : public Layout {
public:
    double w = 0, h = 0;
    Direction direction = Direction::LR;
    std::vector<Lane> lanes;            // in lane order
    std::vector<size_t> lane_of_branch; // branch index -> lane index
    std::vector<PlacedCommit> commits;  // parallel to GitGraph::commits
    std::vector<Edge> edges;
    double lane_start = 0, lane_end = 0; // extent of the dotted lane lines
    std::vector<Commit> source;          // the commits, for their types, ids and tags
    std::vector<std::string> branch_names;
    bool show_branches = true, show_commit_label = true, rotate_commit_label = true;
    double font_size = 14, small_font_size = 12;

    double width() const override { return w; }
    double height() const override { return h; }
    std::string svg(const Theme& theme) const override;
};

ParseResult parse(const Source& source);

} // namespace mermaid::gitgraph
