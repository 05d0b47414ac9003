/*
 * Runs a helper program for the object's lifetime: the constructor spawns it with pipes on its
 * standard input and output and blocks until its first output line gives the port, and the
 * destructor ends and reaps it.
 */
#include "modbus_slave_step.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/services/process.h"

extern char** environ;

ModbusSlaveStandIn::ModbusSlaveStandIn() {
  const std::string program = (platform::OwnProgramDir() / "mvx_modbus_slave").string();
  int to_slave[2], from_slave[2];
  if (::pipe(to_slave) != 0) return;
  if (::pipe(from_slave) != 0) {
    ::close(to_slave[0]);
    ::close(to_slave[1]);
    return;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to_slave[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from_slave[1], 1);
  // Without this the child would hold a write end of its own input and never see end of file
  // there.
  posix_spawn_file_actions_addclose(&fa, to_slave[1]);
  posix_spawn_file_actions_addclose(&fa, from_slave[0]);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(to_slave[0]);
  ::close(from_slave[1]);
  if (spawned != 0) {
    // The pid is unspecified after a failed spawn; -1 keeps the destructor from waiting on it.
    pid_ = -1;
    ::close(to_slave[1]);
    ::close(from_slave[0]);
    return;
  }
  input_ = to_slave[1];
  // "modbus slave: 127.0.0.1:<port>"
  std::string line;
  // The parent's write end is already closed, so a child that exits without a newline ends the
  // loop too.
  char c = 0;
  while (::read(from_slave[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(from_slave[0]);
  std::printf("%s\n", line.c_str());
  if (const std::size_t colon = line.rfind(':'); colon != std::string::npos) port_ = line.substr(colon + 1);
}

ModbusSlaveStandIn::~ModbusSlaveStandIn() {
  // Must precede the wait, which would otherwise block on a child still waiting for input.
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
  }
}
