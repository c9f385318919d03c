#pragma once
// What a screen reader finds of the product: on a session bus, the accessibility bus switched on
// as a reader does when it starts (so that an application started on that bus publishes its
// semantics tree), and the application's nodes read from it by role and name, with their places
// on the screen and their texts.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>
#include <optional>

namespace kstest {

struct ReaderNode {
  QString service;
  QString path;
  QString role;  // the reader's role name: "text", "password text", "push button", ...
  QString name;
};

class ScreenReader {
 public:
  // `sessionBus`: the address the application under test is given as its session bus.
  explicit ScreenReader(const QString& sessionBus)
      : session_(QDBusConnection::connectToBus(sessionBus, connectionName("session"))) {
    QDBusMessage on = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    on << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled") << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = session_.call(on, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage) error_ = reply.errorMessage();
  }
  ~ScreenReader() {
    if (a11y_) QDBusConnection::disconnectFromBus(a11y_->name());
    QDBusConnection::disconnectFromBus(session_.name());
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Why the reader could not be switched on; empty when it is.
  QString error() const { return error_; }

  // Every node below the application named `app`, in the tree's order; empty while it has
  // published none.
  QList<ReaderNode> nodes(const QString& app = QStringLiteral("Kestrova")) {
    QList<ReaderNode> out;
    if (!connectA11y()) return out;
    ReaderNode desktop;
    desktop.service = QStringLiteral("org.a11y.atspi.Registry");
    desktop.path = QStringLiteral("/org/a11y/atspi/accessible/root");
    for (const ReaderNode& a : children(desktop)) {
      if (text(a, QStringLiteral("Name")) != app) continue;
      QList<ReaderNode> todo{a};
      while (!todo.isEmpty()) {
        const ReaderNode n = todo.takeFirst();
        for (ReaderNode k : children(n)) {
          k.name = text(k, QStringLiteral("Name"));
          k.role = roleName(k);
          out << k;
          todo << k;
        }
      }
    }
    return out;
  }
  // The node's place on the screen (empty when it has none).
  QRect extents(const ReaderNode& n) {
    if (!connectA11y()) return {};
    QDBusMessage m = call(n, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"));
    m << quint32(0);  // screen coordinates
    const QDBusMessage reply = a11y_->call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    return QRect(x, y, w, h);
  }
  // The text a text node holds.
  QString contents(const ReaderNode& n) {
    if (!connectA11y()) return {};
    QDBusMessage m = call(n, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    m << 0 << -1;
    const QDBusMessage reply = a11y_->call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
  }

 private:
  static QString connectionName(const char* what) {
    static int n = 0;
    return QStringLiteral("kstest-reader-%1-%2").arg(QLatin1String(what)).arg(++n);
  }
  // The accessibility bus, once the bus launcher names it.
  bool connectA11y() {
    if (a11y_ && a11y_->isConnected()) return true;
    const QDBusMessage reply = session_.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, 10000);
    if (reply.arguments().isEmpty()) return false;
    const QString address = reply.arguments().first().toString();
    if (address.isEmpty()) return false;
    a11y_.emplace(QDBusConnection::connectToBus(address, connectionName("a11y")));
    return a11y_->isConnected();
  }
  static QDBusMessage call(const ReaderNode& n, const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(n.service, n.path, interface, method);
  }
  QList<ReaderNode> children(const ReaderNode& n) {
    QList<ReaderNode> out;
    const QDBusMessage reply = a11y_->call(call(n, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")),
                                           QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      ReaderNode k;
      QDBusObjectPath path;
      arg.beginStructure();
      arg >> k.service >> path;
      arg.endStructure();
      k.path = path.path();
      out << k;
    }
    arg.endArray();
    return out;
  }
  QString text(const ReaderNode& n, const QString& property) {
    QDBusMessage m = call(n, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    m << QStringLiteral("org.a11y.atspi.Accessible") << property;
    const QDBusMessage reply = a11y_->call(m, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().value<QDBusVariant>().variant().toString();
  }
  QString roleName(const ReaderNode& n) {
    const QDBusMessage reply = a11y_->call(call(n, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName")),
                                           QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
  }

  QDBusConnection session_;
  std::optional<QDBusConnection> a11y_;
  QString error_;
};

}  // namespace kstest
