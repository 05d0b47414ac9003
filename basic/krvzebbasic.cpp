// KrvZebBasic's own translation unit: its version marker, read back like a
// file version resource. Everything else comes whole from the module
// libraries.
#include "platform/registry/version_marker.h"

MVX_FILE_VERSION_MARKER();
