#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The files last opened, most recent first, kept in the settings file under "recentFiles".
// Paths are the system's bytes; each is stored as a percent-encoded file URI, so a name that
// is not UTF-8 comes back byte for byte. A missing or malformed value reads as an empty list.
class RecentFiles {
public:
    static constexpr const char* key = "recentFiles";
    static constexpr int limit = 10;

    explicit RecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

    QList<QByteArray> paths() const;
    // Puts path first (moving it up when it is listed already) and keeps the newest ten.
    void add(const QByteArray& path);
    // The list without the files that no longer exist; the pruned list is stored.
    QList<QByteArray> existing();
    void clear();

private:
    void store(const QList<QByteArray>& paths);

    QString settingsFile_;
};
