#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Texts in test messages, rather than their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

// Keys and bundles for the updater's tests.
struct TestKeys {
    QByteArray secretKey; // libsodium's 64-byte form
    QString publicHex;
    static TestKeys generate();
};

namespace TestBundle {

// A bundle directory as an install produces it: bundle.json (unless version is empty), an
// executable bin/sorbak that names its version (program()), and the desktop files the updater
// links.
void write(const QString& dir, const QString& version,
           const QString& identifier = QStringLiteral("com.wrenfold.sorbak"));

// The stand-in bin/sorbak of a bundle: it answers "--version" as the real program does.
QByteArray program(const QString& version);

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The bundle zipped under the given top-level name.
QByteArray zip(const QString& dir, const QByteArray& rootName = "Sorbak");

} // namespace TestBundle
