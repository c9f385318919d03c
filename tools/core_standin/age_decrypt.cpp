/*
 * Decrypts one file by running the external age program and returning what it prints. The key is
 * trimmed and checked, then written to a temporary identity file whose name goes on the command
 * line in place of the key. Each failure leaves through fail as an AppException with the same code
 * and its own reason.
 */
#include "tools/core_standin/age_decrypt.h"
#include "platform/base/errors.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace standin {

namespace {

[[noreturn]] void fail(const QString& why) { throw ks::AppException(QStringLiteral("decrypt_failed"), why); }

// One key on one line: nothing else can reach the identity file.
bool isAgeSecretKey(const QString& key) {
  static const QString prefix = QStringLiteral("AGE-SECRET-KEY-1");
  // The prefix is accepted in any letter case. Letters, digits and hyphens alone may follow, so a
  // line break inside the text, which trimming leaves, is refused.
  if (!key.startsWith(prefix, Qt::CaseInsensitive) || key.size() > 200) return false;
  for (QChar c : key)
    if (!c.isLetterOrNumber() && c != QLatin1Char('-')) return false;
  return true;
}

}  // namespace

QString decryptAgeFile(const QString& path, const QString& secretKey) {
  const QString key = secretKey.trimmed();
  if (!isAgeSecretKey(key)) fail(QStringLiteral("the age secret key is not one"));
  if (!QFile::exists(path)) fail(QStringLiteral("no file at ") + path);
  const QString program = QStandardPaths::findExecutable(QStringLiteral("age"));
  if (program.isEmpty()) fail(QStringLiteral("the age program is not installed"));
  // Readable by this user only (QTemporaryFile's mode); removed when this returns.
  QTemporaryFile identity(QDir::temp().filePath(QStringLiteral("standin-age-XXXXXX")));
  if (!identity.open()) fail(QStringLiteral("no private file for the key: ") + identity.errorString());
  identity.write(key.toUtf8() + '\n');
  // Written bytes may still sit in this process's buffer; age reads the file by name and would
  // find it empty without the flush.
  if (!identity.flush()) fail(QStringLiteral("no private file for the key: ") + identity.errorString());
  QProcess age;
  age.setProgram(program);
  // After "--" a path that begins with a hyphen is read as a file name and not as an option.
  age.setArguments({QStringLiteral("--decrypt"), QStringLiteral("--identity"), identity.fileName(), QStringLiteral("--"), path});
  age.start();
  // Thirty seconds at most; the second wait lets the killed process be reaped before age is
  // destroyed.
  if (!age.waitForFinished(30000)) {
    age.kill();
    age.waitForFinished(1000);
    fail(QStringLiteral("age did not finish"));
  }
  if (age.exitStatus() != QProcess::NormalExit || age.exitCode() != 0) {
    QString why = QString::fromUtf8(age.readAllStandardError()).trimmed();
    // The key is cut out before the text goes into the exception, in whatever letter case it is
    // quoted.
    why.remove(key, Qt::CaseInsensitive);
    // The prefix dropped here is 12 characters long.
    if (why.startsWith(QLatin1String("age: error: "))) why = why.mid(12);
    fail(QStringLiteral("the file does not open with this key: ") + why.section(QLatin1Char('\n'), 0, 0));
  }
  return QString::fromUtf8(age.readAllStandardOutput());
}

}  // namespace standin
