// Tree views: the grammar (indentation, box drawing, modifiers), the listing's geometry,
// and the SVG.
#include "checks.h"
#include "fixtures.h"
#include "treeview/model.h"

#include <gtest/gtest.h>

using namespace mermaid;

namespace {

const treeview::TreeView& as_tree(const ParseResult& r) {
    return dynamic_cast<const treeview::TreeView&>(*r.diagram);
}

const treeview::TreeViewLayout& as_laid(const Layout& l) {
    return dynamic_cast<const treeview::TreeViewLayout&>(l);
}

} // namespace

TEST(TreeViewParser, ReadsEntriesAndTheirModifiers) {
    auto r = test::must_parse(R"(treeView-beta
    src/
        App.tsx :::highlight icon(logos:react) ## main component
        "My Notes.md" ## with spaces
        styles.css icon(none)
      odd.txt
    .env ## C# settings
    "Team Drive"
        "Q1.pdf"
)");
    const auto& t = as_tree(r);
    ASSERT_EQ(t.entries.size(), 8u);
    const auto& src = t.entries[0];
    EXPECT_EQ(src.name, "src");
    EXPECT_TRUE(src.folder);
    const auto& app = t.entries[1];
    EXPECT_EQ(app.name, "App.tsx");
    EXPECT_EQ(app.icon, "logos:react");
    EXPECT_EQ(app.description, "main component");
    EXPECT_TRUE(app.highlight);
    EXPECT_EQ(app.parent, 0u);
    EXPECT_EQ(t.entries[2].name, "My Notes.md");
    EXPECT_EQ(t.entries[3].icon, "none");
    // Indented between two levels: inside the nearest less indented entry.
    EXPECT_EQ(t.entries[4].parent, 0u);
    EXPECT_EQ(t.entries[5].name, ".env");
    EXPECT_EQ(t.entries[5].description, "C# settings");
    EXPECT_EQ(t.entries[5].parent, treeview::Entry::kNoParent);
    EXPECT_TRUE(t.entries[6].folder); // it holds an entry
    EXPECT_EQ(t.entries[7].parent, 6u);
}

TEST(TreeViewParser, ReadsBoxDrawnTreesAndIconSettings) {
    auto r = test::must_parse("---\nconfig:\n  treeView:\n    showIcons: true\n"
                              "    extensionIcons:\n      .txt: none\n---\n"
                              "treeView-beta\n"
                              "project/\n"
                              "├── src/\n"
                              "│   └── main.c\n"
                              "│\n"
                              "└── notes.txt\n");
    const auto& t = as_tree(r);
    EXPECT_TRUE(t.show_icons);
    ASSERT_EQ(t.entries.size(), 4u);
    EXPECT_EQ(t.entries[1].name, "src");
    EXPECT_EQ(t.entries[1].parent, 0u);
    EXPECT_EQ(t.entries[2].parent, 1u);
    EXPECT_EQ(t.entries[3].parent, 0u);
    EXPECT_EQ(t.configured_icons[3], "none");
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    EXPECT_EQ(l.rows[3].icon, treeview::Icon::none);
    EXPECT_EQ(l.rows[2].icon, treeview::Icon::file);
    EXPECT_EQ(l.rows[1].icon, treeview::Icon::folder);
}

TEST(TreeViewParser, RejectsWhatTheGrammarDoesNot) {
    const test::ErrorCase cases[] = {
        {"treeView-beta src", 1, 15},         {"treeView-beta\n", 2, 1},
        {"treeView-beta\n  \"open", 2, 8},    {"treeView-beta\n  \"a\" b", 2, 7},
        {"treeView-beta\n  a icon(x", 2, 11}, {"treeView-beta\n  a icon()", 2, 10},
        {"treeView-beta\n  a :::", 2, 8},     {"treeView-beta\n  /", 2, 3},
        {"treeView-beta\n    a\n  b", 3, 3},
    };
    test::expect_parse_errors(cases);
}

TEST(TreeViewLayout, RowsIndentByDepthAndLinesJoinFoldersToEntries) {
    auto r = test::must_parse("treeView-beta\n a/\n  b/\n   c\n  d ## note\n e\n");
    auto laid = test::lay_out(r);
    const auto& l = as_laid(*laid);
    ASSERT_EQ(l.rows.size(), 5u);
    for (size_t i = 1; i < l.rows.size(); ++i)
        EXPECT_GT(l.rows[i].y, l.rows[i - 1].y);
    EXPECT_GT(l.rows[1].x, l.rows[0].x);
    EXPECT_GT(l.rows[2].x, l.rows[1].x);
    EXPECT_EQ(l.rows[3].x, l.rows[1].x);
    EXPECT_EQ(l.rows[4].x, l.rows[0].x);
    // a joins b and d; b joins c; the line of a ends at d, its last entry.
    ASSERT_EQ(l.connectors.size(), 2u);
    EXPECT_EQ(l.connectors[0].ticks.size(), 2u);
    EXPECT_EQ(l.connectors[0].y1, l.rows[3].y);
    EXPECT_LT(l.connectors[0].x, l.rows[1].x);
    EXPECT_EQ(l.connectors[1].ticks.size(), 1u);
    EXPECT_GT(l.description_x, l.rows[2].name_x);
    EXPECT_LE(l.rows.back().y + l.row_h / 2, l.height());
}

TEST(TreeViewSvg, EscapesTextsAndDrawsTheCorpus) {
    auto r = test::must_parse("treeView-beta\n  <a>&/\n    \"b's\" ## x<y\n");
    std::string svg = render_svg(*test::lay_out(r), Theme::modern());
    EXPECT_EQ(test::check_svg(svg), "");
    for (const char* s : {">&lt;a&gt;&amp;<", ">b&apos;s<", ">x&lt;y<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    std::vector<std::string> corpus;
    test::add_corpus_sources(corpus, "treeView-");
    ASSERT_FALSE(corpus.empty());
    for (const std::string& s : corpus) {
        SCOPED_TRACE(s);
        EXPECT_EQ(test::check_svg(render_svg(*test::lay_out(test::must_parse(s)), Theme::modern())),
                  "");
    }
}
