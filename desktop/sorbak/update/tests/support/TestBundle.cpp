#include "TestBundle.h"

#include "ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sodium.h>

TestKeys TestKeys::generate() {
    EXPECT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(publicKey, reinterpret_cast<unsigned char*>(secretKey.data()));
    return {secretKey,
            QString::fromLatin1(
                QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex())};
}

QByteArray TestBundle::program(const QString& version) {
    return "#!/bin/sh\necho 'Sorbak " + version.toUtf8() + "'\n";
}

void TestBundle::writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray TestBundle::readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestBundle::write(const QString& dir, const QString& version, const QString& identifier) {
    const QDir bundle(dir);
    if (!version.isEmpty())
        writeFile(bundle.filePath("bundle.json"),
                  QStringLiteral("{\"identifier\": \"%1\", \"version\": \"%2\"}\n")
                      .arg(identifier, version)
                      .toUtf8());
    writeFile(bundle.filePath("bin/sorbak"), program(version));
    QFile::setPermissions(bundle.filePath("bin/sorbak"),
                          QFile::permissions(bundle.filePath("bin/sorbak")) | QFile::ExeOwner |
                              QFile::ExeGroup | QFile::ExeOther);
    writeFile(bundle.filePath("share/applications/com.wrenfold.sorbak.desktop"),
              "[Desktop Entry]\nType=Application\nName=Sorbak\nExec=" +
                  QFile::encodeName(bundle.filePath("bin/sorbak")) + " %F\n");
    writeFile(bundle.filePath("share/mime/packages/sorbak.xml"), "<mime-info/>\n");
    writeFile(bundle.filePath("share/thumbnailers/sorbak.thumbnailer"), "[Thumbnailer Entry]\n");
    writeFile(bundle.filePath("share/systemd/user/sorbak-update.timer"), "[Timer]\n");
    writeFile(bundle.filePath("share/icons/hicolor/scalable/apps/sorbak.svg"), "<svg/>\n");
}

QByteArray TestBundle::zip(const QString& dir, const QByteArray& rootName) {
    QString error;
    const auto entries = ZipWriter::entriesOf(dir, rootName, &error);
    EXPECT_TRUE(entries.has_value()) << error.toStdString();
    if (!entries) return {};
    const auto archive = ZipWriter::pack(*entries, &error);
    EXPECT_TRUE(archive.has_value()) << error.toStdString();
    return archive.value_or(QByteArray());
}
