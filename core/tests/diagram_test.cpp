// Diagram rendering for the document: themes, the size read from the SVG, and the
// on-disk cache (names, format, corrupt files, pruning, concurrent writers).
#include "diagram/cache.h"
#include "diagram/diagram.h"
#include "diagram/theme.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace sorbak::diagram;
namespace fs = std::filesystem;


namespace {

const std::string kFlow = "flowchart LR\n  A[Start] -->|go| B{Check}\n  B --> C[Done]";

class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "sorbak-diagram-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename());
        return out;
    }

private:
    std::string path_;
};

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(DiagramThemes, PaletteSlotsReplaceTheModernColours) {
    const mermaid::Theme& light = light_theme();
    const mermaid::Theme& dark = dark_theme();
    struct Field {
        std::string mermaid::Theme::*field;
        const char *light, *dark;
    } fields[] = {
        {&mermaid::Theme::background, "#FFFFFF", "#15171B"},
        {&mermaid::Theme::tooltip_background, "#FFFFFF", "#15171B"},
        {&mermaid::Theme::node_fill, "#F5F5F7", "#1B1E23"},
        {&mermaid::Theme::secondary_fill, "#F2F2F4", "#232730"},
        {&mermaid::Theme::note_fill, "#F2F2F4", "#232730"},
        {&mermaid::Theme::text, "#1D1D1F", "#E6E9EF"},
        {&mermaid::Theme::node_border, "#D2D2D7", "#3A404A"},
        {&mermaid::Theme::cluster_border, "#D2D2D7", "#3A404A"},
        {&mermaid::Theme::note_border, "#D2D2D7", "#3A404A"},
        {&mermaid::Theme::line, "#86868B", "#7D8590"},
        {&mermaid::Theme::cluster_fill, "#FAFAFC", "#1B1E23"},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(light.*(f.field), f.light);
        EXPECT_EQ(dark.*(f.field), f.dark);
    }
    // Every colour field comes from a palette; nothing of the modern theme is left.
    mermaid::Theme copy = dark;
    copy.for_each_color([&](std::string& c) {
        EXPECT_NE(std::find(dark_palette.begin(), dark_palette.end(), c), dark_palette.end()) << c;
    });
    const mermaid::Theme modern = mermaid::Theme::modern();
    EXPECT_EQ(light.font_family, modern.font_family);
    EXPECT_EQ(dark.font_size, modern.font_size);
    EXPECT_EQ(dark.chart_colors, modern.chart_colors);
    EXPECT_EQ(&light_theme(), &light); // made once
}

TEST(DiagramCache, FileNameIsTheHashOfTheVersionedKey) {
    EXPECT_EQ(cache_path("graph TD\nA", "/c"), "/c/23bdcfe30bab2adc0000001c.svgpair");
    EXPECT_EQ(cache_path(kFlow, "/c"), cache_path(kFlow, "/c"));
    EXPECT_NE(cache_path(kFlow, "/c"), cache_path(kFlow + " ", "/c"));
}

TEST(DiagramCache, SizeComesFromTheOpeningTag) {
    struct Case {
        const char* svg;
        std::optional<std::pair<uint32_t, uint32_t>> size;
    } cases[] = {
        {R"(<svg xmlns="x" width="100.2" height="40" viewBox="0 0 1 1"><rect width="5"/></svg>)",
         std::pair{101u, 40u}},
        {R"(<svg width="-3" height="7.0000001">)", std::pair{0u, 8u}},
        {R"(<svg width="12" height="1e2">)", std::pair{12u, 100u}},
        {R"(<svg height="40"><rect width="5" height="5"/>)", std::nullopt}, // width not in the tag
        {R"(<svg width="wide" height="40">)", std::nullopt},
        {R"(<svg width="" height="40">)", std::nullopt},
        {R"(<svg width="10px" height="40">)", std::nullopt},
        {R"(<svgwidth="10" height="40">)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        auto s = svg_size(c.svg);
        ASSERT_EQ(s.has_value(), c.size.has_value());
        if (s) {
            EXPECT_EQ(std::pair(s->width, s->height), *c.size);
        }
    }
}

TEST(DiagramCache, ReadsTheHeaderAndBothSvgs) {
    TempDir dir;
    std::string path = cache_path("x", dir.path());
    struct Case {
        std::string bytes;
        std::optional<Pair> pair;
    } cases[] = {
        {"10 20 5\nabcdeXYZ", Pair{"abcde", "XYZ", 10, 20}},
        {"+10 +20 5\nabcde", Pair{"abcde", "", 10, 20}},
        {"10 20 0\n", Pair{"", "", 10, 20}},
        {"10 20 9\nabcde", std::nullopt},         // light part longer than the file
        {"10 20\nabcde", std::nullopt},           // field missing
        {"10 x 5\nabcde", std::nullopt},          // malformed field
        {"10 20 +5\nabcde", std::nullopt},        // sign only on width and height
        {"-1 20 5\nabcde", std::nullopt},         // not unsigned
        {"4294967296 20 5\nabcde", std::nullopt}, // beyond 32 bits
        {"10 20 5", std::nullopt},                // no header line
        {"10 20 2\n\xC3\x28XYZ", std::nullopt},   // light not UTF-8
        {"10 20 1\na\xFF", std::nullopt},         // dark not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        write(path, c.bytes);
        auto got = cached("x", dir.path());
        ASSERT_EQ(got.has_value(), c.pair.has_value());
        if (got) {
            EXPECT_EQ(got->light, c.pair->light);
            EXPECT_EQ(got->dark, c.pair->dark);
            EXPECT_EQ(got->width, c.pair->width);
            EXPECT_EQ(got->height, c.pair->height);
        }
    }
    EXPECT_FALSE(cached("x", std::nullopt));
    EXPECT_FALSE(cached("not stored", dir.path()));
}

TEST(DiagramRender, RendersStoresAndReadsBack) {
    EXPECT_TRUE(parses(kFlow));
    EXPECT_FALSE(parses("unknownDiagram\nA,B,10"));
    EXPECT_FALSE(parses("flowchart TD\nA -->"));

    TempDir dir;
    auto pair = render_diagram(kFlow, dir.path());
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->light.rfind("<svg ", 0), 0u);
    EXPECT_EQ(pair->dark.rfind("<svg ", 0), 0u);
    EXPECT_NE(pair->light, pair->dark);
    EXPECT_NE(pair->dark.find("#15171B"), std::string::npos);
    EXPECT_GT(pair->width, 100u);
    EXPECT_GT(pair->height, 20u);
    EXPECT_EQ(dir.files(), std::vector<std::string>{fs::path(cache_path(kFlow, "")).filename()});

    std::ifstream in(cache_path(kFlow, dir.path()), std::ios::binary);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, std::to_string(pair->width) + " " + std::to_string(pair->height) + " " +
                          std::to_string(pair->light.size()));
    auto hit = cached(kFlow, dir.path());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->light, pair->light);
    EXPECT_EQ(hit->dark, pair->dark);

    // A diagram that cannot be drawn yields nothing and stores nothing.
    EXPECT_FALSE(render_diagram("flowchart TD\nA -->", dir.path()));
    EXPECT_EQ(dir.files().size(), 1u);
    // Without a directory it still renders.
    EXPECT_TRUE(render_diagram(kFlow, std::nullopt));
}

TEST(DiagramRender, CorruptFileIsAMissAndGetsRewritten) {
    TempDir dir;
    std::string path = cache_path(kFlow, dir.path());
    write(path, "50 50 99999\n<svg");
    EXPECT_FALSE(cached(kFlow, dir.path()));
    auto pair = render_diagram(kFlow, dir.path());
    ASSERT_TRUE(pair);
    auto hit = cached(kFlow, dir.path());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->light, pair->light);
}

TEST(DiagramRender, UnusableCacheDirectoryDoesNotFailTheRender) {
    TempDir dir;
    std::string file = dir.path() + "/plain-file";
    write(file, "x");
    EXPECT_TRUE(render_diagram(kFlow, file + "/cache"));
}

TEST(DiagramRender, FullDirectoryLosesItsOldestFifth) {
    TempDir dir;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "old%04d.svgpair", i);
        std::string path = dir.path() + "/" + name;
        write(path, "1 1 0\n");
        // Distinct ages: old0000 is the oldest.
        struct utimbuf times {
            1000000 + i, 1000000 + i
        };
        ::utime(path.c_str(), &times);
    }
    ASSERT_TRUE(render_diagram(kFlow, dir.path()));
    auto files = dir.files();
    EXPECT_EQ(files.size(), 801u);
    EXPECT_FALSE(fs::exists(dir.path() + "/old0000.svgpair"));
    EXPECT_FALSE(fs::exists(dir.path() + "/old0199.svgpair"));
    EXPECT_TRUE(fs::exists(dir.path() + "/old0200.svgpair"));
    EXPECT_TRUE(fs::exists(cache_path(kFlow, dir.path())));
}

TEST(DiagramRender, ConcurrentRendersOfOneSourceAgree) {
    TempDir dir;
    std::vector<std::optional<Pair>> results(8);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < 8)
                std::this_thread::yield();
            results[t] = render_diagram(kFlow, dir.path());
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->light, results[0]->light);
        EXPECT_EQ(r->dark, results[0]->dark);
    }
    // One complete file, no temporary left behind.
    EXPECT_EQ(dir.files(), std::vector<std::string>{fs::path(cache_path(kFlow, "")).filename()});
    auto hit = cached(kFlow, dir.path());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->light, results[0]->light);
}
