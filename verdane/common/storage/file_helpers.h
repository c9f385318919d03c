#pragma once
// Shared file operations: atomic writes, exclusively created temporary files, checked ids
// used as file names, and small reads off the UI thread.
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <qcoro/qcorotask.h>
#include <optional>

namespace ks::storage {

// Writes the bytes so that the file holds either its old or its new content: a temporary file
// "<target>.<pid>.tmp" created exclusively beside the target, flushed to disk, then renamed over
// it (retried while the target is held open for a moment). Creates missing folders. The file is
// its owner's only (0600; on Windows it takes the data directory's access). Throws AppException
// ("file_system") and leaves the target untouched, with no temporary file, on failure. Blocks:
// for a worker; the UI thread uses the tasks below.
void writeAtomically(const QString& path, const QByteArray& bytes);
inline void writeAsStringAtomically(const QString& path, const QString& text) { writeAtomically(path, text.toUtf8()); }
// The shared "safe" write is the atomic one as well: a crash never leaves half a file.
inline void safeWriteAsString(const QString& path, const QString& text) { writeAtomically(path, text.toUtf8()); }
QString atomicTempPath(const QString& path);
// The same write from a coroutine on the caller's loop: the file's input and output run in
// background workers and the waits between rename attempts are timers of the loop, so the loop
// never blocks. The same failures, thrown to the awaiting caller.
QCoro::Task<> writeAtomicallyAsync(QString path, QByteArray bytes);
// The same write in a background worker; the future carries its error with its type. A target
// must not be written again while its previous write runs.
QFuture<void> writeAtomicallyTask(const QString& path, const QByteArray& bytes);
inline QFuture<void> writeAsStringAtomicallyTask(const QString& path, const QString& text) {
  return writeAtomicallyTask(path, text.toUtf8());
}

// Copies a file over target (creating folders); a missing source creates it empty and copies nothing.
void safeCopy(const QString& source, const QString& target);
// Deletes a file or (recursively when asked) a directory when it exists.
void safeDelete(const QString& path, bool recursive = false);
inline void safeDeletePath(const QString& path) { safeDelete(path, true); }
// All the file's bytes; throws AppException ("file_system") when it cannot be read.
QByteArray readFileBytes(const QString& path);

// A new, empty temporary file in the data directory's "temp" folder, created exclusively (no
// other file or link can take its place); the caller owns and deletes it.
QString createTempFile(const QString& suffix = {});

// The same operations from a coroutine on the caller's loop: the input and output run in a
// background worker and the caller resumes on its loop, with the same result or failure.
QCoro::Task<> safeDeleteAsync(QString path, bool recursive = false);
inline QCoro::Task<> safeDeletePathAsync(QString path) { return safeDeleteAsync(std::move(path), true); }
QCoro::Task<QByteArray> readFileBytesAsync(QString path);
QCoro::Task<QString> createTempFileAsync(QString suffix = {});
// The log export name: "Kestrova_" and the local date, "Kestrova_2026-01-31.log".
QString safeLogFileName();

// Owner-only access (access/owner_access.h). A folder, with any missing parents (which get
// ordinary access), for its owner only; throws AppException ("file_system").
void createOwnerOnlyDir(const QString& path);
// Narrows an existing file to its owner (0600); a missing file is fine. A failure is logged as a
// warning and answered false: the app goes on with the file as it is.
bool restrictFileToOwner(const QString& path);

// True for an id that may name a file: decimal digits or [A-Za-z0-9_-], no separators, no "..".
bool isPlainId(const QString& id);
// Throws ArgumentError for an id that is not plain.
void checkPlainId(const QString& id);

// The file's UTF-8 text, read in a background worker; none when it does not exist.
QFuture<std::optional<QString>> readTextFileTask(const QString& path);

}  // namespace ks::storage
