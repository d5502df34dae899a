/*
 * Builds the About dialog: text() assembles rich text from the build's version, a short
 * description and the library versions, and make() wraps that text in a window-modal message box
 * that deletes itself on close and that the caller must show.
 */
#include "AboutBox.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>

namespace {

// The versions of the libraries linked from the system, as found when this was built; Qt
// tells its own at run time.
QString libraries() {
    // Only Qt's version is read at run time; each other entry joins a build-time macro to its
    // prefix as one string literal.
    const QStringList names = {
        QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())),
        QStringLiteral("ICU " SORBAK_ICU_VERSION),
        QStringLiteral("Graphviz " SORBAK_GRAPHVIZ_VERSION),
        QStringLiteral("libsodium " SORBAK_SODIUM_VERSION),
        QStringLiteral("libarchive " SORBAK_ARCHIVE_VERSION),
    };
    return names.join(QStringLiteral(", "));
}

} // namespace

namespace AboutBox {

QString text() {
    // The library list is HTML-escaped because the box renders rich text; both placeholders are
    // filled in one arg call, so a % inside the version is not substituted again.
    return QStringLiteral("<h3>Sorbak %1</h3>"
                          "<p>Markdown belgelerini okunaklı biçimde gösteren bir görüntüleyici.</p>"
                          "<p>Tüm hakları saklıdır.</p>"
                          "<p>Kullandığı kütüphaneler: %2.</p>")
        .arg(QStringLiteral(SORBAK_VERSION), libraries().toHtmlEscaped());
}

QMessageBox* make(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    // The box frees itself when closed, so the returned pointer must not be used or deleted after
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Sorbak Hakkında"));
    box->setTextFormat(Qt::RichText);
    box->setText(text());
    box->setIconPixmap(QIcon(QStringLiteral(":/sorbak/sorbak.svg")).pixmap(64, 64));
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    box->setWindowModality(Qt::WindowModal);
    return box;
}

} // namespace AboutBox
