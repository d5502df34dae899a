// Places a git graph: one lane per branch in lane order, commits one step apart in the
// order they were made, branch names at the lanes' start. A line into the first commit
// of a branch leaves its parent across the lanes first and then runs along the new lane;
// a merge line runs along the merged branch's lane and then across to the merge.
#include "common/text.h"
#include "gitgraph/model.h"

#include <algorithm>
#include <cmath>

namespace mermaid::gitgraph {
namespace {

constexpr double kLaneGap = 90;
constexpr double kCommitStep = 50;
constexpr double kLabelPadX = 8, kLabelPadY = 4;

} // namespace

std::unique_ptr<Layout> GitGraph::layout(const LayoutConfig& config, const Theme& theme) const {
    auto l = std::make_unique<GitLayout>();
    const double pad = config.diagram_padding;
    const double fs = theme.font_size, small = theme.small_font_size;
    l->font_size = fs;
    l->small_font_size = small;
    l->direction = direction;
    l->source = commits;
    for (const Branch& b : branches)
        l->branch_names.push_back(b.name);
    l->show_branches = show_branches;
    l->show_commit_label = show_commit_label;
    l->rotate_commit_label = rotate_commit_label;

    // Each commit's step along the lanes: its place in the source, or with parallel
    // commits its distance from the first, so that work on separate branches lines up.
    std::vector<double> step(commits.size());
    double steps = 0;
    for (size_t i = 0; i < commits.size(); ++i) {
        double s = static_cast<double>(i);
        if (parallel_commits) {
            s = 0;
            for (size_t p : commits[i].parents)
                s = std::max(s, step[p] + 1);
        }
        step[i] = s;
        steps = std::max(steps, s + 1);
    }
    const bool vertical = direction != Direction::LR;

    std::vector<size_t> order = lane_order();
    l->lane_of_branch.assign(branches.size(), 0);
    double widest = 0;
    for (const Branch& b : branches)
        widest = std::max(widest, text::width(b.name, fs));
    double label_w = show_branches ? widest + 2 * kLabelPadX : 0;
    double label_h = text::line_height(fs) + 2 * kLabelPadY;

    // How far commit labels and tags reach out from a lane.
    double longest_label = 0, widest_tag = 0;
    for (const Commit& c : commits) {
        if (c.labelled() && show_commit_label)
            longest_label = std::max(longest_label, text::width(c.id, small));
        for (const std::string& t : c.tags)
            widest_tag = std::max(widest_tag, text::width(t, small) + 16);
    }
    bool any_tags = widest_tag > 0;

    double n = steps;
    if (!vertical) {
        // Lanes run left to right; labels hang below each commit at 45 degrees.
        double top = pad + (any_tags ? 30 : 0) + label_h / 2;
        double first = pad + label_w + 30;
        for (size_t k = 0; k < order.size(); ++k) {
            Lane lane;
            lane.branch = order[k];
            lane.pos = top + k * kLaneGap;
            lane.label_w = label_w;
            lane.label_h = label_h;
            lane.label_x = pad;
            lane.label_y = lane.pos - label_h / 2;
            l->lane_of_branch[order[k]] = k;
            l->lanes.push_back(lane);
        }
        for (size_t i = 0; i < commits.size(); ++i)
            l->commits.push_back({{first + step[i] * kCommitStep,
                                   l->lanes[l->lane_of_branch[commits[i].branch]].pos},
                                  i});
        l->lane_start = first - 20;
        l->lane_end = first + std::max(0.0, n - 1) * kCommitStep + 30;
        double label_drop = rotate_commit_label
                                ? longest_label * std::sqrt(0.5) + 24
                                : (longest_label > 0 ? text::line_height(small) + 20 : 0);
        double last_tag = 0;
        for (const PlacedCommit& p : l->commits)
            for (const std::string& t : commits[p.commit].tags)
                last_tag = std::max(last_tag, p.at.x + (text::width(t, small) + 16) / 2);
        l->w = std::ceil(std::max(l->lane_end, last_tag) + pad);
        l->h = std::ceil(l->lanes.back().pos + std::max(label_h / 2, label_drop) + pad);
    } else {
        // Lanes run downwards (upwards for BT); labels sit to the left of each commit.
        double lane_gap = std::max(kLaneGap, label_w + 10);
        double left = pad + std::max(longest_label + 24, label_w / 2);
        double first = pad + label_h + 30;
        for (size_t k = 0; k < order.size(); ++k) {
            Lane lane;
            lane.branch = order[k];
            lane.pos = left + k * lane_gap;
            lane.label_w = label_w;
            lane.label_h = label_h;
            lane.label_x = lane.pos - label_w / 2;
            l->lane_of_branch[order[k]] = k;
            l->lanes.push_back(lane);
        }
        double span = std::max(0.0, n - 1) * kCommitStep;
        for (size_t i = 0; i < commits.size(); ++i) {
            double at = step[i] * kCommitStep;
            double y = direction == Direction::TB ? first + at : first + span - at;
            l->commits.push_back({{l->lanes[l->lane_of_branch[commits[i].branch]].pos, y}, i});
        }
        for (Lane& lane : l->lanes)
            lane.label_y = pad;
        if (direction == Direction::BT)
            for (Lane& lane : l->lanes)
                lane.label_y = first + span + 30;
        l->lane_start = direction == Direction::TB ? first - 20 : first - 30;
        l->lane_end = direction == Direction::TB ? first + span + 30 : first + span + 20;
        l->w = std::ceil(l->lanes.back().pos + std::max(label_w / 2, 14 + widest_tag) + pad);
        l->h = std::ceil(
            (direction == Direction::BT ? first + span + 30 + label_h : first + span + 30) + pad);
    }

    // Lines from each parent.
    for (size_t i = 0; i < commits.size(); ++i) {
        const Commit& c = commits[i];
        for (size_t k = 0; k < c.parents.size(); ++k) {
            size_t p = c.parents[k];
            Point a = l->commits[p].at, b = l->commits[i].at;
            Edge e;
            bool same_lane = commits[p].branch == c.branch;
            if (same_lane) {
                e.points = {a, b};
                e.color = l->lane_of_branch[c.branch];
            } else if (k == 0) {
                // The first commit of a branch: across from the parent, then along.
                e.points = {a, vertical ? Point{b.x, a.y} : Point{a.x, b.y}, b};
                e.color = l->lane_of_branch[c.branch];
            } else {
                // A merge: along the merged branch, then across into the merge commit.
                e.points = {a, vertical ? Point{a.x, b.y} : Point{b.x, a.y}, b};
                e.color = l->lane_of_branch[commits[p].branch];
            }
            l->edges.push_back(std::move(e));
        }
        // A cherry-pick is linked to the commit it copies: along that commit's lane, then
        // across, like a merge.
        if (c.picked < commits.size()) {
            Point a = l->commits[c.picked].at, b = l->commits[i].at;
            Edge e;
            e.points = {a, vertical ? Point{a.x, b.y} : Point{b.x, a.y}, b};
            e.color = l->lane_of_branch[commits[c.picked].branch];
            e.dashed = true;
            l->edges.push_back(std::move(e));
        }
    }
    return l;
}

} // namespace mermaid::gitgraph
