#include "CoreBridge.h"

#include <sorbak.h>

#include <gtest/gtest.h>

namespace {

TEST(CoreBridgeTest, CopiesEveryRecord) {
    const char text[] = "a\0b \xC3\xA7\xFF\n"; // a NUL inside, "ç", one ill-formed byte
    const SorbakSpan spans[] = {{0, 3, 1, 0}, {4, 1, 8, 0xFFFFFFFFu}};
    const SorbakPara paras[] = {{0, 7, 9, 2, 4000000000u, (3u << 16) | (1u << 4) | (2u << 1) | 1u}};
    const SorbakTable tables[] = {{3, 5}};
    const uint8_t light[] = "<svg light/>";
    const uint8_t dark[] = "<svg dark/>";
    const char code[] = "graph TD; A-->B;xx";
    const SorbakImage images[] = {
        {"/tmp/resim ş.png", nullptr, 0, nullptr, 0, code, 5, 0, 0}, // path wins
        {nullptr, nullptr, 0, nullptr, 0, code, 16, 0, 0},
        {nullptr, light, 12, dark, 11, nullptr, 0, 640, 480},
    };
    const SorbakAnchor anchors[] = {{"başlık", 10}, {"diğer", 20}, {"başlık", 30}};
    const char* links[] = {"https://example.com", "#başlık"};
    SorbakDocument record{};
    record.text = text;
    record.text_len = sizeof text - 1;
    record.spans = spans;
    record.span_count = 2;
    record.paras = paras;
    record.para_count = 1;
    record.tables = tables;
    record.table_count = 1;
    record.images = images;
    record.image_count = 3;
    record.anchors = anchors;
    record.anchor_count = 3;
    record.links = links;
    record.link_count = 2;
    record.words = 42;
    record.raw = 7;

    const CoreDocument doc = CoreDocument::fromRecord(&record);
    EXPECT_EQ(doc.text.size(), 7);
    EXPECT_EQ(doc.text.at(1), QChar(0)) << "a NUL stays part of the text";
    EXPECT_EQ(doc.text.mid(2, 4), QStringLiteral("b ç\uFFFD"));
    EXPECT_EQ(doc.spans, (QList<CoreSpan>{{0, 3, 1, 0}, {4, 1, 8, 4294967295}}));
    EXPECT_EQ(doc.paras, (QList<CorePara>{{0, 7, 9, 2, 4000000000, (3 << 16) | 16 | 4 | 1}}));
    EXPECT_EQ(doc.tables, (QList<CoreTable>{{3, 5}}));

    ASSERT_EQ(doc.images.size(), 3);
    const auto* file = std::get_if<CoreImage::File>(&doc.images[0].source);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->url, QUrl::fromLocalFile(QStringLiteral("/tmp/resim ş.png")));
    const auto* pending = std::get_if<CoreImage::PendingDiagram>(&doc.images[1].source);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->code, QStringLiteral("graph TD; A-->B;"));
    const auto* svg = std::get_if<CoreImage::Svg>(&doc.images[2].source);
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->light, QByteArray("<svg light/>"));
    EXPECT_EQ(svg->dark, QByteArray("<svg dark/>"));
    EXPECT_EQ(doc.images[2].width, 640);
    EXPECT_EQ(doc.images[2].height, 480);

    EXPECT_EQ(doc.anchors.size(), 2);
    EXPECT_EQ(doc.anchors.value(QStringLiteral("başlık")), 30) << "the later anchor wins";
    EXPECT_EQ(doc.links, (QStringList{"https://example.com", QStringLiteral("#başlık")}));
    EXPECT_EQ(doc.words, 42);
    EXPECT_TRUE(doc.raw);
}

// The text of a large file takes another way into the string; it must read the same, with
// characters beyond ASCII at every position of the sixteen-byte steps, and with ill-formed
// bytes (which the core never sends) too.
TEST(CoreBridgeTest, LargeTextConvertsLikeSmallText) {
    const QByteArray wellFormed = QByteArray("Ağaç 😀 x 中文 ") + QByteArray("abcdefghijklmnopq");
    const char ill[] = "a\0b \xC3\xA7\xFF \xF0\x9F\x98\x80 x\xE2\x82\n";
    const QByteArray illFormed(ill, sizeof ill - 1);
    for (const QByteArray& piece : {wellFormed, illFormed}) {
        QByteArray text;
        for (int k = 0; text.size() < 5 * 1024 * 1024; ++k)
            text += piece.left(piece.size() - k % 17); // shifts the next piece's alignment
        SorbakDocument record{};
        record.text = text.constData();
        record.text_len = size_t(text.size());
        const CoreDocument doc = CoreDocument::fromRecord(&record);
        ASSERT_EQ(doc.text.size(), QString::fromUtf8(text).size());
        EXPECT_TRUE(doc.text == QString::fromUtf8(text));
    }
}

TEST(CoreBridgeTest, NullRecordsGiveTheEmptyValues) {
    const CoreDocument doc = CoreDocument::fromRecord(nullptr);
    EXPECT_TRUE(doc.text.isEmpty());
    EXPECT_TRUE(doc.paras.isEmpty() && doc.spans.isEmpty() && doc.tables.isEmpty());
    EXPECT_TRUE(doc.images.isEmpty() && doc.anchors.isEmpty() && doc.links.isEmpty());
    EXPECT_EQ(doc.words, 0);
    EXPECT_FALSE(doc.raw);
    EXPECT_FALSE(CoreDiagram::fromRecord(nullptr).has_value());

    // A record that names anchors but has no array of them yields none.
    SorbakDocument record{};
    record.anchor_count = 3;
    EXPECT_TRUE(CoreDocument::fromRecord(&record).anchors.isEmpty());

    const uint8_t light[] = "L";
    SorbakDiagram diagram{light, 1, light, 1, 300, 200};
    const std::optional<CoreDiagram> copied = CoreDiagram::fromRecord(&diagram);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->light, QByteArray("L"));
    EXPECT_EQ(copied->width, 300);
    EXPECT_EQ(copied->height, 200);
}

TEST(CoreBridgeTest, DiagramCacheLocation) {
    struct Case {
        QString caches;
        bool sandboxed;
        QString expected; // empty: none
    };
    const Case cases[] = {
        {"/home/ali/.cache", true, "/home/ali/.cache/diagrams"},
        {"/home/ali/.cache/", false, "/home/ali/.cache/com.wrenfold.sorbak/diagrams"},
        {"/home/ali/.cache", false, "/home/ali/.cache/com.wrenfold.sorbak/diagrams"},
        {"", true, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const QUrl url = CoreBridge::diagramCache(c.caches, c.sandboxed);
        if (c.expected.isEmpty())
            EXPECT_TRUE(url.isEmpty());
        else
            EXPECT_EQ(url, QUrl::fromLocalFile(c.expected));
    }

    qputenv("XDG_CACHE_HOME", "/tmp/sorbak-test-cache");
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    qunsetenv("FLATPAK_ID");
    EXPECT_EQ(CoreBridge::diagramCache(),
              QUrl::fromLocalFile("/tmp/sorbak-test-cache/com.wrenfold.sorbak/diagrams"));
    qputenv("FLATPAK_ID", "com.wrenfold.sorbak");
    EXPECT_EQ(CoreBridge::diagramCache(), QUrl::fromLocalFile("/tmp/sorbak-test-cache/diagrams"));
    qunsetenv("FLATPAK_ID");
    qputenv("APP_SANDBOX_CONTAINER_ID", "x");
    EXPECT_EQ(CoreBridge::diagramCache(), QUrl::fromLocalFile("/tmp/sorbak-test-cache/diagrams"));
    qunsetenv("APP_SANDBOX_CONTAINER_ID");
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
