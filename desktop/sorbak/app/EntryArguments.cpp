#include "EntryArguments.h"

#include "FilePath.h"

#include <QUrl>

EntryArguments EntryArguments::parse(const QList<QByteArray>& arguments,
                                     const QByteArray& workingDir) {
    EntryArguments parsed;
    bool options = true;
    for (const QByteArray& argument : arguments) {
        if (argument == "--update-check") {
            parsed.updateCheck = true;
            continue;
        }
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (options && argument.startsWith('-')) {
            if (argument == "--help" || argument == "-h")
                parsed.help = true;
            else if (argument == "--version")
                parsed.version = true;
            else if (argument == "--dbus-activated")
                parsed.dbusActivated = true;
            else if (parsed.unknownOption.isEmpty())
                parsed.unknownOption = argument;
            continue;
        }
        if (argument.isEmpty()) continue;
        QByteArray path = argument;
        if (argument.startsWith("file:")) {
            const std::optional<QByteArray> local = FilePath::fromUrl(QUrl::fromEncoded(argument));
            if (!local || local->isEmpty()) continue;
            path = *local;
        }
        parsed.files.append(FilePath::absolute(path, workingDir));
    }
    return parsed;
}

QString EntryArguments::helpText() {
    return QStringLiteral(
        "Kullanım: sorbak [SEÇENEK…] [DOSYA…]\n"
        "Markdown dosyalarını biçimlenmiş metin olarak gösterir.\n"
        "\n"
        "  DOSYA…          açılacak Markdown dosyaları (yol ya da file:// adresi);\n"
        "                  Sorbak zaten çalışıyorsa dosyalar onun pencerelerinde açılır\n"
        "  --update-check  pencere açmadan bir kez güncelleme arar ve çıkar\n"
        "  --version       sürümü yazar ve çıkar\n"
        "  --dbus-activated  masaüstü başlattığında: açılacakları D-Bus üzerinden bekler\n"
        "  -h, --help      bu yardımı yazar ve çıkar\n"
        "  --              ardından gelen her şey dosyadır (tireyle başlayan adlar için)\n");
}

QString EntryArguments::versionText() {
#ifdef SORBAK_VERSION
    return QStringLiteral("Sorbak " SORBAK_VERSION "\n");
#else
    return QStringLiteral("Sorbak\n");
#endif
}

QString EntryArguments::unknownOptionText(const QByteArray& option) {
    return QStringLiteral("sorbak: bilinmeyen seçenek: %1\nSeçenekler için: sorbak --help\n")
        .arg(FilePath::display(option));
}
