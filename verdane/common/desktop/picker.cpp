#include "verdane/common/desktop/picker.h"
#include "platform/base/errors.h"
#include "hostlink/platform.h"
#include "verdane/common/desktop/system_services.h"
#include "verdane/common/storage/file_helpers.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks::desktop {

namespace {

// The library's dialogs: the common item dialogs on Windows, Qt's file dialog elsewhere.
class NativeDialogs : public FileDialogHost {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString folder) override {
    auto asking = hostlink::fileDialog(false, folder);
    co_return co_await std::move(asking);
  }
  QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString name, QByteArray) override {
    auto asking = hostlink::fileDialog(true, folder, name);
    const std::optional<QString> path = co_await std::move(asking);
    if (!path) co_return std::nullopt;
    co_return QUrl::fromLocalFile(*path);
  }
};

}  // namespace

std::shared_ptr<FileDialogHost> systemFileDialogHost() { return std::make_shared<NativeDialogs>(); }

Picker::Picker(std::shared_ptr<FileDialogHost> host, QString downloadFolder)
    : host_(std::move(host)), folder_(std::move(downloadFolder)) {}

QString Picker::startFolder() const {
  return QFileInfo(folder_).isDir() ? folder_ : QDir::homePath();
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
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
      throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                                                            source.errorString());
    QByteArray bytes = source.readAll();
    source.close();
    // The bytes are written here too: no dialog is trusted to store them.
    auto saving = saveFile(name, bytes);
    where = co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  // The handed-over file goes in every case; a failed delete is the caller's to hear of, unless
  // an earlier failure is already on its way.
  try {
    storage::safeDelete(path);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return where;
}

}  // namespace ks::desktop
