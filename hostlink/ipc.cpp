#include "hostlink/ipc.h"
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
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  w.text(pipeName);
  auto call = link.callAsync(::hostlink::fn::ipcServerBind, std::move(w), ErrorType::text);
  QByteArray payload = co_await std::move(call);
  Reader r(payload);
  auto address = reinterpret_cast<const void*>(uintptr_t(r.size()));
  int32_t hint = r.i32();
  co_return std::make_shared<IpcServerImpl>(link.wire().ipcServerType(), address, hint);
}

std::shared_ptr<NativeStream> IpcServerImpl::events() {
  auto& link = HostLink::instance();
  link.requireInitialized();
  if (isDisposed()) throw HostLinkDisposedError(QStringLiteral("IpcServer"));
  return link.callStream(::hostlink::fn::ipcServerEvents, [this](Writer& w) { writeArgument(w); });
}

void IpcServerImpl::send(const QByteArray& frame) {
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  writeArgument(w);
  w.bytes(frame);
  link.callSync(::hostlink::fn::ipcServerSend, std::move(w), ErrorType::text, [](Reader&) { return 0; });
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
  auto& link = HostLink::instance();
  Writer w = link.newWriter();
  writeArgument(w);
  auto call = link.callAsync(::hostlink::fn::ipcServerClose, std::move(w), ErrorType::none);
  co_await std::move(call);
}

}  // namespace ks::hostlink
