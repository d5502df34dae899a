// Link targets, images and wiki links: the strings built, and what the disk is asked.
#include "test_support.h"

#include "build/builder.h"
#include "resolve/paths.h"
#include "resolve/resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorbak;
using namespace sorbak::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBox = "\xEF\xBF\xBC"; // U+FFFC
constexpr uint64_t MiB = 1024 * 1024;

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "sorbak-resolve-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

private:
    std::string path_;
};

void make_file(const std::string& path, uint64_t size = 0) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path).flush();
    fs::resize_file(path, size); // sparse: costs no disk
}

Builder builder_in(const std::string& dir) {
    Resolver r;
    r.base_dir = dir;
    return Builder(0, std::move(r), std::nullopt);
}

// The text and the one span that image() appended.
struct Shown {
    std::string text;
    SpanStyle style;
};
Shown show_image(Builder& b, std::string_view source, std::string_view alt) {
    const size_t from = b.text.size();
    const size_t spans = b.spans.size();
    b.image(source, alt);
    EXPECT_EQ(b.spans.size(), spans + 1);
    return {b.text.substr(from), b.spans.back().style};
}

} // namespace

TEST(Resolve, HasScheme) {
    for (auto [s, want] : {std::pair{"https://x", true},
                           {"mailto:a@b", true},
                           {"C:\\x", true},
                           {"note:1", true},
                           {"a+b-c.d:x", true},
                           {"", false},
                           {":x", false},
                           {"1a:x", false},
                           {"a b:x", false},
                           {"a/b:c", false},
                           {"abc", false},
                           {"#a:b", false}})
        EXPECT_EQ(has_scheme(s), want) << s;
}

TEST(Resolve, PercentDecode) {
    using P = std::pair<std::string_view, std::string_view>;
    for (auto [s, want] : {P{"%41", "A"},
                           {"a%20b", "a b"},
                           {"%c3%A9", "é"},
                           {"%4", "%4"},
                           {"x%", "x%"},
                           {"%zz", "%zz"},
                           {"%%41", "%A"},
                           {"%FF", "\uFFFD"},
                           {"%00", std::string_view("\0", 1)}})
        EXPECT_EQ(percent_decode(s), want) << s;
}

TEST(Resolve, FileUrlEncodesEveryOtherByte) {
    EXPECT_EQ(file_url("/d/a b/é-x_y.~z", std::nullopt), "file:///d/a%20b/%C3%A9-x_y.~z");
    EXPECT_EQ(file_url("/d/x?#%", std::string_view("a b")), "file:///d/x%3F%23%25#a b");
    EXPECT_EQ(file_url("/d", std::string_view()), "file:///d#");
    // A name that is not UTF-8 keeps its bytes, or the link would name another file.
    EXPECT_EQ(file_url("/\xFF", std::nullopt), "file:///%FF");
    EXPECT_EQ(file_url(std::string_view("/a\0b", 4), std::nullopt), "file:///a%00b");
}

TEST(Resolve, LinkHref) {
    Resolver r;
    r.base_dir = "/d";
    for (auto [dest, want] : {
             std::pair{"#intro", "#intro"},
             {"mailto:x y", "mailto:x y"},
             {"https://e.com/a b", "https://e.com/a b"},
             {"other.md", "file:///d/other.md"},
             {"sub/My%20File.md#Part%202", "file:///d/sub/My%20File.md#Part%202"},
             {"../x.md", "file:///d/../x.md"},
             {"/etc/hosts", "file:///etc/hosts"},
             {"%2Fetc%2Fhosts", "file:///etc/hosts"},
             {"", "file:///d/"},
             {"#", "#"},
             {"a.md#", "file:///d/a.md#"},
             {"~/x.md", "file:///d/~/x.md"},
             {"%4", "file:///d/%254"},
             {"%FE.md", "file:///d/%EF%BF%BD.md"},
             {"x%00y", "file:///d/x%00y"},
         })
        EXPECT_EQ(r.link_href(dest), want) << dest;
}

TEST(Resolve, PathHelpers) {
    for (auto [p, ext] : {std::pair<const char*, const char*>{"a/b.md", "md"},
                          {"v1.2 notes", "2 notes"},
                          {"draft.", ""},
                          {".profile", nullptr},
                          {"a.b/c", nullptr},
                          {"..", nullptr},
                          {"x.png/", "png"}}) {
        auto got = path_extension(p);
        if (ext) {
            ASSERT_TRUE(got) << p;
            EXPECT_EQ(*got, ext) << p;
        } else {
            EXPECT_FALSE(got) << p;
        }
    }
    EXPECT_EQ(parent_dir("/a/b"), std::optional<std::string_view>("/a"));
    EXPECT_EQ(parent_dir("/a/"), std::optional<std::string_view>("/"));
    EXPECT_EQ(parent_dir("/"), std::nullopt);
    EXPECT_TRUE(same_dir("/home/u/", "/home//u"));
    EXPECT_FALSE(same_dir("/home/u", "home/u"));
    EXPECT_FALSE(same_dir("/home/u", "/home/u2"));
}

// Wiki links: a tree tmp/top/mid/doc-dir with pages at different heights.
class WikiLinks : public ::testing::Test {
protected:
    TempDir tmp;
    std::string top = tmp / "top";
    std::string mid = top + "/mid";
    std::string here = mid + "/here";
    void SetUp() override { fs::create_directories(here); }
    Resolver resolver(std::optional<std::string> root = std::nullopt) {
        Resolver r;
        r.base_dir = here;
        r.root_dir = std::move(root);
        return r;
    }
};

TEST_F(WikiLinks, FoundNextToTheDocumentAndAbove) {
    make_file(top + "/Page.md");
    make_file(here + "/Local.md");
    make_file(mid + "/v1.2 notes");
    Resolver r = resolver();
    EXPECT_EQ(r.wiki_link("Page"), file_url(top + "/Page.md", std::nullopt));
    EXPECT_EQ(r.wiki_link("  Local  "), file_url(here + "/Local.md", std::nullopt));
    EXPECT_EQ(r.wiki_link("Page#Setup"), file_url(top + "/Page.md", std::string_view("Setup")));
    EXPECT_EQ(r.wiki_link("Page# a b"), file_url(top + "/Page.md", std::string_view(" a b")));
    // A page that already has an extension is looked for as written.
    EXPECT_EQ(r.wiki_link("v1.2 notes"), file_url(mid + "/v1.2 notes", std::nullopt));
    EXPECT_EQ(r.wiki_link("Missing"), std::nullopt);
    EXPECT_EQ(r.wiki_link("#Setup"), std::nullopt);
    EXPECT_EQ(r.wiki_link("   "), std::nullopt);
    EXPECT_EQ(r.wiki_link(""), std::nullopt);
}

TEST_F(WikiLinks, OnlyRegularFilesCount) {
    fs::create_directories(top + "/Dir.md");
    make_file(tmp / "elsewhere.md");
    fs::create_symlink(tmp / "elsewhere.md", top + "/Linked.md");
    fs::create_symlink(tmp / "gone.md", top + "/Dangling.md");
    Resolver r = resolver();
    EXPECT_EQ(r.wiki_link("Dir"), std::nullopt);
    EXPECT_EQ(r.wiki_link("Linked"), file_url(top + "/Linked.md", std::nullopt));
    EXPECT_EQ(r.wiki_link("Dangling"), std::nullopt);
}

TEST_F(WikiLinks, SearchStopsAfterTheRepositoryRoot) {
    make_file(top + "/Page.md");
    make_file(mid + "/Near.md");
    fs::create_directories(mid + "/.git");
    Resolver r = resolver();
    EXPECT_EQ(r.wiki_link("Page"), std::nullopt);                             // above the root
    EXPECT_EQ(r.wiki_link("Near"), file_url(mid + "/Near.md", std::nullopt)); // in it

    // A ".git" file (a worktree) stops the search as well; a dangling link does not.
    fs::remove_all(mid + "/.git");
    make_file(here + "/.git");
    EXPECT_EQ(resolver().wiki_link("Near"), std::nullopt);
    fs::remove(here + "/.git");
    fs::create_symlink(tmp / "nowhere", here + "/.git");
    EXPECT_EQ(resolver().wiki_link("Page"), file_url(top + "/Page.md", std::nullopt));
}

TEST_F(WikiLinks, SearchStopsAtHome) {
    make_file(top + "/Page.md");
    EXPECT_EQ(resolver(mid + "/").wiki_link("Page"), std::nullopt);
    EXPECT_EQ(resolver(top).wiki_link("Page"), file_url(top + "/Page.md", std::nullopt));
}

TEST_F(WikiLinks, AtMostEightDirectories) {
    std::string deep = tmp.path();
    for (int i = 1; i <= 8; ++i)
        deep += "/d" + std::to_string(i);
    fs::create_directories(deep);
    make_file(tmp / "d1/Eighth.md");
    make_file(tmp / "Ninth.md");
    Resolver r;
    r.base_dir = deep; // d8: d8, d7, …, d1 are the eight searched
    EXPECT_EQ(r.wiki_link("Eighth"), file_url(tmp / "d1/Eighth.md", std::nullopt));
    EXPECT_EQ(r.wiki_link("Ninth"), std::nullopt);
}

TEST_F(WikiLinks, AnswersAreCachedPerTarget) {
    Resolver r = resolver();
    for (int i = 0; i < 10000; ++i)
        EXPECT_EQ(r.wiki_link("Later"), std::nullopt);
    // Created after the first lookup: the cached answer stands, so the disk was asked once.
    make_file(here + "/Later.md");
    EXPECT_EQ(r.wiki_link("Later"), std::nullopt);
    EXPECT_EQ(r.wiki_cache.size(), 1u);
    EXPECT_EQ(resolver().wiki_link("Later"), file_url(here + "/Later.md", std::nullopt));
}

TEST_F(WikiLinks, HostileTargetsFindNothing) {
    Resolver r = resolver();
    EXPECT_EQ(r.wiki_link(std::string(1 << 20, 'a')), std::nullopt);
    make_file(here + "/x.md");
    EXPECT_EQ(r.wiki_link(std::string_view("x.md\0.md", 8)), std::nullopt);
}

// Images.
class Images : public ::testing::Test {
protected:
    TempDir tmp;
    Builder b = builder_in(tmp.path());
};

TEST_F(Images, LocalFilesOfKnownTypesAreAttached) {
    make_file(tmp / "photo.JPG", 1 * MiB);
    make_file(tmp / "sub dir/é.webp", 10);
    make_file(tmp / "photo.txt", 10);
    make_file(tmp / "photo.tif", 10);
    fs::create_directories(tmp / "dir.png");
    ASSERT_EQ(mkfifo((tmp / "pipe.png").c_str(), 0600), 0);

    Shown s = show_image(b, "photo.JPG", "x");
    EXPECT_EQ(s.text, kBox);
    EXPECT_EQ(s.style, SpanStyle::attachment);
    ASSERT_EQ(b.images.size(), 1u);
    EXPECT_EQ(b.images[0].form, Image::Form::file);
    EXPECT_EQ(b.images[0].path, tmp / "photo.JPG");
    EXPECT_EQ(b.spans.back().arg, 0u);
    EXPECT_EQ(b.spans.back().len, 1u);

    s = show_image(b, "sub%20dir/%C3%A9.webp#frag", "");
    EXPECT_EQ(s.style, SpanStyle::attachment);
    EXPECT_EQ(b.images.back().path, tmp / "sub dir/é.webp");
    EXPECT_EQ(b.spans.back().arg, 1u);

    for (const char* source : {"photo.txt", "photo.tif", "dir.png", "pipe.png", "missing.png",
                               "https://e.com/photo.png", "data:image/png;base64,AAAA"}) {
        s = show_image(b, source, " A cat\n");
        EXPECT_EQ(s.text, "A cat") << source;
        EXPECT_EQ(s.style, SpanStyle::imageAlt) << source;
    }
    EXPECT_EQ(show_image(b, "missing.png", " \t").text, "resim");
    EXPECT_EQ(b.images.size(), 2u);
}

TEST_F(Images, AbsolutePathsAndLinksAreFollowedButNulsAreNot) {
    make_file(tmp / "real.png", 5);
    fs::create_symlink(tmp / "real.png", tmp / "link.png");
    make_file(tmp / "secret", 5);
    EXPECT_EQ(show_image(b, tmp / "real.png", "").style, SpanStyle::attachment);
    EXPECT_EQ(show_image(b, "link.png", "").style, SpanStyle::attachment);
    // "%00" would cut the path short at the system call and name "secret" instead.
    EXPECT_EQ(show_image(b, "secret%00.png", "alt").text, "alt");
    EXPECT_EQ(show_image(b, std::string(10000, 'a') + ".png", "alt").text, "alt");
}

TEST_F(Images, TwentyMebibytesPerDocument) {
    make_file(tmp / "a.png", 15 * MiB);
    make_file(tmp / "b.png", 15 * MiB);
    make_file(tmp / "c.png", 5 * MiB);
    make_file(tmp / "d.png", 1);
    EXPECT_EQ(show_image(b, "a.png", "a").style, SpanStyle::attachment);
    EXPECT_EQ(show_image(b, "b.png", "b").text, "b");
    EXPECT_EQ(show_image(b, "c.png", "c").style, SpanStyle::attachment); // exactly 20 MiB
    EXPECT_EQ(b.image_bytes, 20 * MiB);
    EXPECT_EQ(show_image(b, "d.png", "d").text, "d"); // one byte too many
    // An image seen before is answered again without counting twice.
    EXPECT_EQ(show_image(b, "a.png", "a").style, SpanStyle::attachment);
    EXPECT_EQ(b.images.size(), 3u);
    EXPECT_EQ(b.spans.back().arg, 2u);
    EXPECT_EQ(b.image_bytes, 20 * MiB);
    // A different spelling of the same file is a new source and counts again.
    EXPECT_EQ(show_image(b, "./c.png", "c").text, "c");
}

TEST_F(Images, ManyImagesStayWithinTheBudgetAndAskTheDiskOncePerSource) {
    make_file(tmp / "big.png", 1 * MiB);
    for (int i = 0; i < 10000; ++i)
        b.image("missing.png", "");
    std::string source = "big.png";
    for (int i = 0; i < 100; ++i, source = "./" + source)
        b.image(source, "");
    EXPECT_LE(b.image_bytes, 20 * MiB);
    EXPECT_EQ(b.images.size(), 20u);
    // Created after the first lookup: cached answers stand.
    make_file(tmp / "missing.png", 1);
    b.image("missing.png", "");
    EXPECT_EQ(b.images.size(), 20u);
}
