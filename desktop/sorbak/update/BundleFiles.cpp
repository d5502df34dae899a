#include "BundleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const QStringList programs = {QStringLiteral("sorbak"), QStringLiteral("sorbak-preview"),
                              QStringLiteral("sorbak-thumbnailer")};

// systemd unit files: C-style quoting, and "%" and "$" have meanings of their own there.
QString quoteForSystemd(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        if (c == u'$') quoted += u'$';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// The first word of a command line and where the rest begins; quotes are understood.
std::pair<QString, qsizetype> firstWord(const QString& value) {
    if (!value.startsWith(u'"')) {
        const qsizetype space = value.indexOf(u' ');
        return {value.left(space < 0 ? value.size() : space), space < 0 ? value.size() : space};
    }
    QString word;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            word += value[++i];
        } else if (value[i] == u'"') {
            return {word, i + 1};
        } else {
            word += value[i];
        }
    }
    return {word, value.size()};
}

} // namespace

QString BundleFiles::localizeLine(const QString& line, const QString& bundleDir, bool systemd) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) return line;
    const QString key = line.left(equals).trimmed();
    const bool command = key == u"Exec" || key == u"ExecStart";
    if (!command && key != u"TryExec") return line;
    const QString value = line.mid(equals + 1);
    const auto [word, rest] = command ? firstWord(value) : std::pair{value, value.size()};
    const QString name = QFileInfo(word).fileName();
    if (!programs.contains(name)) return line;
    const QString path = bundleDir + QStringLiteral("/bin/") + name;
    QString replaced = !command ? path : systemd ? quoteForSystemd(path) : quoteExecArgument(path);
    return line.left(equals + 1) + replaced + value.mid(rest);
}

QString BundleFiles::quoteExecArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    // A percent sign would start a field code.
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QString BundleFiles::localizedText(const QString& text, const QString& bundleDir, bool systemd) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = localizeLine(line, bundleDir, systemd);
    return lines.join(u'\n');
}

QList<BundleFiles::MachineCopy> BundleFiles::machineCopies(const QString& dataHome,
                                                           const QString& configHome) {
    return {
        {QStringLiteral("share/applications/com.wrenfold.sorbak.desktop"),
         dataHome + QStringLiteral("/applications/com.wrenfold.sorbak.desktop"), false},
        {QStringLiteral("share/thumbnailers/sorbak.thumbnailer"),
         dataHome + QStringLiteral("/thumbnailers/sorbak.thumbnailer"), false},
        {QStringLiteral("share/systemd/user/sorbak-update.service"),
         configHome + QStringLiteral("/systemd/user/sorbak-update.service"), true},
    };
}

bool BundleFiles::writeCopies(const QString& bundleDir, const QString& dataHome,
                              const QString& configHome, Replace replace) {
    bool ok = true;
    for (const MachineCopy& copy : machineCopies(dataHome, configHome)) {
        const QString source = bundleDir + u'/' + copy.bundlePath;
        const QFileInfo existing(copy.target);
        if (replace == Replace::OnlyLinksIntoBundle &&
            !(existing.isSymLink() &&
              existing.symLinkTarget().startsWith(QDir::cleanPath(bundleDir) + u'/')))
            continue;
        if (existing.isDir() && !existing.isSymLink()) {
            ok = false; // not ours to replace
            continue;
        }
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) continue; // the bundle does not have it
        const QString text =
            localizedText(QString::fromUtf8(file.readAll()), bundleDir, copy.systemd);
        // Replaced whole (a link too, not written through), so that a reader never sees half a
        // file.
        QDir().mkpath(existing.absolutePath());
        QSaveFile out(copy.target);
        out.setDirectWriteFallback(false);
        if (existing.isSymLink()) QFile::remove(copy.target);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
            ok = false;
    }
    return ok;
}
