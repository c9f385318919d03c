#pragma once
// A proxy pick and a delay test as they cross the core pipe.
#include "platform/base/record.h"

namespace ks::core {

struct ChangeProxyParams {
  QString groupName;
  QString proxyName;
  KS_RECORD(ChangeProxyParams, KS_F(groupName).key("group-name"), KS_F(proxyName).key("proxy-name"))
};

struct ChangeProxyResult {
  QString message;
  bool changed = false;
  KS_RECORD(ChangeProxyResult, KS_F(message), KS_F(changed))
  static ChangeProxyResult ksReadJson(const Json& j);
};

struct TestDelayParams {
  QString proxyName;
  QString testUrl;
  int64_t timeout = 0;
  KS_RECORD(TestDelayParams, KS_F(proxyName).key("proxy-name"), KS_F(testUrl).key("test-url"), KS_F(timeout))
};

// A delay result; a value below 1 is a failed test, -1 a timeout.
struct Delay {
  QString name;
  QString url;
  std::optional<int64_t> value;
  KS_RECORD(Delay, KS_F(name), KS_F(url), KS_F(value))
  static Delay ksReadJson(const Json& j);
};

}  // namespace ks::core
