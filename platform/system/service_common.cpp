#include "platform/system/service_manager.h"

namespace ks::sys {

Error winapiError(int code) { return Error::win32(code).context("IO error in winapi call").withOsCode(code); }

}  // namespace ks::sys
