#pragma once
// "proxy.validate": which proxy definitions this core would refuse: a known type, the keys the
// type needs, ports in 1-65535, ids in UUID form, choices among the type's values and values of
// the kinds their fields hold. Messages never quote a credential.
#include "platform/base/json.h"

#include <QString>

namespace standin {

// The first problem of one definition, or the empty text.
QString proxyProblem(const ks::Json& definition);
// {"proxies": [definition]} -> [{"index": i, "message": text}] for each refused definition.
ks::Json validateProxies(const ks::Json& args);

}  // namespace standin
