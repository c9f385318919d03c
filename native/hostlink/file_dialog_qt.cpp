#include "native/hostlink/file_dialog.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QThread>
#include <QWindow>
#include <future>
#include <memory>
#include <stdexcept>

namespace hostlink::desktop {

namespace {

// The app's window, as the window rows find it: titled "Kestrova", else the first top level.
QWindow* appWindow() {
  QWindow* found = nullptr;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->title() == QStringLiteral("Kestrova")) return w;
    if (!found && !w->transientParent() && w->isVisible()) found = w;
  }
  return found;
}

}  // namespace

std::optional<std::string> runFileDialog(const FileDialogRequest& request) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) throw std::runtime_error("No file dialog: the app runs without widgets");
  // The answer comes through the UI thread's events: waiting for it there would never end.
  if (QThread::currentThread() == app->thread()) throw std::runtime_error("The file dialog was asked on the UI thread");
  using Answer = std::optional<std::string>;
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = answer->get_future();
  QMetaObject::invokeMethod(app, [answer, request] {
    auto settled = std::make_shared<bool>(false);
    auto settle = [answer, settled](Answer a) {
      if (*settled) return;
      *settled = true;
      answer->set_value(std::move(a));
    };
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString folder = QString::fromStdString(request.folder);
    if (!folder.isEmpty() && QDir(folder).exists()) dialog->setDirectory(folder);
    if (request.save && !request.fileName.empty()) dialog->selectFile(QString::fromStdString(request.fileName));
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [settle](const QString& file) { settle(QDir::cleanPath(file).toStdString()); });
    // Closed without a choice (cancelled, or the app going away): no file.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(std::nullopt); });
    dialog->winId();
    if (QWindow* owner = appWindow(); owner && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(owner);
    dialog->open();
    dialog->activateWindow();
  });
  return answered.get();
}

}  // namespace hostlink::desktop
