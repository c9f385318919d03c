#pragma once
/* The C interface of the native library `hostlink`, shared by the library and the app's bridge.
   Every call carries one argument buffer allocated by the library; every reply starts with an
   action byte (0 success, 1 error, 2 close, 3 panic). */
#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32) && defined(HOSTLINK_BUILDING)
#define HOSTLINK_API __declspec(dllexport)
#elif defined(_WIN32)
#define HOSTLINK_API __declspec(dllimport)
#else
#define HOSTLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Changes whenever the function table, an argument order or a record changes. */
#define HOSTLINK_CONTENT_HASH 279494019

typedef struct HostlinkReply {
  uint8_t* ptr;
  int32_t len;
} HostlinkReply;

/* Posts one byte message to a numbered inbox of the app's UI thread; callable from any thread. */
typedef bool (*HostlinkPostFn)(int64_t port, const uint8_t* data, intptr_t len);
typedef void (*HostlinkShutdownFn)(void);

typedef int32_t (*HostlinkContentHashFn)(void);
typedef uint8_t* (*HostlinkBufferNewFn)(int32_t capacity);
typedef uint8_t* (*HostlinkBufferResizeFn)(uint8_t* ptr, int32_t oldCapacity, int32_t newCapacity);
typedef void (*HostlinkCallFn)(int32_t function, int64_t port, uint8_t* ptr, int32_t capacity, int32_t length);
typedef HostlinkReply (*HostlinkCallSyncFn)(int32_t function, uint8_t* ptr, int32_t capacity, int32_t length);
typedef void (*HostlinkReplyFreeFn)(uint8_t* ptr, int32_t length);
typedef void (*HostlinkStorePostFn)(HostlinkPostFn post);
typedef void (*HostlinkStoreNativeApiFn)(void* data);
typedef HostlinkShutdownFn (*HostlinkShutdownCallbackFn)(void);
typedef void (*HostlinkRefFn)(const void* handle);
typedef void (*HostlinkDropClientFn)(const void* handle, int64_t connection);
typedef void (*HostlinkAdmitFn)(const void* handle, int64_t pid);
typedef int32_t (*HostlinkWriteFn)(const void* handle, const uint8_t* data, int64_t length, char* error, int32_t errorCapacity);
typedef const uint8_t* (*HostlinkTakeFn)(const void* handle, uint64_t seen, int32_t micros, int64_t* length);

HOSTLINK_API int32_t hostlink_content_hash(void);
HOSTLINK_API uint8_t* hostlink_buffer_new(int32_t capacity);
HOSTLINK_API uint8_t* hostlink_buffer_resize(uint8_t* ptr, int32_t oldCapacity, int32_t newCapacity);
HOSTLINK_API void hostlink_call(int32_t function, int64_t port, uint8_t* ptr, int32_t capacity, int32_t length);
HOSTLINK_API HostlinkReply hostlink_call_sync(int32_t function, uint8_t* ptr, int32_t capacity, int32_t length);
HOSTLINK_API void hostlink_reply_free(uint8_t* ptr, int32_t length);
HOSTLINK_API void hostlink_store_post(HostlinkPostFn post);
HOSTLINK_API void hostlink_store_native_api(void* data);
HOSTLINK_API HostlinkShutdownFn hostlink_shutdown_callback(void);

/* For the runner, before the app runs: the one-shot stale-proxy clean-up (true when nothing stale
   remains), the running main window of another start (0 when none), handing it the activation, and
   the window-message hook (true when the message was handled; `result` is then the answer). */
HOSTLINK_API bool verdane_clear_stale_proxy(void);
HOSTLINK_API void* verdane_find_running_window(void);
HOSTLINK_API void verdane_activate_window(void* window);
HOSTLINK_API bool verdane_window_message(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result);

/* The recorded tray of this build: passes one tray signal to every signal stream, and counts
   the menu openings. For tests; not part of the function table. */
HOSTLINK_API void hostlink_tray_emit(int32_t kind, uint32_t itemId);
HOSTLINK_API int32_t hostlink_tray_menu_openings(void);

HOSTLINK_API void hostlink_IpcServer_inc(const void* handle);
HOSTLINK_API void hostlink_IpcServer_dec(const void* handle);
/* Ends the pipe client that the server reported in its `connection`-th connected event (counted
   from 1) when that client is still the one served; the server keeps listening. Not part of
   the function table: a library without it is cut off from a client by closing the server. */
HOSTLINK_API void hostlink_IpcServer_drop_client(const void* handle, int64_t connection);
/* Who may connect to the pipe server: -1 anyone (the app judges the client it is served), 0
   nobody, else that one process id. The others are cut off as they connect, also while a client
   is served, and those that wait are let go. Not part of the function table. */
HOSTLINK_API void hostlink_IpcServer_admit(const void* handle, int64_t pid);
/* Writes one frame to the pipe client without the call envelope: 0 when written, else the
   reason in `error` (cut to `errorCapacity` bytes with its terminating zero). Not part of the
   function table. */
HOSTLINK_API int32_t hostlink_IpcServer_write(const void* handle, const uint8_t* data, int64_t length, char* error,
                                              int32_t errorCapacity);
/* Waits at most `micros` (200 at most) for the pipe client's next frame and hands it over here
   instead of posting it to the events stream, provided the app has received `seen` events of
   that stream so far (posted or taken) and none is still on its way. The frame belongs to the
   server and stays valid until the next take; null when none came. Not part of the function
   table. */
HOSTLINK_API const uint8_t* hostlink_IpcServer_take(const void* handle, uint64_t seen, int32_t micros, int64_t* length);
HOSTLINK_API void hostlink_RopeBridge_inc(const void* handle);
HOSTLINK_API void hostlink_RopeBridge_dec(const void* handle);
HOSTLINK_API void hostlink_RopeUpload_inc(const void* handle);
HOSTLINK_API void hostlink_RopeUpload_dec(const void* handle);

#ifdef __cplusplus
}
#endif
