#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// "Sorbak Hakkında": the version, what Sorbak is, its licence and the libraries it is built on.
namespace AboutBox {

// The dialog's text (rich text).
QString text();
// A window-modal box over parent that deletes itself when closed; the caller shows it.
QMessageBox* make(QWidget* parent);

} // namespace AboutBox
