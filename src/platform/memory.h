#pragma once
// The process's heap as the operating system sees it.
//
// Thread-safe: any thread.

namespace corvane::platform {

// Hands the heap's free pages back to the system. After a large structure
// has been built and its scaffolding freed (a loaded access log), the freed
// pages would otherwise stay resident in the allocator's pools.
void ReleaseFreeMemory();

}  // namespace corvane::platform
