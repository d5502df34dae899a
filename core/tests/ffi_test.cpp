// The C interface: records, packing, NUL safety, ownership and concurrent use.
#include "test_support.h"

#include "ffi/c_records.h"
#include "sorbak.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

using namespace sorbak;

namespace {

// Renders through the C entry point with no options, using a default path. An empty source still
// gets a non-null data pointer, a static byte, because null data makes sorbak_render return null,
// as the next test checks.
SorbakDocument* render_c(std::string_view source, const char* path = "/tmp/doc.md") {
    static const uint8_t empty = 0;
    const uint8_t* data = source.empty() ? &empty : reinterpret_cast<const uint8_t*>(source.data());
    return sorbak_render(data, source.size(), path, nullptr);
}

// The text between two UTF-16 offsets of a rendered document.
std::string utf16_slice(const SorbakDocument* d, uint32_t start, uint32_t len) {
    std::string out;
    uint32_t unit = 0;
    // Walks the UTF-8 text by lead byte: below 0x80 is one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. A four-byte character advances the unit count by two. A character is kept
    // when its first unit lies in [start, start + len). For "😀a", slice(2, 1) gives "a".
    for (size_t i = 0; i < d->text_len;) {
        const auto lead = static_cast<unsigned char>(d->text[i]);
        const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (unit >= start && unit < start + len) out.append(d->text + i, bytes);
        unit += bytes == 4 ? 2 : 1;
        i += bytes;
    }
    return out;
}

} // namespace

TEST(CInterface, MissingArgumentsGiveNull) {
    // Null data or a null path yields null, and both free functions accept null.
    EXPECT_EQ(sorbak_render(nullptr, 0, "/x.md", nullptr), nullptr);
    uint8_t byte = 'a';
    EXPECT_EQ(sorbak_render(&byte, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(sorbak_render_diagram(nullptr, 0, nullptr), nullptr);
    sorbak_free(nullptr);
    sorbak_free_diagram(nullptr);
}

TEST(CInterface, EmptyFile) {
    SorbakDocument* d = render_c("");
    ASSERT_NE(d, nullptr);
    // The middle dot is two UTF-8 bytes but one UTF-16 unit, so the 23-byte line is 22 units long.
    // The single span, 21 units, stops before the line feed.
    EXPECT_EQ(std::string(d->text, d->text_len), "0 kelime · 1 dk okuma\n");
    ASSERT_EQ(d->para_count, 1u);
    EXPECT_EQ(d->paras[0].kind, 2);
    EXPECT_EQ(d->paras[0].len, 22u);
    ASSERT_EQ(d->span_count, 1u);
    EXPECT_EQ(d->spans[0].style, 10);
    EXPECT_EQ(d->words, 0u);
    EXPECT_EQ(d->raw, 0);
    EXPECT_EQ(d->link_count, 0u);
    sorbak_free(d);
}

TEST(CInterface, TableCellPacking) {
    // 131092 is 2 << 16 | 1 << 4 | 2 << 1: the second field from bit 16, the third from bit 4, the
    // fourth from bit 1, and the flag in bit 0.
    EXPECT_EQ(ffi::pack_cell({0, 2, 1, 2, false}), 131092u);
    EXPECT_EQ(ffi::pack_cell({0, 0, 0, 0, true}), 1u);
    // Too large to pack: rows wrap, columns saturate, and neither spills into other fields.
    EXPECT_EQ(ffi::pack_cell({0, 65536 + 3, 0, 0, false}), 3u << 16);
    // The third field saturates at 4095, a 12-bit field, leaving the fourth field and the flag
    // intact.
    EXPECT_EQ(ffi::pack_cell({0, 0, 5000, 3, true}), 4095u << 4 | 3u << 1 | 1u);

    SorbakDocument* d = render_c("| a | b |\n|-|-|\n| 1 | 2 |\n| 3 | 4 |");
    const SorbakPara* cell = nullptr;
    // The loop keeps the last paragraph of kind 9 it meets. The table has one header row and two
    // body rows, which gives the three rows checked below.
    for (size_t i = 0; i < d->para_count; ++i)
        if (d->paras[i].kind == 9) cell = &d->paras[i];
    ASSERT_NE(cell, nullptr); // the last cell: row 2, column 1
    EXPECT_EQ(cell->arg, 0u);
    EXPECT_EQ(cell->arg2, 2u << 16 | 1u << 4);
    ASSERT_EQ(d->table_count, 1u);
    EXPECT_EQ(d->tables[0].columns, 2u);
    EXPECT_EQ(d->tables[0].rows, 3u);
    sorbak_free(d);
}

TEST(CInterface, LinksImagesAndNamesAreCopiedNulSafe) {
    Document doc = test::md("x");
    // Three spans with one target still make three link entries, in span order.
    for (int i = 0; i < 3; ++i) {
        // Each link span's arg indexes doc.links, so three spans need three entries even when
        // their targets are equal.
        doc.spans.push_back({SpanStyle::link, 0, 1, uint32_t(doc.links.size())});
        doc.links.push_back("https://example.org");
    }
    Image file;
    file.path = std::string("/tmp/a\xFF" "b.png");
    doc.images.push_back(file);
    Image pending;
    pending.form = Image::Form::pendingDiagram;
    pending.code = "graph TD";
    doc.images.push_back(pending);
    Image svg;
    svg.form = Image::Form::svg;
    svg.light = "<svg/>";
    svg.dark = "<svg id=\"d\"/>";
    svg.width = 10;
    svg.height = 20;
    doc.images.push_back(svg);
    // The anchor name holds an embedded NUL. The C copy replaces it with U+FFFD so that the name
    // survives as a C string, while a file path keeps its raw bytes.
    doc.anchors.push_back({std::string("a\0b", 3), 0});

    // Converts a hand-built document directly; the result is released with sorbak_free like a
    // rendered one.
    SorbakDocument* d = ffi::to_c(doc);
    ASSERT_EQ(d->link_count, 3u);
    std::vector<uint32_t> args;
    for (size_t i = 0; i < d->span_count; ++i)
        if (d->spans[i].style == 8) args.push_back(d->spans[i].arg);
    EXPECT_EQ(args, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_STREQ(d->links[2], "https://example.org");

    ASSERT_EQ(d->image_count, 3u);
    // A file path keeps its bytes (a name need not be UTF-8), so that it can be opened.
    EXPECT_STREQ(d->images[0].path, "/tmp/a\xFF"
                                    "b.png");
    // Each image form fills only its own fields and leaves the others null.
    EXPECT_EQ(d->images[0].code, nullptr);
    EXPECT_EQ(d->images[0].light, nullptr);
    EXPECT_EQ(d->images[1].path, nullptr);
    EXPECT_EQ(std::string(d->images[1].code, d->images[1].code_len), "graph TD");
    EXPECT_EQ(d->images[2].path, nullptr);
    EXPECT_EQ(d->images[2].code, nullptr);
    // SVG text is handed over as bytes with a length, hence the cast.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->images[2].dark), d->images[2].dark_len),
              "<svg id=\"d\"/>");
    EXPECT_EQ(d->images[2].width, 10u);
    EXPECT_EQ(d->images[2].height, 20u);
    ASSERT_EQ(d->anchor_count, 1u);
    EXPECT_STREQ(d->anchors[0].name, "a\xEF\xBF\xBD" "b");
    sorbak_free(d);
}

TEST(CInterface, APathThatIsNotUtf8StillRenders) {
    SorbakDocument* d = render_c("# x", "/tmp/\xFF/doc.md");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->anchor_count, 1u);
    sorbak_free(d);
}

TEST(CInterface, ImagesAndWikiLinksResolveAgainstThePathsOwnBytes) {
    // A folder whose name is not UTF-8: the files in it are found and named byte for byte.
    std::string tmpl = (std::filesystem::temp_directory_path() / "sorbak-ffi-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so tmpl ends up holding the created folder's name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string dir = tmpl + "/\xFF\xFEsayfa";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/resim.png") << "png";
    std::ofstream(dir + "/Sayfa.md") << "# Sayfa";

    SorbakDocument* d =
        render_c("![r](resim.png) [[Sayfa]] [bağ](<a b.md>)", (dir + "/doc.md").c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->image_count, 1u);
    ASSERT_NE(d->images[0].path, nullptr);
    EXPECT_EQ(std::string(d->images[0].path), dir + "/resim.png");
    std::vector<std::string> links(d->links, d->links + d->link_count);
    // In file URLs the non-UTF-8 bytes become %FF%FE and the space in "a b.md" becomes %20. The
    // wiki link [[Sayfa]] resolves to Sayfa.md in the same folder.
    const std::string url = "file://" + tmpl + "/%FF%FEsayfa/";
    EXPECT_EQ(links, (std::vector<std::string>{url + "Sayfa.md", url + "a%20b.md"}));
    sorbak_free(d);
    std::filesystem::remove_all(tmpl);
}

TEST(CInterface, RendersConcurrentlyWithTheSameResults) {
    // Strikethrough and bare web addresses included: the parser recognises them through a
    // table that each parse changes while it runs.
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += "# Heading " + std::to_string(i) +
                  "\n\n- item *em* `code` ~~gone~~ www.example.org\n- [x] task\n\n"
                  "| a | b |\n|-|-|\n| 1 ~~x~~ | 2 |\n\n";
    // A single-threaded render gives the reference text and counts that every concurrent render
    // must match.
    SorbakDocument* reference = render_c(source);
    std::string expected(reference->text, reference->text_len);
    size_t paras = reference->para_count, spans = reference->span_count;
    sorbak_free(reference);

    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each thread writes only its own slot of ok, and all threads are joined before ok is
        // read.
        threads.emplace_back([&, t] {
            int good = 0;
            for (int i = 0; i < 20; ++i) {
                SorbakDocument* d = render_c(source);
                good += std::string(d->text, d->text_len) == expected && d->para_count == paras &&
                        d->span_count == spans;
                sorbak_free(d);
            }
            ok[size_t(t)] = good;
        });
    }
    for (std::thread& th : threads) th.join();
    for (int good : ok) EXPECT_EQ(good, 20);
}

TEST(CInterface, WikiLinksInTableCellsKeepTheWholeCell) {
    struct Case {
        const char* cell;
        const char* shown;
    };
    const Case cases[] = {
        {"bak [[Sayfa]] sonra", "bak Sayfa sonra"},
        {"[[Sayfa]]", "Sayfa"},
        {"[[Sayfa\\|başlık]] ve [[Öteki]]!", "başlık ve Öteki!"},
        {"*vurgu [[Sayfa]] içinde* son", "vurgu Sayfa içinde son"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // The case text fills the first body cell. The escaped pipe in "\\|" stays inside the cell
        // instead of splitting it.
        const std::string source = std::string("| a | b |\n|-|-|\n| ") + c.cell + " | x |\n";
        SorbakDocument* d = render_c(source);
        ASSERT_NE(d, nullptr);
        std::vector<std::string> cells;
        for (size_t i = 0; i < d->para_count; ++i)
            if (d->paras[i].kind == 9) {
                std::string text = utf16_slice(d, d->paras[i].start, d->paras[i].len);
                // Trailing line feeds and spaces are trimmed so that only the shown cell text is
                // compared.
                while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                    text.pop_back();
                cells.push_back(text);
            }
        EXPECT_EQ(cells, (std::vector<std::string>{"a", "b", c.shown, "x"}));
        // The page does not exist next to the document: each link is shown as unresolved.
        size_t unresolved = 0;
        for (size_t i = 0; i < d->span_count; ++i)
            if (d->spans[i].style == 11) ++unresolved;
        // One style-11 span is expected per wiki link in the cell: two when the cell also links
        // Öteki, otherwise one.
        EXPECT_EQ(unresolved, std::string(c.cell).find("Öteki") != std::string::npos ? 2u : 1u);
        sorbak_free(d);
    }
}
