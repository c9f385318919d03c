#pragma once
// The options the core applies to what it runs, sent with every setup and live update.
#include "platform/base/record.h"

namespace ks {

struct CoreOptions {
  QString testUrl;
  bool skipCertVerify = false;
  int64_t delayTestTimeout = 8000;
  bool mitmCapture = false;
  KS_RECORD(CoreOptions, KS_F(testUrl).key("test-url"), KS_F(skipCertVerify).key("skip-cert-verify"),
            KS_F(delayTestTimeout).key("delay-test-timeout"), KS_F(mitmCapture).key("mitm-capture"))
};

}  // namespace ks
