#pragma once
// Task control: the start and stop messages to the task host, its task
// table in the shared segment, and the pause queues of tasks.
#include <cstdint>
#include <string>

namespace zeb {

// The program field of a start message for the executable at path: the
// file name with ".bas" for no extension, the stem with ".bas" for ".exe"
// and ".o", else the path unchanged (also when it names no file).
std::string ProgramFileName(const std::string& path);

// Whether a task name can go into a message: no "|" (the host's field
// separator) and no control character.
bool TaskNameFits(const char* name);

// "Start|" name "|" program "|" value, "Stop|" name, "Stop_All|".
bool PostStartTask(const std::string& name, std::uint16_t value);
bool PostStopTask(const std::string& name);
bool PostStopAll();

// The name of task n's pause queue (under the platform root's tag).
std::string PauseQueueName(std::uint32_t task);

}  // namespace zeb
