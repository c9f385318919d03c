#include "verdane/common/desktop/picker.h"
#include "platform/base/errors.h"
#include "verdane/common/desktop/system_proxy.h"
#include "verdane/common/desktop/system_services.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#endif

namespace ks::desktop {

namespace {

#ifdef _WIN32
class WindowsDialogs : public FileDialogHost {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString folder) override {
    std::wstring dir = QDir::toNativeSeparators(folder).toStdWString();
    wchar_t file[32768] = L"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = file;
    ofn.nMaxFile = DWORD(std::size(file));
    ofn.lpstrInitialDir = dir.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) co_return std::nullopt;
    co_return QString::fromWCharArray(file);
  }
  QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString name, QByteArray) override {
    std::wstring dir = QDir::toNativeSeparators(folder).toStdWString();
    wchar_t file[32768] = L"";
    name.left(32000).toWCharArray(file);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = file;
    ofn.nMaxFile = DWORD(std::size(file));
    ofn.lpstrInitialDir = dir.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (!GetSaveFileNameW(&ofn)) co_return std::nullopt;
    co_return QUrl::fromLocalFile(QString::fromWCharArray(file));
  }
};
#else
// zenity or kdialog, started by full path with plain arguments.
class PosixDialogs : public FileDialogHost {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString folder) override {
    auto run = ask(false, folder + QLatin1Char('/'));
    co_return co_await std::move(run);
  }
  QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString name, QByteArray) override {
    auto run = ask(true, QDir(folder).filePath(name));
    auto path = co_await std::move(run);
    if (!path) co_return std::nullopt;
    co_return QUrl::fromLocalFile(*path);
  }

 private:
  static QCoro::Task<std::optional<QString>> ask(bool save, QString start) {
    QString program;
    QStringList args;
    if (QString z = systemProgramPath(QStringLiteral("zenity")); QFileInfo(z).isExecutable()) {
      program = z;
      args = {QStringLiteral("--file-selection"), QStringLiteral("--filename=") + start};
      if (save) args << QStringLiteral("--save") << QStringLiteral("--confirm-overwrite");
    } else if (QString k = systemProgramPath(QStringLiteral("kdialog")); QFileInfo(k).isExecutable()) {
      program = k;
      args = {save ? QStringLiteral("--getsavefilename") : QStringLiteral("--getopenfilename"), start};
    } else {
      throw AppException(QStringLiteral("file_system"), QStringLiteral("No file dialog is available on this system"));
    }
    auto running = runSystemProgram(program, args);
    auto result = co_await std::move(running);
    if (!result) throw AppException(QStringLiteral("file_system"), QStringLiteral("The file dialog could not be started"));
    QString chosen = QString::fromUtf8(result->output).trimmed();
    if (result->exitCode != 0 || chosen.isEmpty()) co_return std::nullopt;
    co_return chosen;
  }
};
#endif

}  // namespace

std::shared_ptr<FileDialogHost> systemFileDialogHost() {
#ifdef _WIN32
  return std::make_shared<WindowsDialogs>();
#else
  return std::make_shared<PosixDialogs>();
#endif
}

Picker::Picker(std::shared_ptr<FileDialogHost> host, QString downloadFolder)
    : host_(std::move(host)), folder_(std::move(downloadFolder)) {}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile() {
  auto host = host_;
  auto asking = host->openFile(folder_);
  std::optional<QString> path = co_await std::move(asking);
  if (!path) co_return std::nullopt;
  QFileInfo info(*path);
  co_return PickedFile{info.fileName(), info.absoluteFilePath(), info.size()};
}

QCoro::Task<std::optional<QUrl>> Picker::saveFile(QString name, QByteArray bytes) {
  auto host = host_;
  auto asking = host->saveFile(folder_, name, bytes);
  std::optional<QUrl> where = co_await std::move(asking);
  if (!where) co_return std::nullopt;
  if (where->isLocalFile()) {
    auto writing = safeWriteAsBytes(where->toLocalFile(), bytes);
    co_await std::move(writing);
  }
  co_return where;
}

QCoro::Task<std::optional<QUrl>> Picker::saveFileWithPath(QString name, QString path) {
  struct RemoveSource {
    QString path;
    ~RemoveSource() { QFile::remove(path); }
  } removeSource{path};
  if (!QFileInfo::exists(path)) {
    auto creating = safeWriteAsBytes(path, QByteArray());
    co_await std::move(creating);
  }
  QFile source(path);
  if (!source.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                                                          source.errorString());
  QByteArray bytes = source.readAll();
  source.close();
  // The bytes are written here too: no dialog is trusted to store them.
  auto saving = saveFile(name, bytes);
  co_return co_await std::move(saving);
}

}  // namespace ks::desktop
