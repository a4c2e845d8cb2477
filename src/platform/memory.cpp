/*
 * Hands free heap pages back to the system; malloc_trim(0) keeps no spare memory at the heap's
 * top.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace corvane::platform {

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace corvane::platform
