/*
 * Turns replies that the core left as sealed files into ordinary ones and removes the files. A
 * path is first checked against the spill folder; a worker then reads the file, opens and parses
 * it, runs the result model and deletes it. Errors cross back from the worker as values and come
 * out as a failed reply, or as an exception from readSpilledText. The discard functions delete the
 * files of replies that nobody will take.
 */
#include "verdane/core/spill.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/models/app/core_records.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace ks::core {

namespace {
// Brings different spellings of a path to one text for comparison. cleanPath folds "." and ".." in
// the text alone and does not follow symbolic links.
QString normalPath(const QString& path) {
  QString p = path;
#if defined(_WIN32)
  // Only Windows takes either slash and any letter case; elsewhere a backslash is part of a name.
  p.replace('\\', '/');
#endif
  p = QDir::cleanPath(QDir::isAbsolutePath(p) ? p : QDir::current().absoluteFilePath(p));
#if defined(_WIN32)
  p = p.toLower();
#endif
  return p;
}

QString readUtf8File(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw AppException("file_system", QStringLiteral("Unable to read %1: %2").arg(path, f.errorString()));
  QByteArray bytes = f.readAll();
  // Stateless turns a sequence cut off at the end of the file into an error instead of state kept
  // for a next call. The conversion runs when text is built, so hasError is read after that.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = dec(bytes);
  if (dec.hasError()) throw FormatError(QStringLiteral("Spill file is not valid UTF-8: ") + path);
  return text;
}

void deleteQuietly(const QString& path) { QFile::remove(path); }

struct SpillRead {
  Json object;
  std::any modelled;
  bool hasModel = false;
  std::exception_ptr error;
};

struct SpillJob {
  QString path;
  CoreResultModel model;
};

SpillRead readSpilledResponseInWorker(SpillJob job) {
  const QString& path = job.path;
  SpillRead out;
  try {
    QString opened = storage::openCoreSealedText(readUtf8File(path));
    Json j = parseJson(opened.toUtf8());
    if (!j.is_object()) throw FormatError(QStringLiteral("Spilled reply is not an object"));
    auto d = withResultModel(job.model, std::move(j));
    out.object = std::move(d.object);
    out.modelled = std::move(d.modelled);
    out.hasModel = d.hasModel;
  } catch (...) {
    out.error = std::current_exception();
  }
  // Outside the try, so a file that failed to open or parse goes as well: a spill file gets one
  // reading.
  deleteQuietly(path);
  return out;
}

struct TextRead {
  QString text;
  std::exception_ptr error;
};

TextRead readSpilledTextInWorker(QString path) {
  TextRead out;
  try {
    out.text = storage::openCoreSealedText(readUtf8File(path));
  } catch (...) {
    out.error = std::current_exception();
  }
  deleteQuietly(path);
  return out;
}

// Keeps the call's id and carries the message as an error, which CoreRpcClient::complete turns
// into the caller's exception.
CoreMethodResponse failedReply(const std::optional<QString>& id, const QString& message) {
  CoreMethodResponse r;
  r.id = id;
  r.error = CoreMethodError{codes::spillError, message, nullptr};
  return r;
}
}  // namespace

CoreResultModel coreResultModelOf(CoreMethod method) {
  if (method == CoreMethod::connectionList)
    return [](const Json& result) -> std::any { return trackerInfosOf(result); };
  return nullptr;
}

DecodedFrame withResultModel(const CoreResultModel& model, Json object) {
  DecodedFrame d;
  auto has = [&](const char* k) {
    auto it = object.find(k);
    return it != object.end() && !it->is_null();
  };
  // A JSON null counts as absent. For a reply that names a file, the model waits until the file's
  // content passes through here.
  if (model && !has("error") && !has("file")) {
    auto it = object.find("result");
    // Stands in for a missing result, so the model then receives a null.
    Json none;
    d.modelled = model(it == object.end() ? none : *it);
    d.hasModel = true;
    // The model's value replaces the raw result, which is released here (often on a worker).
    if (it != object.end()) *it = nullptr;
  }
  d.object = std::move(object);
  return d;
}

QString spillDirectory() { return storage::appPath().responsesDirPath(); }

bool isSpilledPath(const QString& path) {
  if (path.isEmpty()) return false;
  // With the folder /data/responses, /data/responses/a passes; /data/responses/sub/a and
  // /data/responses/../a do not, as the direct parent has to match.
  QString p = normalPath(path);
  QString parent = p.left(p.lastIndexOf('/'));
  return parent == normalPath(spillDirectory());
}

QCoro::Task<ResolvedReply> resolveSpilledResponse(CoreMethodResponse reply, CoreResultModel model) {
  if (!reply.file) co_return ResolvedReply{std::move(reply), {}, false};
  QString path = *reply.file;
  // Has to precede the worker job, which deletes the path it is given.
  if (!isSpilledPath(path))
    co_return ResolvedReply{failedReply(reply.id, QStringLiteral("Core answered with a file outside its spill directory: ") + path), {}, false};
  try {
    auto reading = rt::inWorker(&readSpilledResponseInWorker, SpillJob{path, model});
    SpillRead read = co_await std::move(reading);
    if (read.error) std::rethrow_exception(read.error);
    ResolvedReply out;
    out.reply = CoreMethodResponse::fromJson(read.object);
    // A file named inside the spilled content is not followed; the reply counts as resolved.
    out.reply.file.reset();
    out.modelled = std::move(read.modelled);
    out.hasModel = read.hasModel;
    co_return out;
  } catch (const std::exception& e) {
    co_return ResolvedReply{failedReply(reply.id, errorText(e)), {}, false};
  } catch (...) {
    co_return ResolvedReply{failedReply(reply.id, QStringLiteral("unknown error")), {}, false};
  }
}

QCoro::Task<QString> readSpilledText(QString path) {
  if (!isSpilledPath(path))
    throw CoreMethodException(codes::spillError, QStringLiteral("Core wrote a file outside its spill directory: ") + path);
  auto reading = rt::inWorker(&readSpilledTextInWorker, path);
  TextRead read = co_await std::move(reading);
  if (read.error) std::rethrow_exception(read.error);
  co_return read.text;
}

QCoro::Task<> discardSpilledFile(Json value) {
  if (!value.is_string()) co_return;
  QString path = toQ(value.get_ref<const std::string&>());
  // The string may be an ordinary result, so one that is not a path directly in the folder is left
  // alone.
  if (isSpilledPath(path)) deleteQuietly(path);
  co_return;
}

QCoro::Task<> discardSpilledResponse(CoreMethodResponse reply) {
  if (reply.file) co_await discardSpilledFile(Json(toStd(*reply.file)));
  co_await discardSpilledFile(reply.result);
}

}  // namespace ks::core
