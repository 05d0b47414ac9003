#pragma once
// Work that modules above the core do when the host starts the runtime
// (ZEB_Initialize, once the segment is attached and before the
// configuration is read): for example removing what tasks killed in the
// middle of a write left behind. A module adds its hook once, at load.
namespace zeb {

void AddRuntimeStartHook(void (*hook)());
void RunRuntimeStartHooks();

}  // namespace zeb
