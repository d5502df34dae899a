#include "UpdateManifest.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateManifest, DecodesAllFiveKeysAndIgnoresExtraOnes) {
    const auto manifest = UpdateManifest::decode(R"({
        "version": "1.4.0", "url": "https://example.test/Sorbak-1.4.0.zip",
        "sha256": "ABCDEF", "notes": "Yenilikler", "pub_date": "2026-01-02T03:04:05Z",
        "extra": [1, 2]})",
                                                 nullptr);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.4.0");
    EXPECT_EQ(manifest->url, QUrl("https://example.test/Sorbak-1.4.0.zip"));
    EXPECT_EQ(manifest->sha256, "ABCDEF");
    EXPECT_EQ(manifest->notes, "Yenilikler");
    EXPECT_EQ(manifest->pubDate, "2026-01-02T03:04:05Z");
    EXPECT_FALSE(manifest->size); // optional
}

TEST(UpdateManifest, ReadsTheOptionalArchiveSizeAsWholeBytes) {
    const QByteArray keys =
        R"("version":"1.0.0","url":"https://h/a.zip","sha256":"x","notes":"","pub_date":"d")";
    struct {
        const char* size;
        std::optional<qint64> expected; // nothing: the manifest is refused
    } const cases[] = {
        {"0", 0},
        {"123456789", 123456789},
        {"9007199254740992", 9007199254740992},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e300", std::nullopt},
        {"\"100\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        QString error;
        const auto manifest =
            UpdateManifest::decode("{" + keys + ",\"size\":" + c.size + "}", &error);
        if (c.expected) {
            ASSERT_TRUE(manifest) << c.size << ": " << error.toStdString();
            EXPECT_EQ(manifest->size, c.expected) << c.size;
        } else {
            EXPECT_FALSE(manifest) << c.size;
            EXPECT_EQ(error, "manifest: \"size\" is not a whole number of bytes") << c.size;
        }
    }
}

TEST(UpdateManifest, RefusesIncompleteOrMistypedDocumentsWithAReason) {
    struct {
        const char* body;
        const char* reason;
    } const cases[] = {
        {R"({"version":"1.0.0","url":"https://h/a.zip","sha256":"x","pub_date":"d"})",
         "missing key \"notes\""},
        {R"({"url":"https://h/a.zip","sha256":"x","notes":"","pub_date":"d"})",
         "missing key \"version\""},
        {R"({"version":1,"url":"https://h/a.zip","sha256":"x","notes":"","pub_date":"d"})",
         "\"version\" is not a string"},
        {R"({"version":"1.0.0","url":"https://h/a.zip","sha256":null,"notes":"","pub_date":"d"})",
         "\"sha256\" is not a string"},
        {R"({"version":"1.0.0","url":"a.zip","sha256":"x","notes":"","pub_date":"d"})",
         "\"url\" is not an absolute URL"},
        {R"({"version":"1.0.0","url":"","sha256":"x","notes":"","pub_date":"d"})",
         "\"url\" is not an absolute URL"},
        {R"({"version":"1.0.0","url":"https://h/a b%zz","sha256":"x","notes":"","pub_date":"d"})",
         "\"url\" is not an absolute URL"},
        {R"({"Version":"1.0.0","url":"https://h/a.zip","sha256":"x","notes":"","pub_date":"d"})",
         "missing key \"version\""}, // keys are exact, no case or style conversion
        {R"([1, 2])", "not a JSON object"},
        {R"({"version": )", "manifest: "},
        {"", "manifest: "},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(UpdateManifest::decode(c.body, &error)) << c.body;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.body << " -> " << error.toStdString();
    }
}

} // namespace
