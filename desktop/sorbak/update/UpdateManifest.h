#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The release description the update server publishes. All five keys are required (even the
// ones the updater does not read), so a truncated or hand-edited manifest is refused as a
// whole rather than half-used.
struct UpdateManifest {
    QString version;
    QUrl url; // absolute address of the release archive
    QString sha256;
    QString notes;
    QString pubDate; // JSON key "pub_date"
    // Optional "size": the archive's length in bytes, the download's cap. Clients that predate
    // it ignore it like any extra key.
    std::optional<qint64> size;

    // Decodes a manifest body; on failure returns nothing and sets error to a readable reason
    // (it becomes the updater's failure text).
    static std::optional<UpdateManifest> decode(const QByteArray& body, QString* error);
};
