#pragma once
// Replies too large for the pipe: the core writes them, sealed, into the "responses" folder of
// the data directory and sends only the path. Also the table of result models.
#include "verdane/core/core_method.h"
#include <any>
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks::core {

// Turns a decoded "result" into the caller's value. Runs on worker threads too, so it must use
// only its input and what it captured. It may take the result's contents: the raw result is
// dropped once the model has run.
using CoreResultModel = std::function<std::any(Json&)>;

// The result of a call: the raw JSON, and the model's value when a model ran.
struct CoreValue {
  Json json;
  std::any modelled;
  bool hasModel = false;
};

// A decoded frame ready to hand on; `modelled` holds the model's output for a plain reply.
struct DecodedFrame {
  Json object;
  std::any modelled;
  bool hasModel = false;
};

struct ResolvedReply {
  CoreMethodResponse reply;
  std::any modelled;
  bool hasModel = false;
};

CoreResultModel coreResultModelOf(CoreMethod method);
DecodedFrame withResultModel(const CoreResultModel& model, Json object);

// The folder of spill files (set from the data directory; tests may point it elsewhere).
QString spillDirectory();
bool isSpilledPath(const QString& path);

QCoro::Task<ResolvedReply> resolveSpilledResponse(CoreMethodResponse reply, CoreResultModel model);
QCoro::Task<QString> readSpilledText(QString path);
QCoro::Task<> discardSpilledFile(Json value);
QCoro::Task<> discardSpilledResponse(CoreMethodResponse reply);

}  // namespace ks::core
