#pragma once
// The bridge to the native library: loading and verifying it, the three call kinds (sync, async,
// stream), reply envelopes, reply ports and reference-counted native handles.
#include "hostlink/wire.h"
#include "native/hostlink/hostlink_abi.h"
#include "platform/base/async.h"
#include "platform/base/enums.h"
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <qcoro/qcorotask.h>

namespace ks::hostlink {

// The library reported an unexpected failure, or a synchronous call aborted.
class HostLinkPanic : public AppException {
 public:
  explicit HostLinkPanic(QString text) : AppException("hostlink_panic", std::move(text)) {}
};
// The library's error for an item of a stream.
class HostLinkException : public AppException {
 public:
  explicit HostLinkException(QString text) : AppException("hostlink_stream", std::move(text)) {}
};
// A released handle was used.
class HostLinkDisposedError : public AppException {
 public:
  explicit HostLinkDisposedError(const QString& type)
      : AppException("hostlink_disposed", type + QStringLiteral(" was used after it had been disposed")) {}
};
// The error text of a function whose error type is text, raised as that text.
class HostLinkTextError : public AppException {
 public:
  explicit HostLinkTextError(QString text) : AppException("hostlink_error", std::move(text)) {}
};
// An error reply to a function that has no error type.
class HostLinkUnexpectedError : public AppException {
 public:
  explicit HostLinkUnexpectedError(QString text) : AppException("hostlink_unexpected", std::move(text)) {}
};

enum class EditorOpenErrorKind { notFound, notUtf8, unreadable };
KS_ENUM(EditorOpenErrorKind, KS_E(notFound), KS_E(notUtf8), KS_E(unreadable))

// The failure of opening a text into a rope.
class EditorOpenError : public AppException {
 public:
  EditorOpenError(EditorOpenErrorKind kind, QString message)
      : AppException("editor_open", std::move(message)), kind_(kind) {}
  EditorOpenErrorKind kind() const { return kind_; }
  size_t hashCode() const { return qHash(int(kind_)) ^ qHash(message()); }
  bool operator==(const EditorOpenError& o) const { return kind_ == o.kind_ && message() == o.message(); }

 private:
  EditorOpenErrorKind kind_;
};

enum class ErrorType { none, text, editorOpen };

// One handle type of the library: its increment and decrement functions, looked up on first use.
struct HandleType {
  QString name;
  HostlinkRefFn increment = nullptr;
  HostlinkRefFn decrement = nullptr;
};

// An application-side handle: holds one count on the native object until disposed or destroyed.
class NativeHandle {
 public:
  NativeHandle(std::shared_ptr<const HandleType> type, const void* address, int32_t sizeHint);
  NativeHandle(const NativeHandle&) = delete;
  NativeHandle& operator=(const NativeHandle&) = delete;
  virtual ~NativeHandle();
  void dispose();
  bool isDisposed() const { return disposed_; }
  const void* address() const { return address_; }
  int32_t sizeHint() const { return sizeHint_; }
  // Passing a handle: one extra count that the call consumes, then the address.
  void writeArgument(Writer& w) const;

 private:
  std::shared_ptr<const HandleType> type_;
  const void* address_;
  int32_t sizeHint_;
  bool disposed_ = false;
};

// The low-level view of the loaded library.
class HostLinkWire {
 public:
  using Resolver = std::function<void*(const char* symbol)>;
  static std::shared_ptr<HostLinkWire> fromExternalLibrary(Resolver resolve, QString description);

  // Throws an argument error naming the library when the symbol is missing.
  void* lookup(const char* symbol) const;
  std::shared_ptr<const HandleType> ipcServerType();
  std::shared_ptr<const HandleType> ropeBridgeType();
  std::shared_ptr<const HandleType> ropeUploadType();
  // The library's way of ending one pipe client; none when the library has no such export.
  HostlinkDropClientFn ipcServerDropClient();
  // The library's way of cutting off clients other than one process; none without that export.
  HostlinkAdmitFn ipcServerAdmit();
  // The library's direct frame write and direct take of the next frame; none without the export.
  HostlinkWriteFn ipcServerWrite();
  HostlinkTakeFn ipcServerTake();
  const QString& description() const { return description_; }

 private:
  std::shared_ptr<const HandleType> handleType(std::shared_ptr<const HandleType>& slot, const char* name,
                                               const char* inc, const char* dec);
  Resolver resolve_;
  QString description_;
  std::shared_ptr<const HandleType> ipcServer_, ropeBridge_, ropeUpload_;
  std::optional<HostlinkDropClientFn> dropClient_;
  std::optional<HostlinkAdmitFn> admit_;
  std::optional<HostlinkWriteFn> write_;
  std::optional<HostlinkTakeFn> take_;
};

// The bound entry points of the library.
struct HostLinkApi {
  HostlinkContentHashFn contentHash = nullptr;
  HostlinkBufferNewFn bufferNew = nullptr;
  HostlinkBufferResizeFn bufferResize = nullptr;
  HostlinkCallFn call = nullptr;
  HostlinkCallSyncFn callSync = nullptr;
  HostlinkReplyFreeFn replyFree = nullptr;
  HostlinkStorePostFn storePost = nullptr;
  HostlinkStoreNativeApiFn storeNativeApi = nullptr;
  HostlinkShutdownCallbackFn shutdownCallback = nullptr;
};

// A stream of native items on a port: buffered until listened to; error or close ends it.
class NativeStream {
 public:
  using OnItem = std::function<void(Reader&)>;
  using OnError = std::function<void(std::exception_ptr)>;
  using OnDone = std::function<void()>;
  ~NativeStream();
  int64_t port() const { return port_; }
  void listen(OnItem item, OnError error, OnDone done);
  void cancel();
  bool isEnded() const { return ended_; }

 private:
  friend class HostLink;
  void deliver(const QByteArray& message);
  void end();
  int64_t port_ = 0;
  QList<QByteArray> backlog_;
  OnItem onItem_;
  OnError onError_;
  OnDone onDone_;
  bool listening_ = false;
  bool ended_ = false;
};

class HostLink {
 public:
  static constexpr int32_t expectedContentHash = HOSTLINK_CONTENT_HASH;

  static HostLink& instance();
  // Loads the library, checks its content hash and runs its initialisation. An empty path means
  // the library file in the folder of the running program.
  QCoro::Task<> init(QString libraryPath = {});
  bool isInitialized() const { return bool(api_); }
  // Throws the not-initialised state error when init has not succeeded.
  void requireInitialized() const;
  static QString defaultLibraryPath();

  Writer newWriter() const;
  // Runs a synchronous call; `decode` reads the success payload in place.
  template <class F>
  auto callSync(int32_t function, Writer args, ErrorType errorType, F&& decode) {
    Reply r = rawCallSync(function, std::move(args));
    struct Release {
      const HostLink* self;
      Reply* r;
      ~Release() { self->releaseReply(*r); }
    } release{this, &r};
    Reader reader(r.ptr, size_t(r.len));
    checkEnvelope(reader, errorType, r.ptr, size_t(r.len));
    return decode(reader);
  }
  // Starts an asynchronous call and gives the success payload (after the action byte).
  QCoro::Task<QByteArray> callAsync(int32_t function, Writer args, ErrorType errorType);
  // Starts a stream call: `writeArgs` writes the arguments before the sink.
  std::shared_ptr<NativeStream> callStream(int32_t function, std::function<void(Writer&)> writeArgs);

  HostLinkWire& wire() const;
  // Throws the decoded error of an envelope, or returns with the reader after the action byte.
  static void checkEnvelope(Reader& reader, ErrorType errorType, const uint8_t* raw, size_t rawLen);

  // Ports: numbered inboxes of the UI thread that the library posts to.
  int64_t openPort(std::function<void(const QByteArray&)> handler, bool singleUse = false);
  void closePort(int64_t port);
  void deliver(int64_t port, const QByteArray& message);

 private:
  struct Reply {
    uint8_t* ptr;
    int32_t len;
  };
  Reply rawCallSync(int32_t function, Writer args) const;
  void releaseReply(const Reply& r) const;

  std::shared_ptr<HostLinkApi> api_;
  std::shared_ptr<HostLinkWire> wire_;
  std::shared_ptr<void> library_;
  bool initializing_ = false;
  int64_t nextPort_ = 1;
  struct Port {
    std::function<void(const QByteArray&)> handler;
    bool singleUse;
  };
  std::unordered_map<int64_t, Port> ports_;
};

bool isHostLinkInitialized();

}  // namespace ks::hostlink
