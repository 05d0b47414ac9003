// A driver library that cannot be loaded: it needs a symbol that no library
// defines, and the front opens drivers with every symbol bound at once.
#include "mvx/exports.h"

extern "C" MvxErrorCode MvxStubSymbolThatNobodyDefines();

MVX_BEGIN_C
MvxErrorCode Mvx_DevOpen(uint32_t, MvxHandle*) { return MvxStubSymbolThatNobodyDefines(); }
MvxErrorCode Mvx_DevClose(MvxHandle*) { return 0; }
MVX_END_C
