/* A library that claims another interface definition. */
#include <stdint.h>
__attribute__((visibility("default"))) int32_t hostlink_content_hash(void) { return 12345; }
