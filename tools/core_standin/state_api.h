#pragma once
// A read-only view of the stand-in core's state for tests: GET /state on a loopback port
// (KESTROVA_STANDIN_STATE_PORT) answers the JSON the core hands in. A port still held by an
// earlier core is tried again until it frees.
#include "platform/base/json.h"
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>

namespace standin {

class StateApi : public QObject {
  Q_OBJECT
 public:
  StateApi(quint16 port, std::function<ks::Json()> state, QObject* parent = nullptr);

 private:
  void listen();
  void serve(QTcpSocket* socket);

  quint16 port_;
  std::function<ks::Json()> state_;
  QTcpServer server_;
  QTimer retry_;
  int attempts_ = 0;
};

}  // namespace standin
