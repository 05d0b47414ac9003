#pragma once
// Exported extras of the driver library that no deliverable uses: a
// function that answers 42, an int that starts at 0, and an empty class
// whose constructor and assignment are exported.
#include "mvx/types.h"

MVX_BEGIN_C
MVX_EXPORT int fnKrvSimtrak(void);
MVX_EXPORT extern int nKrvSimtrak;
MVX_END_C

class MVX_EXPORT CKrvSimtrak {
 public:
  CKrvSimtrak();
  CKrvSimtrak& operator=(const CKrvSimtrak&);
};
