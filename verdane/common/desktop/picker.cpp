#include "verdane/common/desktop/picker.h"
#include "platform/base/errors.h"
#include "platform/base/background.h"
#include "platform/runtime/runtime.h"
#include "platform/system/file_dialog.h"
#include "verdane/common/desktop/system_services.h"
#include "verdane/common/storage/file_helpers.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QWindow>
#include <qcoro/qcorofuture.h>

namespace ks::desktop {

namespace {

// The app's window, as the window functions find it: titled "Kestrova", else the first shown top level.
QWindow* appWindow() {
  QWindow* found = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->title() == QStringLiteral("Kestrova")) return w;
    if (!found && !w->transientParent() && w->isVisible()) found = w;
  }
  return found;
}

// Qt's dialog over the app's window, made and answered on the UI thread; titled "Open" or "Save As".
rt::Future<std::optional<QString>> askQt(bool save, const QString& folder, const QString& fileName) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) throw AppException(QStringLiteral("file_dialog"), QStringLiteral("No file dialog: the app runs without widgets"));
  rt::Completer<std::optional<QString>> answer;
  auto* dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!folder.isEmpty() && QDir(folder).exists()) dialog->setDirectory(folder);
  if (save && !fileName.isEmpty()) dialog->selectFile(fileName);
  dialog->setWindowModality(Qt::ApplicationModal);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& file) mutable {
    if (!answer.isCompleted()) answer.complete(std::optional<QString>(QDir::cleanPath(file)));
  });
  // Closed without a choice (cancelled, or the app going away): no file.
  QObject::connect(dialog, &QObject::destroyed, [answer]() mutable {
    if (!answer.isCompleted()) answer.complete(std::optional<QString>());
  });
  dialog->winId();
  if (QWindow* owner = appWindow(); owner && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(owner);
  dialog->open();
  dialog->activateWindow();
  return answer.future();
}

// The system's own dialog where it has one (it blocks until answered, so a pool worker waits for
// it), else Qt's.
QCoro::Task<std::optional<QString>> ask(bool save, QString folder, QString fileName) {
  if (!sys::hasSystemFileDialog()) {
    auto asking = askQt(save, folder, fileName);
    co_return co_await asking;
  }
  sys::FileDialogRequest request{save, folder.toStdString(), fileName.toStdString()};
  auto asking = runInBackground([request]() -> std::optional<QString> {
    auto answer = sys::runFileDialog(request);
    if (!answer) throw AppException(QStringLiteral("file_dialog"), QString::fromStdString(answer.error().message()));
    if (!answer.value()) return std::nullopt;
    return QString::fromStdString(*answer.value());
  });
  co_return co_await std::move(asking);
}

class SystemDialogs : public FileDialogHost {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString folder) override { return ask(false, std::move(folder), {}); }
  QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString name, QByteArray) override {
    auto asking = ask(true, std::move(folder), std::move(name));
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return std::nullopt;
    co_return QUrl::fromLocalFile(*path);
  }
};

}  // namespace

std::shared_ptr<FileDialogHost> systemFileDialogHost() { return std::make_shared<SystemDialogs>(); }

Picker::Picker(std::shared_ptr<FileDialogHost> host, QString downloadFolder)
    : host_(std::move(host)), folder_(std::move(downloadFolder)) {}

QString Picker::startFolder() const {
  return QFileInfo(folder_).isDir() ? folder_ : QDir::homePath();
}

std::function<QCoro::Task<QByteArray>()> PickedFile::readBytes() const {
  return [path = path]() { return storage::readFileBytesAsync(path); };
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile() {
  auto host = host_;
  auto asking = host->openFile(startFolder());
  std::optional<QString> path = co_await std::move(asking);
  if (!path) co_return std::nullopt;
  QFileInfo info(*path);
  co_return PickedFile{info.fileName(), info.absoluteFilePath(), info.size()};
}

QCoro::Task<std::optional<QUrl>> Picker::saveFile(QString name, QByteArray bytes) {
  auto host = host_;
  auto asking = host->saveFile(startFolder(), name, bytes);
  std::optional<QUrl> where = co_await std::move(asking);
  if (!where) co_return std::nullopt;
  if (where->isLocalFile()) {
    auto writing = safeWriteAsBytes(where->toLocalFile(), bytes);
    co_await std::move(writing);
  }
  co_return where;
}

QCoro::Task<std::optional<QUrl>> Picker::saveFileWithPath(QString name, QString path) {
  std::optional<QUrl> where;
  std::exception_ptr failure;
  try {
    if (!QFileInfo::exists(path)) {
      auto creating = safeWriteAsBytes(path, QByteArray());
      co_await std::move(creating);
    }
    auto reading = storage::readFileBytesAsync(path);
    QByteArray bytes = co_await std::move(reading);
    // The bytes are written here too: no dialog is trusted to store them.
    auto saving = saveFile(name, bytes);
    where = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  // The handed-over file goes in every case; a failed delete is the caller's to hear of, unless
  // an earlier failure is already on its way.
  try {
    auto deleting = storage::safeDeleteAsync(path);
    co_await std::move(deleting);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return where;
}

}  // namespace ks::desktop
