#include "EntryArguments.h"

#include <QDir>
#include <QUrl>

EntryArguments EntryArguments::parse(const QStringList& arguments, const QString& workingDir) {
    EntryArguments parsed;
    const QDir base(workingDir);
    bool options = true;
    for (const QString& argument : arguments) {
        if (argument == u"--update-check") {
            parsed.updateCheck = true;
            continue;
        }
        if (options && argument == u"--") {
            options = false;
            continue;
        }
        if (options && argument == u"--dbus-activated") {
            parsed.dbusActivated = true;
            continue;
        }
        if (options && (argument == u"--help" || argument == u"-h")) {
            parsed.help = true;
            continue;
        }
        if (argument.isEmpty()) continue;
        QString path = argument;
        if (argument.startsWith(QStringLiteral("file:"))) {
            const QUrl url(argument);
            if (!url.isLocalFile()) continue;
            path = url.toLocalFile();
        }
        parsed.files.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return parsed;
}
