#pragma once
// The app's open and save file dialogs, started in the download folder (the home folder while
// that is missing). A save writes the bytes
// itself, atomically, before it reports the location, whatever the dialog does with them.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::desktop {

struct PickedFile {
  QString name;
  QString path;
  qint64 size = 0;
  bool operator==(const PickedFile&) const = default;
  // Reads the file's bytes in a worker when called; a file that cannot be read fails with its error.
  std::function<QCoro::Task<QByteArray>()> readBytes() const;
};

// The platform's dialogs: the chosen path or location, none when cancelled.
class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  virtual QCoro::Task<std::optional<QString>> openFile(QString folder) = 0;
  virtual QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString proposedName, QByteArray bytes) = 0;
};
// The platform's own dialogs over the app's window (`sys::runFileDialog`: the common item dialogs
// on Windows), Qt's file dialog where the platform has none; a dialog that cannot be shown fails
// with its text.
std::shared_ptr<FileDialogHost> systemFileDialogHost();

class Picker {
 public:
  Picker(std::shared_ptr<FileDialogHost> host, QString downloadFolder);
  QCoro::Task<std::optional<PickedFile>> pickerFile();
  // A chosen local file holds exactly `bytes` when this returns its location.
  QCoro::Task<std::optional<QUrl>> saveFile(QString name, QByteArray bytes);
  // Saves the bytes of the file at `path` (created empty when missing) and deletes that file
  // afterwards, whether the user saved or cancelled.
  QCoro::Task<std::optional<QUrl>> saveFileWithPath(QString name, QString path);

 private:
  QString startFolder() const;
  std::shared_ptr<FileDialogHost> host_;
  QString folder_;
};

}  // namespace ks::desktop
