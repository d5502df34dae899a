#include "PreviewTestSupport.h"

#include "Appearance.h"
#include "DocumentObjects.h"
#include "MarkdownTextView.h"
#include "Palette.h"
#include "PreviewViewController.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The preview in a window whose text viewport is `width` pixels wide, as a host shows it.
struct HostedPreview {
    QWidget window;
    PreviewViewController controller;
    int calls = 0;
    std::optional<PreviewError> error;

    explicit HostedPreview(int width = 1000, int height = 700) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        const int bar = controller.preview().textView()->verticalScrollBar()->sizeHint().width();
        window.resize(width + bar, height);
        window.show();
        QCoreApplication::processEvents();
    }

    // Asks for a preview and waits for its completion.
    void prepare(const QString& path) {
        controller.preparePreviewOfFile(path, [this](const std::optional<PreviewError>& e) {
            ++calls;
            error = e;
        });
        // The body runs on a later turn of the event loop, never inside the call.
        EXPECT_EQ(calls, 0);
        ASSERT_TRUE(spinUntil([this] { return calls > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }

    QString shownText() {
        const QTextDocument* document = controller.preview().document();
        return document ? document->toPlainText() : QString();
    }
};

TEST(PreviewViewController, FilesThatCannotBeReadCompleteWithTheErrorAndShowNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("klasör.md");
    QDir().mkdir(folder);
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("yok.md"), "“yok.md” açılamadı: dosya yok"},
        {folder, "“klasör.md” bir klasör"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.toStdString());
        HostedPreview host;
        host.prepare(path);
        ASSERT_TRUE(host.error);
        EXPECT_EQ(host.error->path, QFile::encodeName(path));
        EXPECT_EQ(host.error->message(), message);
        EXPECT_EQ(host.controller.displayCount(), 0);
        EXPECT_TRUE(host.shownText().isEmpty());
    }
}

TEST(PreviewViewController, AnEmptyFileShowsOnlyTheMetaLineOnThePaletteBackground) {
    Appearance::setOverride(false);
    QTemporaryDir dir;
    HostedPreview host(800, 400);
    host.prepare(writeFile(dir, "bos.md", ""));
    EXPECT_FALSE(host.error);
    EXPECT_EQ(host.shownText().trimmed(), QStringLiteral("0 kelime · 1 dk okuma"));

    // Below the meta line the page is nothing but background.
    const QImage page = host.controller.preview().textView()->viewport()->grab().toImage();
    const QColor background = Palette::bg.resolved(false);
    for (int y = 120; y < page.height(); y += 7)
        for (int x = 0; x < page.width(); x += 7)
            ASSERT_EQ(page.pixelColor(x, y).rgb(), background.rgb()) << x << "," << y;
    Appearance::setOverride(std::nullopt);
}

TEST(PreviewViewController, ALongDocumentCompletesOnceItsFirstChunkIsShown) {
    QTemporaryDir dir;
    HostedPreview host;
    PreviewTextView& preview = host.controller.preview();
    bool completeAtCompletion = true;
    qsizetype shownAtCompletion = 0;
    host.controller.preparePreviewOfFile(writeFile(dir, "uzun.md", longDocument()),
                                         [&](const std::optional<PreviewError>& error) {
                                             ++host.calls;
                                             host.error = error;
                                             completeAtCompletion = preview.isComplete();
                                             shownAtCompletion = preview.storageLength();
                                         });
    ASSERT_TRUE(spinUntil([&] { return host.calls > 0; }));
    EXPECT_FALSE(host.error);
    EXPECT_FALSE(completeAtCompletion);
    EXPECT_GE(shownAtCompletion, PreviewTextView::firstLayout);
    EXPECT_LT(shownAtCompletion, longDocument().size() / 2);
    // The rest keeps arriving after the host has been told.
    ASSERT_TRUE(spinUntil([&] { return preview.isComplete(); }, 30000));
    EXPECT_TRUE(host.shownText().contains("Paragraf 2999 "));
    EXPECT_EQ(host.calls, 1);
}

TEST(PreviewViewController, AControllerGoneBeforeItsTurnStillCompletesOnce) {
    QTemporaryDir dir;
    int calls = 0;
    std::optional<PreviewError> error;
    {
        PreviewViewController controller;
        controller.preparePreviewOfFile(writeFile(dir, "a.md", "# A\n"),
                                        [&](const std::optional<PreviewError>& e) {
                                            ++calls;
                                            error = e;
                                        });
    }
    ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(error);
}

TEST(PreviewViewController, ANarrowPreviewShowsATableInItsOwnColumnWidth) {
    QTemporaryDir dir;
    HostedPreview host(600);
    host.prepare(writeFile(dir, "tablo.md", "| a | b |\n|---|---|\n| 1 | 2 |\n"));
    EXPECT_FALSE(host.error);
    ASSERT_TRUE(spinUntil([&] { return host.controller.renderedWidth() == 520; }, 3000));
    EXPECT_TRUE(host.controller.widthSensitive());
}

} // namespace

TEST(PreviewViewController, AFolderNameThatIsNotUtf8ShowsTheDocumentAndItsImage) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/k\xFFlasor";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    auto write = [&](const QByteArray& name, const QByteArray& bytes) {
        QFile file;
        const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write(bytes);
    };
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    write("resim.png", png);
    write("belge.md", "# Başlık\n\n![kırmızı](resim.png)\n");

    HostedPreview host;
    host.controller.preparePreviewOfFile(folder + "/belge.md",
                                         [&](const std::optional<PreviewError>& e) {
                                             ++host.calls;
                                             host.error = e;
                                         });
    ASSERT_TRUE(spinUntil([&] { return host.calls > 0; }));
    ASSERT_FALSE(host.error) << host.error->message().toStdString();
    EXPECT_TRUE(host.shownText().contains("Başlık"));
    // The picture was found next to the document and loaded: no alt text, but the picture.
    EXPECT_FALSE(host.shownText().contains("kırmızı"));
    QTextDocument* document = host.controller.preview().document();
    const qsizetype at = host.shownText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    QTextCursor cursor(document);
    cursor.setPosition(int(at + 1));
    const AttachmentPtr attachment = DocumentObjects::of(document)->attachment(
        cursor.charFormat().intProperty(TextFormats::attachmentId));
    ASSERT_TRUE(attachment && attachment->image);
    EXPECT_EQ(attachment->image->size(), QSizeF(30, 20));
}
