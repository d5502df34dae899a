#include "BundleFiles.h"

#include "SystemSetup.h"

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
    QString replaced = !command  ? path
                       : systemd ? quoteForSystemd(path)
                                 : SystemSetup::quoteExecArgument(path);
    return line.left(equals + 1) + replaced + value.mid(rest);
}

bool BundleFiles::localize(const QString& bundleDir) {
    const QList<std::pair<QString, bool>> files = {
        {QStringLiteral("share/applications/com.wrenfold.sorbak.desktop"), false},
        {QStringLiteral("share/thumbnailers/sorbak.thumbnailer"), false},
        {QStringLiteral("share/systemd/user/sorbak-update.service"), true},
    };
    bool ok = true;
    for (const auto& [relative, systemd] : files) {
        const QString path = bundleDir + u'/' + relative;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QStringList lines = text.split(u'\n');
        for (QString& line : lines)
            line = localizeLine(line, bundleDir, systemd);
        const QString localized = lines.join(u'\n');
        if (localized == text) continue;
        // Replaced whole, so that a reader never sees half a file.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(localized.toUtf8()) < 0 || !out.commit())
            ok = false;
    }
    return ok;
}
