/* Sandboxed evaluation of a profile's user script (JavaScript, on the Duktape engine).
 * The script defines `main(config)` and returns the new configuration object. The engine has
 * no file, network or process access. Each run is a process of its own (hostlink_script_runner,
 * found through the setting KESTROVA_SCRIPT_RUNNER or beside this library) with memory and
 * processor-time limits, ended at its deadline whatever the script does. */
#ifndef KESTROVA_HOSTLINK_SCRIPT_H
#define KESTROVA_HOSTLINK_SCRIPT_H

#include <stddef.h>

#if defined(_WIN32)
#define HOSTLINK_SCRIPT_API __declspec(dllexport)
#else
#define HOSTLINK_SCRIPT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Runs `main(JSON.parse(config_json))` and stores JSON.stringify of its result in *out.
 * Returns 0 on success; otherwise non-zero with the error text in *out: 1 for the script's own
 * failures and its limits ("script timed out", "script ran out of memory"), 2 for missing
 * arguments, 3 when the sandbox could not run it. *out is always set and must be released with
 * hostlink_script_free. A limit of 0 takes the default (5000 ms, 64 MiB). */
HOSTLINK_SCRIPT_API int hostlink_script_evaluate(const char* script, const char* config_json, unsigned timeout_ms,
                                                 size_t memory_limit, char** out);
HOSTLINK_SCRIPT_API void hostlink_script_free(char* text);

#ifdef __cplusplus
}
#endif

#endif
