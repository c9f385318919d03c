/*
 * Refuses every signature check with an error, whatever the arguments.
 */
#include "platform/system/code_signature.h"

namespace ks::sys {

Status verifyCodeSignature(const std::string&, const std::string&) {
  return Error("this system has no code signature check");
}

}  // namespace ks::sys
