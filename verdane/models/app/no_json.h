#pragma once
// Records that only live in memory: their JSON form refuses to be used.
#include "platform/base/errors.h"
#include "platform/base/json_codec.h"

#define KS_NO_JSON(Type)                                                                                   \
  ::ks::Json ksWriteJson() const { throw ::ks::StateError(QStringLiteral(#Type " has no JSON form")); } \
  static Type ksReadJson(const ::ks::Json&) { throw ::ks::StateError(QStringLiteral(#Type " has no JSON form")); }
