#pragma once

#include "PreviewViewController.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

// The window of a file preview: the document view alone, without menus. Esc closes the find
// bar when it is open and the window otherwise; Space closes the window unless the find
// field is being typed in. The find shortcuts are the window's own, as it has no menu.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Shows a file; a file that cannot be read shows the reason instead of a document.
    void open(const QByteArray& path);
    void open(const QString& path);

    PreviewViewController& controller() { return controller_; }
    // The reading error, once the preview was prepared and failed.
    const std::optional<PreviewError>& error() const { return error_; }
    // Whether the preview of the last opened file has been prepared (shown or failed).
    bool prepared() const { return prepared_; }
    QLabel* errorLabel() const { return errorLabel_; }

signals:
    void previewPrepared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(int key);

    PreviewViewController controller_;
    QStackedLayout* stack_;
    QLabel* errorLabel_;
    std::optional<PreviewError> error_;
    bool prepared_ = false;
};
