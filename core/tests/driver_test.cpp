// Decoding, line endings, the meta line, front matter and plain-text documents.
#include "test_support.h"

#include "build/front_matter_rows.h"
#include "build/text_rules.h"
#include "decode/decode.h"
#include "ir/utf8.h"
#include "render.h"

#include <gtest/gtest.h>

using namespace sorbak;
using namespace sorbak::test;

namespace {

// The document text without its meta line.
std::string body_text(const Document& doc) {
    std::string out;
    for (const Para& p : doc.paras)
        if (p.head.kind != ParaKind::meta) out += text_of(doc, p);
    return out;
}

} // namespace

TEST(Utf16Len, CountsCodeUnits) {
    EXPECT_EQ(utf16_len(""), 0u);
    EXPECT_EQ(utf16_len("é"), 1u);
    EXPECT_EQ(utf16_len("€"), 1u);
    EXPECT_EQ(utf16_len("😀"), 2u);
    EXPECT_EQ(utf16_len("a😀é"), 4u);
    // Long strings are counted sixteen bytes at a time: every alignment of every length.
    const std::string pieces[] = {"a", "é", "€", "😀", "\n"};
    const uint32_t units[] = {1, 1, 1, 2, 1};
    std::string s;
    uint32_t expected = 0;
    for (int i = 0; i < 200; ++i) {
        s += pieces[(i * 7) % 5];
        expected += units[(i * 7) % 5];
        ASSERT_EQ(utf16_len(s), expected) << s;
    }
    // Long enough for the per-lane counters to be summed on the way.
    std::string accents, faces;
    for (int i = 0; i < 5000; ++i) accents += "é", faces += "😀";
    EXPECT_EQ(utf16_len(accents), 5000u);
    EXPECT_EQ(utf16_len(faces), 10000u);
}

TEST(Utf8Validity, SequencesAtEveryOffsetAroundTheSixteenByteWindows) {
    // ASCII is skipped sixteen bytes at a time in vector builds and byte by byte otherwise:
    // a sequence must be judged the same wherever it falls, at a window's edge, split by it,
    // or cut short by the end of the text.
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"\xC3\xA9", true},          {"\xE2\x82\xAC", true},     {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},              {"\xE2\x82", false},         {"\xF0\x9F\x98", false},
        {"\x80", false},              {"\xBF", false},              {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},     {"\xED\xA0\x80", false},     {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false}, {"\xFF", false},              {"\xC3\x28", false},
    };
    for (const Case& c : cases) {
        for (size_t before = 0; before <= 40; ++before) {
            for (size_t after : {0, 1, 15, 16, 17}) {
                const std::string s =
                    std::string(before, 'a') + std::string(c.bytes) + std::string(after, 'z');
                ASSERT_EQ(is_valid_utf8(s), c.valid) << "before " << before << " after " << after;
            }
        }
    }
}

TEST(Driver, EmptyFileIsTheMetaLineAlone) {
    Document doc = md("");
    EXPECT_EQ(doc.text, "0 kelime · 1 dk okuma\n");
    ASSERT_EQ(doc.paras.size(), 1u);
    EXPECT_EQ(doc.paras[0].head.kind, ParaKind::meta);
    EXPECT_EQ(doc.paras[0].start, 0u);
    EXPECT_EQ(doc.paras[0].len, 22u);
    ASSERT_EQ(doc.spans.size(), 1u);
    EXPECT_EQ(doc.spans[0].style, SpanStyle::muted);
    EXPECT_EQ(doc.spans[0].len, 21u);
    EXPECT_EQ(doc.words, 0u);
    EXPECT_FALSE(doc.raw);
}

TEST(Driver, DecodesEveryAcceptedEncoding) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("\xFF\xFE" "A\0B\0", 6), "AB\n"},
        {std::string("\xFE\xFF\0A", 4), "A\n"},
        {"\xFF\xFE" "A", ""},                                  // odd length: the last byte is lost
        {"\xFE\xFF", ""},                                      // an empty big-endian file
        {"\xEF\xBB\xBFx", "x\n"},                              // UTF-8 byte order mark dropped
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b\n"},                  // invalid UTF-8 repaired
        {"a\xE2\x82", "a\xEF\xBF\xBD\n"},                      // truncated sequence
        {std::string("\xFF\xFE\x00\xD8" "A\0", 6), "\xEF\xBF\xBD" "A\n"}, // lone high surrogate
        {std::string("\xFF\xFE\x00\xDC", 4), "\xEF\xBF\xBD\n"},           // lone low surrogate
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "😀\n"},            // a surrogate pair
    };
    for (const Case& c : cases) {
        Document doc = md(c.bytes);
        EXPECT_EQ(body_text(doc), c.text) << c.bytes;
        EXPECT_EQ(check_invariants(doc), "");
    }
}

// A large file that already is the text the parser reads is read in place, not copied.
TEST(Driver, PlainUtf8IsReadInPlace) {
    const std::string plain = std::string("# Başlık\n\0text\n", 16);
    EXPECT_EQ(SourceText(plain).view().data(), plain.data());
    EXPECT_EQ(SourceText(plain).view(), plain);
    for (std::string decoded : {"\xEF\xBB\xBFx", "a\r\nb", "a\xFF"}) {
        SourceText source(decoded);
        EXPECT_NE(source.view().data(), decoded.data()) << decoded;
        EXPECT_TRUE(is_valid_utf8(source.view()));
        EXPECT_EQ(source.view().find('\r'), std::string_view::npos);
    }
}

TEST(Driver, CarriageReturnsBecomeLineFeeds) {
    EXPECT_EQ(md("a\r\nb\rc").text, md("a\nb\nc").text);
    EXPECT_EQ(md("```\r\nx\r\r\n```").text, md("```\nx\n\n```").text);
}

TEST(Driver, MetaLineFollowsTheFirstTitleOrComesFirst) {
    struct Case {
        const char* source;
        size_t meta_index;
    } cases[] = {
        {"# Title\n\ntext", 1},
        {"## Sub\n\ntext", 0},
        {"text\n\n# Title", 0},
        {"---\na: b\n---\ntext", 1},
        {"---\na: b\n---\n# Title", 2},
        {"Title\n=====\n\ntext", 1}, // a setext heading counts too
    };
    for (const Case& c : cases) {
        Document doc = md(c.source);
        ASSERT_LT(c.meta_index, doc.paras.size()) << c.source;
        EXPECT_EQ(doc.paras[c.meta_index].head.kind, ParaKind::meta) << c.source;
        EXPECT_EQ(paras_of(doc, ParaKind::meta).size(), 1u) << c.source;
    }
    // Only the first heading of a document that begins with one carries the meta line.
    Document two = md("# A\n\n# B");
    EXPECT_EQ(para_texts(two), (std::vector<std::string>{"A\n", "2 kelime · 1 dk okuma\n", "B\n"}));
}

TEST(Driver, ReadingTimeRoundsUpToWholeMinutes) {
    auto words = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "w ";
        return s;
    };
    EXPECT_EQ(para_texts(md(words(200)))[0], "200 kelime · 1 dk okuma\n");
    EXPECT_EQ(para_texts(md(words(201)))[0], "201 kelime · 2 dk okuma\n");
}

TEST(Driver, CountsWordsInTextNodesOnly) {
    struct Case {
        const char* source;
        size_t words;
    } cases[] = {
        {"snake_case_word", 1},         // text the parser split is counted whole
        {"foo*bar*", 2},                // split by markup: two words
        {"a\xC2\xA0" "b\xE3\x80\x80" "c", 3}, // no-break and ideographic spaces separate
        {"`code span` text", 1},
        {"```\ncode block\n```", 0},
        {"<div>html</div>", 0},
        {"---\ntitle: x\n---\n", 0},
        {"[link text](u) ![alt words](i.png)", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(md(c.source).words, c.words) << c.source;
    EXPECT_EQ(count_words("  a  b\tc\n"), 3u);
}

TEST(Driver, WordCountAgreesWithACharacterByCharacterCount) {
    // Text is counted sixteen bytes at a time: compare with the plain definition on text
    // that puts every kind of blank at every position, in short and in long runs without a
    // possible wide space (which take the fast path throughout, past its counters' limit).
    const std::string pieces[] = {"a", " ", "\t", "\n", "\r", "\x0B", "\x0C", "\x08", "\x0E",
                                  "\x1F", "!", "é", "😀", "~", "\xC2\xA0", "\xE3\x80\x80"};
    const bool blank[] = {false, true, true, true, true, true, true, false, false,
                          false, false, false, false, false, true, true};
    uint32_t seed = 1;
    for (int round = 0; round < 320; ++round) {
        const bool long_run = round >= 300;
        const size_t choices = long_run || round % 3 == 0 ? 14 : 16; // 14: no wide spaces
        std::string s;
        size_t expected = 0;
        bool in_word = false;
        const int len = long_run ? 3000 + round * 7 : round % 60;
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            size_t pick = (seed >> 16) % choices;
            s += pieces[pick];
            if (!blank[pick] && !in_word) ++expected;
            in_word = !blank[pick];
        }
        EXPECT_EQ(count_words(s), expected) << round;
    }
    std::string dense;
    for (int k = 0; k < 5000; ++k) dense += "a ";
    EXPECT_EQ(count_words(dense), 5000u) << "a word starting in every other byte, long";
}

// Validation skips ASCII sixteen bytes at a time; every ill-formed sequence is still found,
// wherever it falls, as decoding character by character finds it.
TEST(Driver, Utf8ValidationAgreesWithDecoding) {
    const std::string pieces[] = {"a",        "bcdefghijklmnop", "é",       "€",   "😀",
                                  "\xEF\xBF\xBD", "\xFF",            "\xC0\xAF", "\xE0\x9F\x80",
                                  "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xF0\x9F"};
    const auto decodes_cleanly = [](std::string_view s) {
        for (size_t i = 0; i < s.size();) {
            size_t before = i;
            if (next_code_point(s, i) == 0xFFFD && s.substr(before, i - before) != "\xEF\xBF\xBD")
                return false;
        }
        return true;
    };
    uint32_t seed = 7;
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        const int len = round % 50;
        const size_t choices = round % 4 == 0 ? std::size(pieces) : 5; // mostly well-formed
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += pieces[(seed >> 16) % choices];
        }
        if (round % 5 == 0 && !s.empty()) s.pop_back(); // cut a sequence short at the end
        ASSERT_EQ(is_valid_utf8(s), decodes_cleanly(s)) << round;
    }
}

TEST(Driver, FrontMatterRows) {
    std::vector<FrontMatterRow> rows =
        front_matter_rows("---\ntitle: Hello\ntags:\n  - x\n  - y\nbad key: z\nno colon here\n---\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].key, "title");
    EXPECT_EQ(rows[0].value, "Hello");
    EXPECT_EQ(rows[1].key, "tags");
    EXPECT_EQ(rows[1].value, "x, y");
    EXPECT_FALSE(rows[2].key);
    EXPECT_EQ(rows[2].value, "bad key: z");
    EXPECT_FALSE(rows[3].key);
    EXPECT_EQ(rows[3].value, "no colon here");

    Document doc = md("---\ntitle: Hello\nnote\n---\nBody");
    std::vector<Para> fm = paras_of(doc, ParaKind::frontMatter);
    ASSERT_EQ(fm.size(), 2u);
    EXPECT_EQ(text_of(doc, fm[0]), "title\tHello\n");
    EXPECT_EQ(text_of(doc, fm[1]), "\tnote\n");
    ASSERT_FALSE(spans_of(doc, SpanStyle::muted).empty());
    EXPECT_EQ(text_of(doc, spans_of(doc, SpanStyle::muted)[0]), "title");
    // The block is not Markdown: its lines never show as paragraphs.
    EXPECT_EQ(paras_of(doc, ParaKind::body).size(), 1u);
}

TEST(Driver, FrontMatterNeedsBothDelimiters) {
    Document doc = md("---\ntitle: x\n\ntext");
    EXPECT_TRUE(paras_of(doc, ParaKind::frontMatter).empty());
    EXPECT_EQ(paras_of(doc, ParaKind::rule).size(), 1u);
}

TEST(Driver, PlainTextAboveTheThreshold) {
    std::string exact(plain_text_threshold, 'a');
    for (size_t i = 80; i < exact.size(); i += 81) exact[i] = '\n';
    Document parsed = md(exact);
    EXPECT_FALSE(parsed.raw);

    std::string over = exact + "b";
    Document doc = md(over);
    EXPECT_TRUE(doc.raw);
    EXPECT_EQ(text_of(doc, doc.paras[0]), "Dosya çok büyük, düz metin gösteriliyor.\n");
    EXPECT_EQ(doc.paras[0].head.kind, ParaKind::notice);
    EXPECT_EQ(check_invariants(doc), "");
    for (size_t i = 1; i < doc.paras.size(); ++i) EXPECT_EQ(doc.paras[i].head.kind, ParaKind::body);
    EXPECT_EQ(doc.words, count_words(over));
}

TEST(Driver, PlainTextChunksSplitAtLineFeeds) {
    Document one = raw(std::string(20000, 'x'), false);
    ASSERT_EQ(one.paras.size(), 1u);
    EXPECT_EQ(one.paras[0].len, 20001u);

    std::string text(20000, 'x');
    text[9000] = '\n';
    Document two = raw(text, false);
    ASSERT_EQ(two.paras.size(), 2u);
    EXPECT_EQ(two.paras[0].len, 9001u);  // 9000 characters and the chunk's own line feed
    EXPECT_EQ(two.paras[1].len, 11000u); // the split line feed is not duplicated
    EXPECT_EQ(two.text.size(), 20001u);

    Document empty = raw("", true);
    ASSERT_EQ(empty.paras.size(), 2u); // the notice and one empty chunk
    EXPECT_EQ(empty.paras[1].len, 1u);
}
