/*
 * Runs one user script in a Duktape heap made for that call, under a time and a memory limit.
 * evaluate keeps a Sandbox on its stack and gives its address to the heap, so the allocators count
 * memory in the same record that evaluate reads afterwards to choose the error text. The script
 * runs in runMain under duk_safe_call, which turns a thrown error into a value on the stack.
 */
#include "script_engine.h"
#include "duktape.h"
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

struct Sandbox {
  std::chrono::steady_clock::time_point deadline;
  size_t limit = 0;
  // Sum of the sizes asked for by live blocks; their headers are not counted.
  size_t used = 0;
  bool timedOut = false;
  bool outOfMemory = false;
};

// Every block carries its size in front, so that frees and reallocs keep the count right.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);

void* sbAlloc(void* udata, duk_size_t size) {
  auto* sb = static_cast<Sandbox*>(udata);
  if (size == 0) return nullptr;
  if (sb->used + size > sb->limit) {
    sb->outOfMemory = true;
    return nullptr;
  }
  auto* p = static_cast<char*>(std::malloc(size + kHeader));
  if (!p) {
    // The process limit was reached before the engine's own.
    sb->outOfMemory = true;
    return nullptr;
  }
  *reinterpret_cast<size_t*>(p) = size;
  sb->used += size;
  // The header is at least as large as the strictest alignment, so the block stays aligned; sbFree
  // and sbRealloc step back by the same amount.
  return p + kHeader;
}

void sbFree(void* udata, void* ptr) {
  if (!ptr) return;
  auto* sb = static_cast<Sandbox*>(udata);
  char* p = static_cast<char*>(ptr) - kHeader;
  sb->used -= *reinterpret_cast<size_t*>(p);
  std::free(p);
}

void* sbRealloc(void* udata, void* ptr, duk_size_t size) {
  auto* sb = static_cast<Sandbox*>(udata);
  if (!ptr) return sbAlloc(udata, size);
  if (size == 0) {
    sbFree(udata, ptr);
    return nullptr;
  }
  char* p = static_cast<char*>(ptr) - kHeader;
  const size_t old = *reinterpret_cast<size_t*>(p);
  // The limit applies to growth alone: with 100 bytes in use, going from 40 to 60 needs room for
  // 120. On a refusal the old block and the count stay as they were, since the engine still owns
  // the block.
  if (size > old && sb->used + (size - old) > sb->limit) {
    sb->outOfMemory = true;
    return nullptr;
  }
  auto* q = static_cast<char*>(std::realloc(p, size + kHeader));
  if (!q) {
    sb->outOfMemory = true;
    return nullptr;
  }
  *reinterpret_cast<size_t*>(q) = size;
  sb->used = sb->used - old + size;
  return q + kHeader;
}

[[noreturn]] void sbFatal(void*, const char* msg) {
  // Duktape calls this only for errors outside any protected call, which the code below avoids.
  (void)msg;
  std::abort();
}

// udata is evaluate's args array: the script, then the config JSON. A Duktape error may leave by a
// long jump, so no C++ object that needs its destructor is held here.
duk_ret_t runMain(duk_context* ctx, void* udata) {
  auto* args = static_cast<const char* const*>(udata);
  duk_push_string(ctx, args[0]);
  duk_push_string(ctx, "user script");
  duk_compile(ctx, DUK_COMPILE_EVAL);  // [fn]
  duk_call(ctx, 0);
  // Drops the script's own value; it was run so that it could define main.
  duk_pop(ctx);
  if (!duk_get_global_string(ctx, "main") || !duk_is_function(ctx, -1))
    return duk_error(ctx, DUK_ERR_TYPE_ERROR, "the script defines no function main(config)");
  duk_push_string(ctx, args[1]);
  duk_json_decode(ctx, -1);
  duk_call(ctx, 1);
  if (duk_is_undefined(ctx, -1)) return duk_error(ctx, DUK_ERR_TYPE_ERROR, "main(config) returned nothing");
  duk_json_encode(ctx, -1);
  return 1;
}

}  // namespace

extern "C" duk_bool_t ks_script_timed_out(void* udata) {
  auto* sb = static_cast<Sandbox*>(udata);
  if (!sb) return 0;
  if (std::chrono::steady_clock::now() >= sb->deadline) sb->timedOut = true;
  return sb->timedOut ? 1 : 0;
}

namespace hostlink_script {

int evaluate(const char* script, const char* configJson, unsigned timeoutMs, size_t memoryLimit, std::string& out) {
  Sandbox sb;
  sb.limit = memoryLimit ? memoryLimit : kDefaultMemory;
  sb.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs ? timeoutMs : kDefaultTimeoutMs);
  duk_context* ctx = duk_create_heap(sbAlloc, sbRealloc, sbFree, &sb, sbFatal);
  if (!ctx) {
    out = "the script engine could not start";
    return 3;
  }
  const char* args[2] = {script, configJson};
  const duk_int_t rc = duk_safe_call(ctx, runMain, args, 0, 1);
  // Native work such as a regular expression runs between the engine's time checks, and a
  // script may catch the time-out error and go on: what ends late has timed out.
  if (std::chrono::steady_clock::now() >= sb.deadline) sb.timedOut = true;
  int result = 0;
  if (sb.timedOut) {
    result = 1;
    out = kTimedOut;
  } else if (rc == DUK_EXEC_SUCCESS) {
    const char* s = duk_get_string(ctx, -1);
    // There is no string when the result has no JSON form, such as a function.
    out = s ? s : "null";
  } else {
    result = 1;
    if (sb.outOfMemory) out = kOutOfMemory;
    else {
      const char* s = duk_safe_to_string(ctx, -1);
      out = s ? s : "script failed";
    }
  }
  // Comes after the text is copied to out, because s points into this heap, and while sb is alive,
  // because sbFree uses it.
  duk_destroy_heap(ctx);
  return result;
}

}  // namespace hostlink_script
