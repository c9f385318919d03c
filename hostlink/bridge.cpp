#include "hostlink/bridge.h"
#include "native/hostlink/function_ids.h"
#include "platform/base/stack_trace.h"
#include "platform/runtime/runtime.h"
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace ks::hostlink {

namespace {

bool postMessage(int64_t port, const uint8_t* data, intptr_t len) {
  if (!QCoreApplication::instance()) return false;
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(len));
  postToEventLoop([port, bytes = std::move(bytes)] { HostLink::instance().deliver(port, bytes); });
  return true;
}

HostlinkShutdownFn g_shutdown = nullptr;
void runShutdown() {
  if (g_shutdown) g_shutdown();
}

QString hexBytes(const uint8_t* p, size_t n) {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)).toHex(' '));
}

}  // namespace

NativeHandle::NativeHandle(std::shared_ptr<const HandleType> type, const void* address, int32_t sizeHint)
    : type_(std::move(type)), address_(address), sizeHint_(sizeHint) {}

NativeHandle::~NativeHandle() { dispose(); }

void NativeHandle::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (type_ && type_->decrement && address_) type_->decrement(address_);
}

void NativeHandle::writeArgument(Writer& w) const {
  if (disposed_) throw HostLinkDisposedError(type_ ? type_->name : QStringLiteral("handle"));
  type_->increment(address_);
  w.holdCount(type_->decrement, address_);
  w.size(uint64_t(uintptr_t(address_)));
}

std::shared_ptr<HostLinkWire> HostLinkWire::fromExternalLibrary(Resolver resolve, QString description) {
  auto w = std::make_shared<HostLinkWire>();
  w->resolve_ = std::move(resolve);
  w->description_ = std::move(description);
  return w;
}

void* HostLinkWire::lookup(const char* symbol) const {
  void* p = resolve_ ? resolve_(symbol) : nullptr;
  if (!p)
    throw ArgumentError(QStringLiteral("Failed to lookup symbol '%1'. This often means that the native library was "
                                       "not loaded correctly (by open(%2))\n%3")
                            .arg(QLatin1String(symbol), description_, currentStackTrace()));
  return p;
}

std::shared_ptr<const HandleType> HostLinkWire::handleType(std::shared_ptr<const HandleType>& slot, const char* name,
                                                           const char* inc, const char* dec) {
  if (!slot) {
    auto t = std::make_shared<HandleType>();
    t->name = QLatin1String(name);
    t->increment = reinterpret_cast<HostlinkRefFn>(lookup(inc));
    t->decrement = reinterpret_cast<HostlinkRefFn>(lookup(dec));
    slot = t;
  }
  return slot;
}

std::shared_ptr<const HandleType> HostLinkWire::ipcServerType() {
  return handleType(ipcServer_, "IpcServer", "hostlink_IpcServer_inc", "hostlink_IpcServer_dec");
}
HostlinkDropClientFn HostLinkWire::ipcServerDropClient() {
  if (!dropClient_) {
    void* p = resolve_ ? resolve_("hostlink_IpcServer_drop_client") : nullptr;
    dropClient_ = reinterpret_cast<HostlinkDropClientFn>(p);
  }
  return *dropClient_;
}
HostlinkAdmitFn HostLinkWire::ipcServerAdmit() {
  if (!admit_) admit_ = reinterpret_cast<HostlinkAdmitFn>(resolve_ ? resolve_("hostlink_IpcServer_admit") : nullptr);
  return *admit_;
}
HostlinkWriteFn HostLinkWire::ipcServerWrite() {
  if (!write_) write_ = reinterpret_cast<HostlinkWriteFn>(resolve_ ? resolve_("hostlink_IpcServer_write") : nullptr);
  return *write_;
}
HostlinkTakeFn HostLinkWire::ipcServerTake() {
  if (!take_) take_ = reinterpret_cast<HostlinkTakeFn>(resolve_ ? resolve_("hostlink_IpcServer_take") : nullptr);
  return *take_;
}

std::shared_ptr<const HandleType> HostLinkWire::ropeBridgeType() {
  return handleType(ropeBridge_, "RopeBridge", "hostlink_RopeBridge_inc", "hostlink_RopeBridge_dec");
}
std::shared_ptr<const HandleType> HostLinkWire::ropeUploadType() {
  return handleType(ropeUpload_, "RopeUpload", "hostlink_RopeUpload_inc", "hostlink_RopeUpload_dec");
}

NativeStream::~NativeStream() { cancel(); }

void NativeStream::listen(OnItem item, OnError error, OnDone done) {
  onItem_ = std::move(item);
  onError_ = std::move(error);
  onDone_ = std::move(done);
  listening_ = true;
  auto backlog = std::move(backlog_);
  backlog_.clear();
  for (const auto& m : backlog) {
    if (ended_) break;
    deliver(m);
  }
}

void NativeStream::deliver(const QByteArray& message) {
  if (ended_) return;
  if (!listening_) {
    backlog_.append(message);
    return;
  }
  Reader r(message);
  uint8_t action;
  try {
    action = r.u8();
  } catch (...) {
    if (onError_) onError_(std::current_exception());
    end();
    return;
  }
  switch (action) {
    case 0:
      try {
        if (onItem_) onItem_(r);
      } catch (...) {
        if (onError_) onError_(std::current_exception());
      }
      return;
    case 1: {
      std::exception_ptr e;
      try {
        e = std::make_exception_ptr(HostLinkException(r.text()));
      } catch (...) {
        e = std::current_exception();
      }
      if (onError_) onError_(e);
      end();
      return;
    }
    case 2: {
      auto done = onDone_;
      end();
      if (done) done();
      return;
    }
    case 3: {
      std::exception_ptr e;
      try {
        e = std::make_exception_ptr(HostLinkPanic(r.text()));
      } catch (...) {
        e = std::current_exception();
      }
      if (onError_) onError_(e);
      end();
      return;
    }
    default:
      if (onError_)
        onError_(std::make_exception_ptr(
            StateError(QStringLiteral("Unsupported message (action=%1)").arg(int(action)))));
      end();
  }
}

void NativeStream::end() {
  if (ended_) return;
  ended_ = true;
  if (port_) HostLink::instance().closePort(port_);
  port_ = 0;
}

void NativeStream::cancel() {
  onItem_ = nullptr;
  onError_ = nullptr;
  onDone_ = nullptr;
  end();
}

HostLink& HostLink::instance() {
  static HostLink link;
  return link;
}

bool isHostLinkInitialized() { return HostLink::instance().isInitialized(); }

QString HostLink::defaultLibraryPath() {
#if defined(_WIN32)
  const char* file = "hostlink.dll";
#else
  const char* file = "libhostlink.so";
#endif
  return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(file));
}

void HostLink::requireInitialized() const {
  if (!api_)
    throw StateError(QStringLiteral("The native bridge has not been initialised; await HostLink.init first"));
}

HostLinkWire& HostLink::wire() const {
  requireInitialized();
  return *wire_;
}

QCoro::Task<> HostLink::init(QString libraryPath) {
  if (api_ || initializing_) throw StateError(QStringLiteral("HostLink must not be initialised twice"));
  initializing_ = true;
  struct Reset {
    bool* flag;
    ~Reset() { *flag = false; }
  } reset{&initializing_};

  if (libraryPath.isEmpty()) libraryPath = defaultLibraryPath();
  auto lib = std::make_shared<QLibrary>(libraryPath);
  if (!lib->load())
    throw StateError(QStringLiteral("Unable to load the native library %1: %2").arg(libraryPath, lib->errorString()));
  auto wire = HostLinkWire::fromExternalLibrary(
      [lib](const char* s) -> void* { return reinterpret_cast<void*>(lib->resolve(s)); }, libraryPath);

  auto contentHash = reinterpret_cast<HostlinkContentHashFn>(wire->lookup("hostlink_content_hash"));
  int32_t theirs = contentHash();
  if (theirs != expectedContentHash)
    throw StateError(QStringLiteral("Content hash mismatch: the application expects %1 but the native library "
                                    "reports %2. The application and the library were built from different "
                                    "interface definitions and must be rebuilt together (an equal hash does not "
                                    "prove that nothing changed).")
                         .arg(expectedContentHash)
                         .arg(theirs));

  auto api = std::make_shared<HostLinkApi>();
  api->contentHash = contentHash;
  api->bufferNew = reinterpret_cast<HostlinkBufferNewFn>(wire->lookup("hostlink_buffer_new"));
  api->bufferResize = reinterpret_cast<HostlinkBufferResizeFn>(wire->lookup("hostlink_buffer_resize"));
  api->call = reinterpret_cast<HostlinkCallFn>(wire->lookup("hostlink_call"));
  api->callSync = reinterpret_cast<HostlinkCallSyncFn>(wire->lookup("hostlink_call_sync"));
  api->replyFree = reinterpret_cast<HostlinkReplyFreeFn>(wire->lookup("hostlink_reply_free"));
  api->storePost = reinterpret_cast<HostlinkStorePostFn>(wire->lookup("hostlink_store_post"));
  api->storeNativeApi = reinterpret_cast<HostlinkStoreNativeApiFn>(wire->lookup("hostlink_store_native_api"));
  api->shutdownCallback = reinterpret_cast<HostlinkShutdownCallbackFn>(wire->lookup("hostlink_shutdown_callback"));

  api->storePost(&postMessage);
  api->storeNativeApi(nullptr);
  static bool shutdownRegistered = false;
  if (!shutdownRegistered) {
    shutdownRegistered = true;
    g_shutdown = api->shutdownCallback();
    qAddPostRoutine(&runShutdown);
  }

  api_ = api;
  wire_ = wire;
  library_ = lib;
  auto call = callAsync(::hostlink::fn::initApp, newWriter(), ErrorType::none);
  co_await std::move(call);
}

Writer HostLink::newWriter() const {
  requireInitialized();
  return Writer(BufferAllocator{api_->bufferNew, api_->bufferResize});
}

HostLink::Reply HostLink::rawCallSync(int32_t function, Writer args) const {
  requireInitialized();
  Writer::Finished f;
  try {
    f = args.finish();
  } catch (const HostLinkPanic&) {
    throw;
  } catch (const HostLinkException&) {
    throw;
  } catch (const HostLinkDisposedError&) {
    throw;
  } catch (const EditorOpenError&) {
    throw;
  } catch (...) {
    // Any other failure is the bridge's panic, with the stack where the encoding failed (or, for a
    // failure of the hand-over itself, this call's).
    QString trace = args.failureTrace();
    if (trace.isEmpty()) trace = currentStackTrace();
    throw HostLinkPanic(QStringLiteral("EXECUTE_SYNC_ABORT ") + currentExceptionText() +
                        QLatin1Char(' ') + trace);
  }
  HostlinkReply r = api_->callSync(function, f.ptr, f.capacity, f.length);
  if (r.len < 0) {
    releaseReply(Reply{r.ptr, r.len});
    throw ArgumentError(QStringLiteral("Native reply has a negative length"));
  }
  return Reply{r.ptr, r.len};
}

void HostLink::releaseReply(const Reply& r) const {
  if (api_ && r.ptr) api_->replyFree(r.ptr, r.len);
}

void HostLink::checkEnvelope(Reader& reader, ErrorType errorType, const uint8_t* raw, size_t rawLen) {
  uint8_t action = reader.u8();
  switch (action) {
    case 0:
      return;
    case 1:
      switch (errorType) {
        case ErrorType::text:
          throw HostLinkTextError(reader.text());
        case ErrorType::editorOpen: {
          auto kind = EditorOpenErrorKind(reader.enumIndex(3));
          throw EditorOpenError(kind, reader.text());
        }
        case ErrorType::none:
          throw HostLinkUnexpectedError(
              QStringLiteral("An error message arrived for a function without an error decoder: ") +
              hexBytes(raw, rawLen));
      }
      break;
    case 2:
      throw StateError(QStringLiteral("The native stream was closed"));
    case 3:
      throw HostLinkPanic(reader.text());
  }
  throw StateError(QStringLiteral("Unsupported message (action=%1)").arg(int(action)));
}

QCoro::Task<QByteArray> HostLink::callAsync(int32_t function, Writer args, ErrorType errorType) {
  requireInitialized();
  rt::Completer<QByteArray> reply;
  int64_t port = openPort([reply](const QByteArray& m) mutable { reply.complete(m); }, true);
  Writer::Finished f;
  try {
    f = args.finish();
  } catch (...) {
    closePort(port);
    throw;
  }
  api_->call(function, port, f.ptr, f.capacity, f.length);
  rt::Future<QByteArray> replied = reply.future();
  QByteArray message = co_await replied;
  Reader r(message);
  checkEnvelope(r, errorType, reinterpret_cast<const uint8_t*>(message.constData()), size_t(message.size()));
  co_return message.mid(qsizetype(r.position()));
}

std::shared_ptr<NativeStream> HostLink::callStream(int32_t function, std::function<void(Writer&)> writeArgs) {
  requireInitialized();
  auto stream = std::make_shared<NativeStream>();
  std::weak_ptr<NativeStream> weak = stream;
  stream->port_ = openPort([weak](const QByteArray& m) {
    if (auto s = weak.lock()) s->deliver(m);
  });
  Writer w = newWriter();
  try {
    writeArgs(w);
    w.text(QString::number(stream->port_));
  } catch (...) {
    stream->cancel();
    throw;
  }
  // The call's own unit answer is not awaited.
  int64_t replyPort = openPort([](const QByteArray&) {}, true);
  auto f = w.finish();
  api_->call(function, replyPort, f.ptr, f.capacity, f.length);
  return stream;
}

int64_t HostLink::openPort(std::function<void(const QByteArray&)> handler, bool singleUse) {
  int64_t port = nextPort_++;
  ports_.emplace(port, Port{std::move(handler), singleUse});
  return port;
}

void HostLink::closePort(int64_t port) { ports_.erase(port); }

void HostLink::deliver(int64_t port, const QByteArray& message) {
  auto it = ports_.find(port);
  if (it == ports_.end()) return;
  auto handler = it->second.handler;
  // Single-use reply ports close after their first message; stream ports are closed by the stream.
  if (it->second.singleUse) ports_.erase(it);
  handler(message);
}

}  // namespace ks::hostlink
