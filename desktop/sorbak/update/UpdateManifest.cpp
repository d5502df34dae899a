#include "UpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

bool readString(const QJsonObject& object, const char* key, QString* out, QString* error) {
    const auto value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        *error = QStringLiteral("manifest: missing key \"%1\"").arg(QLatin1String(key));
        return false;
    }
    if (!value.isString()) {
        *error = QStringLiteral("manifest: \"%1\" is not a string").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::decode(const QByteArray& body, QString* error) {
    QString ignored;
    if (!error) error = &ignored;
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("manifest: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("manifest: not a JSON object");
        return std::nullopt;
    }
    const auto object = document.object();
    UpdateManifest manifest;
    QString url;
    if (!readString(object, "version", &manifest.version, error) ||
        !readString(object, "url", &url, error) ||
        !readString(object, "sha256", &manifest.sha256, error) ||
        !readString(object, "notes", &manifest.notes, error) ||
        !readString(object, "pub_date", &manifest.pubDate, error))
        return std::nullopt;
    const auto size = object.value(QLatin1String("size"));
    if (!size.isUndefined()) {
        // JSON numbers are doubles: whole numbers are exact up to 2^53, far beyond any archive.
        const double bytes = size.toDouble(-1);
        if (!size.isDouble() || bytes < 0 || bytes > 9007199254740992.0 ||
            bytes != static_cast<double>(static_cast<qint64>(bytes))) {
            *error = QStringLiteral("manifest: \"size\" is not a whole number of bytes");
            return std::nullopt;
        }
        manifest.size = static_cast<qint64>(bytes);
    }
    manifest.url = QUrl(url, QUrl::StrictMode);
    if (url.isEmpty() || !manifest.url.isValid() || manifest.url.isRelative()) {
        *error = QStringLiteral("manifest: \"url\" is not an absolute URL");
        return std::nullopt;
    }
    return manifest;
}
