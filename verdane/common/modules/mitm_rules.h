#pragma once
// The merged MITM lists handed to the core's "mitm" section.
#include "verdane/common/base/record.h"
#include "verdane/common/modules/mitm_shared_types.h"
#include <QStringList>

namespace ks {

struct MitmRules {
  QStringList hostname;
  QStringList urlRewrite;
  QStringList headerRewrite;
  QStringList bodyRewrite;
  QStringList mapLocal;
  QStringList requestBodyMock;
  QStringList clientSourceAddress;
  QStringList skipVerifyHostname;
  QStringList script;
  bool h2 = false;
  KS_RECORD(MitmRules, KS_F(hostname), KS_F(urlRewrite).key("url-rewrite"), KS_F(headerRewrite).key("header-rewrite"),
            KS_F(bodyRewrite).key("body-rewrite"), KS_F(mapLocal).key("map-local"),
            KS_F(requestBodyMock).key("request-body-mock"), KS_F(clientSourceAddress).key("client-source-address"),
            KS_F(skipVerifyHostname).key("skip-server-cert-verify-hostname"), KS_F(script), KS_F(h2).noJson())

  const QStringList& list(MitmList kind) const;
};

}  // namespace ks
