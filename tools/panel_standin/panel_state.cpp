// The stand-in panel's lasting state: accounts, the session and the orders, kept in its data
// folder so that a restarted stand-in signs the same accounts in.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <iostream>

#include "tools/panel_standin/panel.h"

namespace panelstandin {

namespace {

const char* const kStateFile = "panel-state.json";

std::string s(const QString& q) { return q.toStdString(); }
// The contains() test must come first, since operator[] on a const Json needs an existing key; a
// missing key or a non-string value gives a null QString.
QString q(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

}  // namespace

void Panel::loadState() {
  if (options_.dataDir.isEmpty()) return;
  QFile file(QDir(options_.dataDir).filePath(QLatin1String(kStateFile)));
  if (!file.open(QIODevice::ReadOnly)) return;
  savedState_ = file.readAll();
  // With exceptions off, malformed text parses to a discarded value, which the object test below
  // turns away, leaving the other members as they were. savedState_ already holds the raw bytes by
  // then, so the next save replaces the file once its output differs.
  const Json state = Json::parse(savedState_.toStdString(), nullptr, false);
  if (!state.is_object()) return;
  if (state.contains("password") && state["password"].is_string()) options_.password = q(state, "password");
  if (state.contains("accounts") && state["accounts"].is_object())
    for (const auto& [email, password] : state["accounts"].items())
      if (password.is_string()) accounts_[QString::fromStdString(email)] = QString::fromStdString(password.get<std::string>());
  // A file without a token sets an empty one, which for authToken_ means signed out.
  authToken_ = q(state, "authToken");
  subscribeToken_ = q(state, "subscribeToken");
  counter_ = state.value("counter", 0);
  if (state.contains("orders") && state["orders"].is_array())
    for (const Json& o : state["orders"])
      if (o.is_object())
        orders_.append(Order{q(o, "tradeNo"), o.value("planId", int64_t(0)), q(o, "period"), o.value("total", int64_t(0)),
                             o.value("status", 0), o.value("createdAt", int64_t(0))});
}

void Panel::saveState() {
  if (options_.dataDir.isEmpty()) return;
  Json accounts = Json::object();
  for (const auto& [email, password] : accounts_) accounts[s(email)] = s(password);
  Json orders = Json::array();
  for (const Order& o : orders_)
    orders.push_back(Json{{"tradeNo", s(o.tradeNo)}, {"planId", o.planId}, {"period", s(o.period)}, {"total", o.total},
                          {"status", o.status}, {"createdAt", o.createdAt}});
  const Json state{{"password", s(options_.password)}, {"accounts", accounts},       {"authToken", s(authToken_)},
                   {"subscribeToken", s(subscribeToken_)}, {"counter", counter_}, {"orders", orders}};
  // Equal state gives equal bytes, because ordered_json keeps insertion order and accounts_
  // iterates sorted by e-mail; comparing the dumps is therefore enough to skip a write.
  const QByteArray bytes = QByteArray::fromStdString(state.dump(2));
  if (bytes == savedState_) return;
  QSaveFile file(QDir(options_.dataDir).filePath(QLatin1String(kStateFile)));
  // The order matters: open, full write, then commit(), which moves the temporary file into place.
  // A failure leaves the earlier file as it was and savedState_ unchanged, so the next call tries
  // again.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    std::cerr << "panel_standin: cannot keep the state in " << s(file.fileName()) << ": " << s(file.errorString()) << std::endl;
    return;
  }
  savedState_ = bytes;
}

}  // namespace panelstandin
