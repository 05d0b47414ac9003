#include "simcard/service/program.h"

int main(int argc, char** argv) { return simcard::service::RunServiceProgram(argc, argv); }
