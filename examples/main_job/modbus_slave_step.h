#pragma once
// The outside Modbus TCP slave the main job's task program talks to: the
// stand-in program beside the main job, started with pipes on its standard
// input and output; it ends when its input is closed.
#include <sys/types.h>

#include <string>

class ModbusSlaveStandIn {
 public:
  ModbusSlaveStandIn();  // starts it and waits for its listening line
  ~ModbusSlaveStandIn();  // closes its input and waits for its end
  ModbusSlaveStandIn(const ModbusSlaveStandIn&) = delete;
  ModbusSlaveStandIn& operator=(const ModbusSlaveStandIn&) = delete;

  // Its TCP port as decimal text; empty when it did not start.
  const std::string& port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string port_;
};
