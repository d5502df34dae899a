// sorbak-bundle: the maker's tool for release bundles (keys, signing, zip, manifest).
// packaging/make-release drives it; see packaging/RELEASING.md.

#include "BundleInfo.h"
#include "BundleSignature.h"
#include "BundleSigner.h"
#include "Semver.h"
#include "Sha256.h"
#include "UpdateOutcome.h"
#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage: sorbak-bundle keygen KEY_FILE\n"
    "       sorbak-bundle public-key KEY_FILE\n"
    "       sorbak-bundle sign KEY_FILE BUNDLE_DIR\n"
    "       sorbak-bundle verify PUBLIC_KEY_HEX BUNDLE_DIR\n"
    "       sorbak-bundle version BUNDLE_DIR\n"
    "       sorbak-bundle zip BUNDLE_DIR OUT.zip\n"
    "       sorbak-bundle manifest VERSION ARCHIVE_URL ARCHIVE NOTES_FILE OUT.json\n";

int fail(const QString& message) {
    std::fprintf(stderr, "sorbak-bundle: %s\n", qPrintable(message));
    return 1;
}

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

int keygen(const QString& keyFile) {
    QString error;
    if (!BundleSigner::writeNewKeyFile(keyFile, &error)) return fail(error);
    const auto secretKey = BundleSigner::readKeyFile(keyFile, &error);
    if (!secretKey) return fail(error);
    print(BundleSigner::publicKeyHex(*secretKey));
    return 0;
}

int publicKey(const QString& keyFile) {
    QString error;
    const auto secretKey = BundleSigner::readKeyFile(keyFile, &error);
    if (!secretKey) return fail(error);
    print(BundleSigner::publicKeyHex(*secretKey));
    return 0;
}

int sign(const QString& keyFile, const QString& bundleDir) {
    QString error;
    const auto secretKey = BundleSigner::readKeyFile(keyFile, &error);
    if (!secretKey) return fail(error);
    if (!BundleSigner::sign(bundleDir, *secretKey, &error)) return fail(error);
    return 0;
}

int verify(const QString& publicKeyHex, const QString& bundleDir) {
    try {
        BundleSignature::verify(bundleDir, publicKeyHex);
    } catch (const UpdateFailure& failure) {
        return fail(failure.description);
    }
    print(QStringLiteral("signature valid"));
    return 0;
}

// Prints the bundle's version after checking that bundle.json names our bundle and a version
// the updater can compare.
int version(const QString& bundleDir) {
    if (BundleInfo::identifier(bundleDir) != QStringView(BundleInfo::kIdentifier))
        return fail(bundleDir + QStringLiteral(": bundle.json does not name com.wrenfold.sorbak"));
    const auto text = BundleInfo::version(bundleDir);
    if (!text || !Semver::parse(*text) || text->trimmed() != *text)
        return fail(bundleDir + QStringLiteral(": bundle.json has no version X.Y.Z"));
    print(*text);
    return 0;
}

int zip(const QString& bundleDir, const QString& outFile) {
    QString error;
    const auto entries =
        ZipWriter::entriesOf(bundleDir, QFile::encodeName(QFileInfo(bundleDir).fileName()), &error);
    if (!entries) return fail(error);
    const auto archive = ZipWriter::pack(*entries, &error);
    if (!archive || !writeFile(outFile, *archive, &error)) return fail(error);
    return 0;
}

int manifest(const QStringList& args) {
    const QString& version = args[0];
    const QUrl url(args[1], QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return fail(args[1] + QStringLiteral(": not an absolute URL"));
    const auto digest = Sha256::hexOfFile(args[2]);
    if (!digest) return fail(QStringLiteral("cannot read ") + args[2]);
    QString notes;
    if (args[3] != u"-") {
        QFile notesFile(args[3]);
        if (!notesFile.open(QIODevice::ReadOnly))
            return fail(args[3] + QStringLiteral(": ") + notesFile.errorString());
        notes = QString::fromUtf8(notesFile.readAll()).trimmed();
    }
    const QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("sha256"), *digest},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("pub_date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        // The updater's cap for the download; clients that predate it ignore it.
        {QStringLiteral("size"), static_cast<double>(QFileInfo(args[2]).size())},
    };
    QString error;
    if (!writeFile(args[4], QJsonDocument(object).toJson(QJsonDocument::Indented), &error))
        return fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == u"keygen" && args.size() == 1) return keygen(args[0]);
    if (command == u"public-key" && args.size() == 1) return publicKey(args[0]);
    if (command == u"sign" && args.size() == 2) return sign(args[0], args[1]);
    if (command == u"verify" && args.size() == 2) return verify(args[0], args[1]);
    if (command == u"version" && args.size() == 1) return version(args[0]);
    if (command == u"zip" && args.size() == 2) return zip(args[0], args[1]);
    if (command == u"manifest" && args.size() == 5) return manifest(args);
    std::fputs(kUsage, stderr);
    return 2;
}
