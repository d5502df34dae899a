#pragma once

#include "ArchiveExtractor.h"
#include "UpdateOutcome.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Replaces the installed bundle with a newer signed release: fetch the manifest, compare
// versions, download, check the digest, unpack privately, check identity, version and
// signature, stage it beside the installed one and make sure its program starts, swap into
// place, re-register with the desktop and tell running copies.
class Updater {
public:
    // Bounds that keep an unattended run from hanging or filling the disk.
    struct Limits {
        qint64 manifestTimeLimitMs = 30'000; // the whole manifest transfer
        qint64 manifestMaxBytes = 64 * 1024;
        int manifestIdleTimeoutMs = 15'000;
        // The archive may take max(archiveMinTimeLimitMs, its cap at archiveBytesPerSecond).
        qint64 archiveMinTimeLimitMs = 60'000;
        qint64 archiveBytesPerSecond = 50'000;
        // The archive's cap when the manifest gives no "size" and the server no length.
        qint64 archiveDefaultMaxBytes = qint64(512) << 20;
        int archiveIdleTimeoutMs = 60'000;
        int programTimeoutMs = 5'000; // the new program's "--version"
        ArchiveExtractor::Limits unpack;
    };

    QUrl manifestURL;          // the update manifest
    QUrl appURL;               // the installed bundle directory (a file URL) checked and replaced
    QString teamID;            // the maker's Ed25519 public key, 64 hexadecimal digits
    bool touchesSystem = true; // re-register and send the D-Bus signal after a swap
    Limits limits;

    // The D-Bus signal that announces an installation: member "updated" of the interface
    // com.wrenfold.sorbak on /com/wrenfold/sorbak, on the session bus.
    static constexpr char installedNotification[] = "com.wrenfold.sorbak.updated";
    static constexpr char dbusPath[] = "/com/wrenfold/sorbak";
    static constexpr char dbusInterface[] = "com.wrenfold.sorbak";
    static constexpr char dbusSignal[] = "updated";

    // The build's settings (CMake cache variables), each overridable from the environment for
    // staging and tests: SORBAK_UPDATE_MANIFEST_URL, SORBAK_APP_DIR, SORBAK_UPDATE_PUBLIC_KEY.
    // SORBAK_UPDATE_MANIFEST_TIME_LIMIT_MS and SORBAK_UPDATE_ARCHIVE_MIN_TIME_LIMIT_MS can
    // only shorten the time limits, so that tests need not wait for the real ones.
    static Updater live();

    virtual ~Updater() = default;

    // Runs update() on a worker thread; never fails: errors become a failed outcome. The
    // outcome is logged as "update outcome: …" in com.wrenfold.sorbak.updater. The updater
    // must stay alive until the future has finished.
    QFuture<UpdateOutcome> run() const;

    // The same run on the calling thread (it waits for the network in a local event loop, so
    // call it only where nested event processing is harmless, such as a worker thread).
    UpdateOutcome runHere() const;

    // The steps; throws UpdateFailure.
    UpdateOutcome update() const;

    // bundle.json's "version" of a bundle directory; nothing when absent.
    static std::optional<QString> version(const QString& bundleDir);

    void verifySignature(const QString& bundleDir) const;
    // Runs the bundle's bin/sorbak with "--version" and requires the answer "Sorbak VERSION"
    // within limits.programTimeoutMs; throws "new program: …" otherwise.
    void checkProgram(const QString& bundleDir, const QString& version) const;
    // Moves the new bundle beside the installed one (copying when it lies on another file
    // system), checks that its program starts there, then swaps it in by renames; the
    // previous bundle is put back if that fails.
    void swap(const QString& newBundleDir, const QString& version) const;
    // Links the bundle's desktop files into the user's XDG directories, writes the copies that
    // name this machine's paths there, and refreshes the desktop and MIME databases; every
    // failure is ignored.
    void registerBundle() const;
    void announceInstall() const;

    // Runs a program (a name is looked up in PATH) with output discarded; throws when it
    // cannot start or ends with a non-zero status ("<path> exited <status>").
    static void runTool(const QString& program, const QStringList& arguments);

protected:
    // Renames a file or directory, copying when source and target are on different file
    // systems; throws UpdateFailure. Virtual so that tests can make a move fail.
    virtual void moveItem(const QString& from, const QString& to) const;

private:
    QString appPath() const;
};
