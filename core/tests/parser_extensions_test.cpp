// What our parser adds to CommonMark beyond the GitHub example files: alerts, wiki links,
// footnote names and numbers, task items, table padding, and text that must never be lost.
#include "html_writer.h"
#include "markdown/node.h"
#include "markdown/parser/parse.h"
#include "markdown/parser/tree.h"

#include <gtest/gtest.h>

#include <string>

using namespace sorbak;

namespace {

std::string html(const std::string& markdown) {
    md::Pool pool;
    return test::to_html(md::parse_markdown(markdown, pool));
}

} // namespace

TEST(ParserExtensions, CasesAsHtml) {
    const struct {
        const char* markdown;
        const char* html;
    } cases[] = {
        // Wiki links: target and label, inline markup in the label, in table cells, after "!".
        {"[[Kurulum]]", "<p><a href=\"Kurulum\" class=\"wiki\">Kurulum</a></p>\n"},
        {"[[Page|the *setup*]] x",
         "<p><a href=\"Page\" class=\"wiki\">the <em>setup</em></a> x</p>\n"},
        {"| a |\n|---|\n| [[P|**b**]] |",
         "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><a "
         "href=\"P\" class=\"wiki\"><strong>b</strong></a></td>\n</tr>\n</tbody>\n</table>\n"},
        {"![[resim]]", "<p>!<a href=\"resim\" class=\"wiki\">resim</a></p>\n"},
        // Not wiki links: escaped, in code, empty target, across a line, a defined reference.
        {"\\[\\[a]]", "<p>[[a]]</p>\n"},
        {"`[[a]]`", "<p><code>[[a]]</code></p>\n"},
        {"[[ |x]]", "<p>[[ |x]]</p>\n"},
        {"[[a\nb]]", "<p>[[a\nb]]</p>\n"},
        {"[[a]]\n\n[a]: /u", "<p>[<a href=\"/u\">a</a>]</p>\n"},
        // Alerts: any letter case, a title, an escaped marker, at depth; not mid-paragraph.
        {"> [!note]\n> metin", "<blockquote>\n<p>metin</p>\n</blockquote>\n"},
        {"> \\[!TIP] Başlık\n> metin", "<blockquote>\n<p>metin</p>\n</blockquote>\n"},
        {"> a [!NOTE]", "<blockquote>\n<p>a [!NOTE]</p>\n</blockquote>\n"},
        {"> [!NOTED]", "<blockquote>\n<p>[!NOTED]</p>\n</blockquote>\n"},
        // Footnotes: numbered by first reference, labels without regard to case, unused
        // definitions dropped, a reference without a definition stays text.
        {"b[^B] a[^a] b[^b]\n\n[^a]: A\n[^b]: B\n[^c]: C",
         "<p>b<sup class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">1</a></sup> a<sup "
         "class=\"footnote-ref\"><a href=\"#fn2\" id=\"fnref2\">2</a></sup> b<sup "
         "class=\"footnote-ref\"><a href=\"#fn1\" id=\"fnref1\">1</a></sup></p>\n<section "
         "class=\"footnotes\">\n<ol>\n<li id=\"fn1\">\n<p>B <a href=\"#fnref1\" "
         "class=\"footnote-backref\">↩</a></p>\n</li>\n<li id=\"fn2\">\n<p>A <a "
         "href=\"#fnref2\" class=\"footnote-backref\">↩</a></p>\n</li>\n</ol>\n</section>\n"},
        {"x[^yok]", "<p>x[^yok]</p>\n"},
        // A footnote-like reference broken by a line break keeps every character.
        {"Bkz. [^not\nçalışıyor] burada.", "<p>Bkz. [^not\nçalışıyor] burada.</p>\n"},
        // Task items need the blank after the box.
        {"- [x] bitti\n- [ ] yapılacak\n- [x]yok",
         "<ul>\n<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> bitti</li>\n<li><input "
         "disabled=\"\" type=\"checkbox\"> yapılacak</li>\n<li>[x]yok</li>\n</ul>\n"},
        // Bare addresses: a version after "@" is no e-mail address; trailing ";" goes.
        {"paket@1.2.0 ve a@b.com",
         "<p>paket@1.2.0 ve <a href=\"mailto:a@b.com\">a@b.com</a></p>\n"},
        {"https://a.org/x;", "<p><a href=\"https://a.org/x\">https://a.org/x</a>;</p>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(html(c.markdown), c.html) << c.markdown;
}

TEST(ParserExtensions, AlertCarriesTypeAndTitle) {
    auto doc = md::ParsedDocument::parse("> [!WARNING] *Dikkat* et\n> metin\n");
    md::Node alert = doc->root().first_child();
    ASSERT_EQ(alert.kind(), md::Kind::alert);
    EXPECT_EQ(alert.alert_type(), AlertType::warning);
    EXPECT_EQ(alert.alert_title(), "Dikkat et");
}

TEST(ParserExtensions, FootnoteNamesAreTheDefinitionsLabels) {
    auto doc = md::ParsedDocument::parse("a[^Not]\n\n[^not]: metin\n");
    md::Node ref, def;
    md::visit_descendants(doc->root(), [&](md::Node n) {
        if (n.kind() == md::Kind::footnote_reference) ref = n;
        if (n.kind() == md::Kind::footnote_definition) def = n;
        return true;
    });
    ASSERT_TRUE(ref && def);
    EXPECT_EQ(ref.footnote_name(), "not");
    EXPECT_EQ(def.footnote_name(), "not");
    EXPECT_EQ(ref.footnote_number(), 1u);
}

// A header of n columns followed by n one-cell rows would be n² cells if every row were
// padded; padding stops at a budget of the document's size, after which short rows keep
// their own cells.
TEST(ParserExtensions, TablePaddingStaysWithinBudget) {
    const size_t n = 4000;
    std::string text = "|";
    for (size_t i = 0; i < n; ++i)
        text += "a|";
    text += "\n|";
    for (size_t i = 0; i < n; ++i)
        text += "-|";
    text += "\n";
    for (size_t i = 0; i < n; ++i)
        text += "x\n";
    md::Pool pool;
    const md::TNode* table = md::parse_markdown(text, pool)->first;
    ASSERT_EQ(table->kind, md::Kind::table);
    size_t cells = 0, rows = 0, padded_rows = 0;
    for (const md::TNode* row = table->first; row; row = row->next, ++rows) {
        size_t k = 0;
        for (const md::TNode* c = row->first; c; c = c->next)
            ++k;
        cells += k;
        if (rows > 0 && k == n) ++padded_rows;
        if (rows > 0) {
            EXPECT_TRUE(k == 1 || k == n) << "row " << rows;
        }
    }
    EXPECT_EQ(rows, n + 1);
    const size_t budget = std::max<size_t>(10000, text.size());
    EXPECT_LE(cells, n + n + budget);
    EXPECT_GT(padded_rows, 0u); // small tables are still padded
}
