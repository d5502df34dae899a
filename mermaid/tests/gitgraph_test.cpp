// Git graphs: replaying the history, rejecting impossible operations, lanes and lines.
#include "checks.h"
#include "common/source.h"
#include "fixtures.h"
#include "gitgraph/model.h"

#include <gtest/gtest.h>

using namespace mermaid;
using namespace mermaid::gitgraph;

namespace {

const GitGraph& as_graph(const ParseResult& r) {
    return dynamic_cast<const GitGraph&>(*r.diagram);
}

std::unique_ptr<GitLayout> lay_out(const GitGraph& g) {
    auto l = g.layout(LayoutConfig{}, Theme::modern());
    return std::unique_ptr<GitLayout>(static_cast<GitLayout*>(l.release()));
}

const char* kHistory = R"(gitGraph
    commit id: "init"
    branch develop order: 2
    commit id: "login" type: HIGHLIGHT tag: "t1"
    checkout main
    branch hotfix order: 1
    commit id: "fix" type: REVERSE
    checkout main
    merge hotfix tag: "v1.0.1"
    switch develop
    cherry-pick id: "fix"
    commit
    checkout main
    merge develop id: "release" type: HIGHLIGHT)";

} // namespace

TEST(GitGraphParser, ReplaysTheHistory) {
    auto r = parse(kHistory);
    ASSERT_TRUE(r) << describe(r.error);
    const GitGraph& g = as_graph(r);
    ASSERT_EQ(g.branches.size(), 3u);
    EXPECT_EQ(g.branches[1].name, "develop");
    EXPECT_EQ(g.branches[1].order, 2);
    ASSERT_EQ(g.commits.size(), 7u);
    const auto& c = g.commits;
    EXPECT_EQ(c[1].type, CommitType::highlight);
    EXPECT_EQ(c[1].tags, std::vector<std::string>{"t1"});
    EXPECT_EQ(c[1].parents, std::vector<size_t>{0}); // a new branch starts at the head
    EXPECT_EQ(c[2].branch, 2u);
    EXPECT_EQ(c[2].type, CommitType::reverse);
    EXPECT_EQ(c[2].parents, std::vector<size_t>{0});
    // A merge has the current head and the merged head as parents.
    EXPECT_EQ(c[3].type, CommitType::merge);
    EXPECT_EQ(c[3].parents, (std::vector<size_t>{0, 2}));
    EXPECT_FALSE(c[3].custom_id);
    EXPECT_EQ(c[4].type, CommitType::cherry_pick);
    EXPECT_EQ(c[4].tags, std::vector<std::string>{"cherry-pick:fix"});
    EXPECT_EQ(c[4].parents, std::vector<size_t>{1});
    EXPECT_EQ(c[5].parents, std::vector<size_t>{4});
    EXPECT_EQ(c[6].id, "release");
    EXPECT_EQ(c[6].type, CommitType::highlight);
    EXPECT_EQ(c[6].parents, (std::vector<size_t>{3, 5}));
    // Unnamed commits get ids that do not change from one drawing to the next.
    EXPECT_EQ(c[5].id, as_graph(parse(kHistory)).commits[5].id);
    EXPECT_EQ(g.lane_order(), (std::vector<size_t>{0, 2, 1}));

    for (const char* header : {"gitGraph TB:\n commit", "gitGraph:\n commit",
                               "gitGraph BT:\n commit", "gitGraph LR:\n commit"})
        EXPECT_TRUE(parse(header)) << header;
    EXPECT_EQ(as_graph(parse("gitGraph TB:\n commit")).direction, Direction::TB);
}

TEST(GitGraphParser, RejectsWhatGitWouldNotDo) {
    const test::ErrorCase cases[] = {
        {"gitGraph\n commit\n merge nowhere", 3, 8},
        {"gitGraph\n commit\n merge main", 3, 8},
        {"gitGraph\n commit\n branch b\n checkout main\n merge b", 5, 8}, // same head
        {"gitGraph\n branch b\n commit\n checkout main\n merge b", 5, 8}, // main is empty
        {"gitGraph\n checkout nowhere", 2, 11},
        {"gitGraph\n branch main", 2, 9},
        {"gitGraph\n commit id: \"a\"\n commit id: \"a\"", 3, 13},
        {"gitGraph\n commit type: BIG", 2, 15},
        {"gitGraph\n commit colour: \"red\"", 2, 9},
        {"gitGraph\n commit id: \"a", 2, 13},
        {"gitGraph\n commit id: \"a\"\n branch b\n cherry-pick id: \"a\"\n checkout main\n"
         " cherry-pick id: \"a\"",
         6, 18},
        {"gitGraph\n commit\n branch b\n commit\n cherry-pick id: \"zz\"", 5, 18},
        {"gitGraph\n rebase main", 2, 2},
        {"gitGraph sideways\n commit", 1, 10},
    };
    test::expect_parse_errors(cases);
}

TEST(GitGraphLayout, LanesFollowTheOrderAndLinesTurnTheRightWay) {
    auto r = parse(kHistory);
    ASSERT_TRUE(r);
    auto l = lay_out(as_graph(r));
    // main, hotfix (order 1), develop (order 2) from the top.
    ASSERT_EQ(l->lanes.size(), 3u);
    EXPECT_EQ(l->lanes[0].branch, 0u);
    EXPECT_EQ(l->lanes[1].branch, 2u);
    EXPECT_EQ(l->lanes[2].branch, 1u);
    EXPECT_LT(l->lanes[0].pos, l->lanes[1].pos);
    EXPECT_LT(l->lanes[1].pos, l->lanes[2].pos);
    // Commits step right in the order they were made, each on its branch's lane.
    for (size_t i = 1; i < l->commits.size(); ++i)
        EXPECT_GT(l->commits[i].at.x, l->commits[i - 1].at.x);
    EXPECT_EQ(l->commits[1].at.y, l->lanes[2].pos);
    EXPECT_EQ(l->commits[2].at.y, l->lanes[1].pos);
    // The line into develop's first commit drops from "init" first, then runs along.
    const Edge& branch_off = l->edges[0];
    ASSERT_EQ(branch_off.points.size(), 3u);
    EXPECT_EQ(branch_off.points[1].x, l->commits[0].at.x);
    EXPECT_EQ(branch_off.points[1].y, l->commits[1].at.y);
    EXPECT_EQ(branch_off.color, 2u);
    // The merge of hotfix runs along hotfix's lane, then up, in hotfix's colour.
    const Edge* merge_in = nullptr;
    for (const Edge& e : l->edges)
        if (e.points.front().x == l->commits[2].at.x && e.points.back().x == l->commits[3].at.x)
            merge_in = &e;
    ASSERT_NE(merge_in, nullptr);
    EXPECT_EQ(merge_in->points[1].x, l->commits[3].at.x);
    EXPECT_EQ(merge_in->points[1].y, l->lanes[1].pos);
    EXPECT_EQ(merge_in->color, 1u);
    EXPECT_LE(l->commits.back().at.x, l->width());

    // Top to bottom, the lanes become columns and commits step downwards.
    auto tb = parse("gitGraph TB:\n commit\n branch b\n commit\n checkout main\n commit");
    auto lt = lay_out(as_graph(tb));
    EXPECT_EQ(lt->commits[0].at.x, lt->commits[2].at.x);
    EXPECT_GT(lt->commits[1].at.x, lt->commits[0].at.x);
    EXPECT_GT(lt->commits[2].at.y, lt->commits[1].at.y);
}

TEST(GitGraphSvg, EscapesNamesIdsAndTags) {
    auto r = parse("gitGraph\n commit id: \"<a>&'\" tag: \"</svg>\"\n branch \"fe<at>\"\n"
                   " commit id: \"x\"");
    ASSERT_TRUE(r) << describe(r.error);
    std::string svg = lay_out(as_graph(r))->svg(Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;a&gt;&amp;&apos;<", ">&lt;/svg&gt;<", ">fe&lt;at&gt;<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
}

TEST(GitGraphLayout, ACherryPickIsLinkedToItsSource) {
    auto r = parse("gitGraph\n commit id: \"a\"\n branch dev\n commit id: \"fix\"\n"
                   " checkout main\n commit id: \"b\"\n cherry-pick id: \"fix\"");
    ASSERT_TRUE(r) << describe(r.error);
    auto l = lay_out(as_graph(r));
    const gitgraph::Point from = l->commits[1].at, to = l->commits[3].at;
    bool linked = std::any_of(l->edges.begin(), l->edges.end(), [&](const Edge& e) {
        return e.points.front().x == from.x && e.points.front().y == from.y &&
               e.points.back().x == to.x && e.points.back().y == to.y;
    });
    EXPECT_TRUE(linked);
}

TEST(GitGraphSvg, OnlyNamedMergesShowTheirIdWhateverTheirType) {
    auto r = parse("gitGraph\n commit id: \"a\"\n branch dev\n commit id: \"b\"\n"
                   " checkout main\n merge dev type: HIGHLIGHT\n checkout dev\n commit id: \"c\"\n"
                   " checkout main\n merge dev id: \"named\" type: HIGHLIGHT");
    ASSERT_TRUE(r) << describe(r.error);
    const GitGraph& g = as_graph(r);
    std::string svg = render_svg(*lay_out(g), Theme::modern());
    EXPECT_EQ(svg.find(">" + g.commits[2].id + "<"), std::string::npos) << g.commits[2].id;
    EXPECT_NE(svg.find(">named<"), std::string::npos);
}

TEST(GitGraphLayout, TopToBottomMergeLabelsKeepOffTheMergeLine) {
    // dev's lane is left of feature's, so the merge line comes in from the left.
    auto r = parse("gitGraph TB:\n commit id: \"a\"\n branch dev\n commit id: \"b\"\n"
                   " checkout main\n branch feature\n commit id: \"c\"\n"
                   " merge dev id: \"joined\"");
    ASSERT_TRUE(r) << describe(r.error);
    auto l = lay_out(as_graph(r));
    std::string svg = render_svg(*l, Theme::modern());
    const gitgraph::Point m = l->commits.back().at;
    // The label's text baseline must sit clear of the merge line at the merge's height.
    size_t at = svg.find(">joined<");
    ASSERT_NE(at, std::string::npos);
    size_t y = svg.rfind(" y=\"", at);
    double baseline = std::stod(svg.substr(y + 4));
    EXPECT_LT(baseline, m.y - 2);
}

TEST(GitGraphConfig, FrontMatterAndDirectivesSetTheGraphsOptions) {
    auto r =
        parse("---\nconfig:\n  gitGraph:\n    mainBranchName: trunk\n    mainBranchOrder: 5\n"
              "    showBranches: false\n    showCommitLabel: false\n    parallelCommits: true\n"
              "---\ngitGraph\n commit id: \"a\"\n branch dev\n commit id: \"b\"\n"
              " checkout trunk\n commit id: \"c\"");
    ASSERT_TRUE(r) << describe(r.error);
    const GitGraph& g = as_graph(r);
    EXPECT_EQ(g.branches[0].name, "trunk");
    EXPECT_EQ(g.lane_order().back(), 0u); // order 5 puts trunk after dev
    auto l = lay_out(g);
    // Parallel commits: b and c are both one step from a.
    EXPECT_EQ(l->commits[1].at.x, l->commits[2].at.x);
    std::string svg = render_svg(*l, Theme::modern());
    EXPECT_EQ(svg.find(">trunk<"), std::string::npos);
    EXPECT_EQ(svg.find(">b<"), std::string::npos);

    r = parse("%%{init: {'gitGraph': {'mainBranchName': 'production'}}}%%\ngitGraph\n"
              " commit\n checkout production\n commit");
    ASSERT_TRUE(r) << describe(r.error);
    EXPECT_EQ(as_graph(r).branches[0].name, "production");
}
