#include "BundleSignature.h"
#include "BundleSigner.h"
#include "TestBundle.h"
#include "UpdateOutcome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

namespace {

QString verifyText(const QString& bundle, const QString& key) {
    try {
        BundleSignature::verify(bundle, key);
    } catch (const UpdateFailure& failure) {
        return failure.description;
    }
    return QStringLiteral("valid");
}

// Re-signs a hand-written list, so that only the list's format is at fault.
void signList(const QString& bundle, const QByteArray& list, const QByteArray& secretKey) {
    TestBundle::writeFile(QDir(bundle).filePath(BundleSignature::kListPath), list);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(list.constData()),
                         static_cast<unsigned long long>(list.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    TestBundle::writeFile(QDir(bundle).filePath(BundleSignature::kSignaturePath), signature);
}

class BundleSignatureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        bundle_ = dir_.filePath("Sorbak");
        resetBundle();
    }
    void resetBundle() {
        QDir(bundle_).removeRecursively();
        QFile::remove(dir_.filePath("bundle.json"));
        TestBundle::write(bundle_, "1.4.0");
        QString error;
        ASSERT_TRUE(BundleSigner::sign(bundle_, keys_.secretKey, &error)) << error.toStdString();
    }
    QString path(const char* relative) const { return QDir(bundle_).filePath(relative); }

    QTemporaryDir dir_;
    QString bundle_;
    TestKeys keys_ = TestKeys::generate();
};

TEST_F(BundleSignatureTest, SignedBundleVerifiesAndListsEveryOtherFileSorted) {
    EXPECT_EQ(verifyText(bundle_, keys_.publicHex), "valid");
    EXPECT_EQ(verifyText(bundle_, keys_.publicHex.toUpper()), "valid");
    const QByteArray list = TestBundle::readFile(path(BundleSignature::kListPath));
    const QList<QByteArray> lines = list.trimmed().split('\n');
    QList<QByteArray> paths;
    for (const auto& line : lines)
        paths.append(line.mid(66));
    EXPECT_EQ(paths, (QList<QByteArray>{"bin/sorbak", "bundle.json",
                                        "share/applications/com.wrenfold.sorbak.desktop",
                                        "share/icons/hicolor/scalable/apps/sorbak.svg",
                                        "share/mime/packages/sorbak.xml",
                                        "share/systemd/user/sorbak-update.timer",
                                        "share/thumbnailers/sorbak.thumbnailer"}));
}

TEST_F(BundleSignatureTest, EachFaultHasItsOwnOutcome) {
    const QByteArray goodList = TestBundle::readFile(path(BundleSignature::kListPath));
    const QByteArray digestOfJson = goodList.mid(goodList.indexOf("  bundle.json") - 64, 64);
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString key;
        const char* expected;
    };
    const QString key = keys_.publicHex;
    const Case cases[] = {
        {"no list", [&] { QFile::remove(path(BundleSignature::kListPath)); }, key, "unsigned"},
        {"empty key", [] {}, QString(), "bad requirement"},
        {"short key", [] {}, key.left(62), "bad requirement"},
        {"key not hex", [] {}, QString(key).replace(0, 1, "g"), "bad requirement"},
        {"no signature", [&] { QFile::remove(path(BundleSignature::kSignaturePath)); }, key,
         "signature check failed (1)"},
        {"short signature",
         [&] { TestBundle::writeFile(path(BundleSignature::kSignaturePath), "abc"); }, key,
         "signature check failed (1)"},
        {"other maker", [] {}, TestKeys::generate().publicHex, "signature check failed (2)"},
        {"list edited after signing",
         [&] { TestBundle::writeFile(path(BundleSignature::kListPath), goodList + goodList); }, key,
         "signature check failed (2)"},
        {"unsorted list",
         [&] {
             const auto lines = goodList.trimmed().split('\n');
             signList(bundle_, lines[1] + '\n' + lines[0] + '\n', keys_.secretKey);
         },
         key, "signature check failed (3)"},
        {"dot-dot in list",
         [&] { signList(bundle_, digestOfJson + "  ../bundle.json\n", keys_.secretKey); }, key,
         "signature check failed (3)"},
        {"list names itself",
         [&] { signList(bundle_, digestOfJson + "  signature/files.sha256\n", keys_.secretKey); },
         key, "signature check failed (3)"},
        {"listed file missing", [&] { QFile::remove(path("share/mime/packages/sorbak.xml")); }, key,
         "signature check failed (4)"},
        {"extra file", [&] { TestBundle::writeFile(path("bin/helper"), "x"); }, key,
         "signature check failed (5)"},
        {"extra file beside the signature",
         [&] { TestBundle::writeFile(path("signature/notes.txt"), "x"); }, key,
         "signature check failed (5)"},
        {"tampered file", [&] { TestBundle::writeFile(path("bin/sorbak"), "#!/bin/sh\nrm\n"); },
         key, "signature check failed (6)"},
        {"link in bundle", [&] { QFile::link(path("bin/sorbak"), path("bin/sorbak-link")); }, key,
         "signature check failed (8)"},
        {"listed file replaced by a link",
         [&] {
             QFile::rename(path("bundle.json"), path("../bundle.json"));
             QFile::link(dir_.filePath("bundle.json"), path("bundle.json"));
         },
         key, "signature check failed (8)"},
    };
    for (const auto& c : cases) {
        resetBundle(); // a freshly signed bundle for each case
        c.damage();
        EXPECT_EQ(verifyText(bundle_, c.key), c.expected) << c.name;
    }
}

TEST(BundleSigner, ReadsOpenSslEd25519KeysAsTheSameKeyPair) {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("key.pem");
    ASSERT_EQ(QProcess::execute(openssl, {"genpkey", "-algorithm", "ed25519", "-out", keyFile}), 0);
    QProcess pub;
    pub.start(openssl, {"pkey", "-in", keyFile, "-pubout", "-outform", "DER"});
    ASSERT_TRUE(pub.waitForFinished());
    const QByteArray der = pub.readAllStandardOutput();
    ASSERT_GE(der.size(), 32);

    QString error;
    const auto secretKey = BundleSigner::readKeyFile(keyFile, &error);
    ASSERT_TRUE(secretKey) << error.toStdString();
    EXPECT_EQ(BundleSigner::publicKeyHex(*secretKey), QString::fromLatin1(der.right(32).toHex()));
}

TEST(BundleSigner, NewKeyFilesArePrivateAndNeverOverwritten) {
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("release.key");
    QString error;
    ASSERT_TRUE(BundleSigner::writeNewKeyFile(keyFile, &error)) << error.toStdString();
    EXPECT_EQ(QFile::permissions(keyFile) & 0x0077, 0); // no group or other bits
    const QByteArray first = TestBundle::readFile(keyFile);
    EXPECT_FALSE(BundleSigner::writeNewKeyFile(keyFile, &error));
    EXPECT_EQ(TestBundle::readFile(keyFile), first);
    EXPECT_TRUE(BundleSigner::readKeyFile(keyFile, &error)) << error.toStdString();
}

} // namespace
