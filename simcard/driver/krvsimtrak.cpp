/*
 * Plain definitions; assignment copies nothing because the class has no members.
 */
#include "simcard/driver/krvsimtrak.h"

int nKrvSimtrak = 0;

int fnKrvSimtrak(void) { return 42; }

CKrvSimtrak::CKrvSimtrak() = default;

CKrvSimtrak& CKrvSimtrak::operator=(const CKrvSimtrak&) { return *this; }
