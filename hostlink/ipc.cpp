#include "hostlink/ipc.h"
#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"

namespace ks::hostlink {

IpcEvent IpcEvent::read(Reader& r) {
  IpcEvent e;
  e.kind = IpcEventKind(r.enumIndex(4));
  e.pid = r.optU32();
  e.data = r.bytes();
  e.message = r.optText();
  return e;
}

QCoro::Task<std::shared_ptr<IpcServerImpl>> IpcServerImpl::bind(QString pipeName) {
  Writer w = HostLink::instance().newWriter();
  w.text(pipeName);
  auto decode = [](Reader& r) {
    auto address = reinterpret_cast<const void*>(uintptr_t(r.size()));
    int32_t hint = r.i32();
    return std::make_shared<IpcServerImpl>(HostLink::instance().wire().ipcServerType(), address, hint);
  };
  return callDecoded<std::shared_ptr<IpcServerImpl>>(::hostlink::fn::ipcServerBind, std::move(w), ErrorType::text,
                                                     decode);
}

std::shared_ptr<NativeStream> IpcServerImpl::events() {
  auto& link = HostLink::instance();
  link.requireInitialized();
  if (isDisposed()) throw HostLinkDisposedError(QStringLiteral("IpcServer"));
  return link.callStream(::hostlink::fn::ipcServerEvents, [this](Writer& w) { writeArgument(w); });
}

void IpcServerImpl::send(const QByteArray& frame) {
  auto& link = HostLink::instance();
  // The direct write skips the call envelope and its buffers; the frame is written as it is.
  if (HostlinkWriteFn write = link.isInitialized() && !isDisposed() ? link.wire().ipcServerWrite() : nullptr) {
    char error[256];
    if (write(address(), reinterpret_cast<const uint8_t*>(frame.constData()), int64_t(frame.size()), error,
              int32_t(sizeof error)) != 0)
      throw HostLinkTextError(QString::fromUtf8(error));
    return;
  }
  Writer w = link.newWriter();
  writeArgument(w);
  w.bytes(frame);
  link.callSync(::hostlink::fn::ipcServerSend, std::move(w), ErrorType::text, [](Reader&) { return 0; });
}

std::optional<QByteArray> IpcServerImpl::take(uint64_t seen, std::chrono::microseconds limit) {
  auto& link = HostLink::instance();
  if (!link.isInitialized() || isDisposed()) return std::nullopt;
  HostlinkTakeFn takeFn = link.wire().ipcServerTake();
  if (!takeFn) return std::nullopt;
  int64_t length = 0;
  const uint8_t* frame = takeFn(address(), seen, int32_t(limit.count()), &length);
  if (!frame) return std::nullopt;
  return QByteArray(reinterpret_cast<const char*>(frame), qsizetype(length));
}

bool IpcServerImpl::dropClient(int64_t connection) {
  auto& link = HostLink::instance();
  link.requireInitialized();
  if (isDisposed()) throw HostLinkDisposedError(QStringLiteral("IpcServer"));
  HostlinkDropClientFn drop = link.wire().ipcServerDropClient();
  if (!drop) return false;
  drop(address(), connection);
  return true;
}

bool IpcServerImpl::admit(int64_t pid) {
  auto& link = HostLink::instance();
  link.requireInitialized();
  if (isDisposed()) throw HostLinkDisposedError(QStringLiteral("IpcServer"));
  HostlinkAdmitFn admitFn = link.wire().ipcServerAdmit();
  if (!admitFn) return false;
  admitFn(address(), pid);
  return true;
}

QCoro::Task<> IpcServerImpl::close() {
  Writer w = HostLink::instance().newWriter();
  writeArgument(w);
  return callUnit(::hostlink::fn::ipcServerClose, std::move(w), ErrorType::none);
}

}  // namespace ks::hostlink
