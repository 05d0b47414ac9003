#include "platform/registry/version_marker.h"
#include "simcard/service/program.h"

// The program's version, which the driver library reads back from this file.
MVX_FILE_VERSION_MARKER();

int main(int argc, char** argv) { return simcard::service::RunServiceProgram(argc, argv); }
