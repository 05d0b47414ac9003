#pragma once
// Starting and ending a helper program. The child runs as the caller's own
// user with no more rights, inherits no descriptors beyond the standard
// streams, starts with default signal dispositions and an empty signal mask
// (whatever the caller blocks), and is reaped when it is ended.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The directory that holds the running program.
std::filesystem::path OwnProgramDir();
// The running program's full path; empty when it cannot be read.
std::filesystem::path OwnProgramPath();

struct SpawnOptions {
  // Files for the standard streams; empty keeps the caller's stream.
  std::string stdin_path;
  std::string stdout_path;  // appended to, created when missing
  bool stderr_to_stdout = false;
  bool new_session = false;
  // The environment; nullptr for the caller's.
  char* const* envp = nullptr;
};

// posix_spawn of program with argv (argv[0] first, no terminating null
// needed), every descriptor above the standard streams closed, default
// signal dispositions and an empty signal mask. 0 or an errno value.
int SpawnProgram(const std::string& program, const std::vector<std::string>& argv, const SpawnOptions& options,
                 pid_t* pid);

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // ends a child that still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program with args (args[0] is passed as the program's name; when
  // args is empty the path is used). 0 or an errno value. Refuses when a
  // child is already held.
  int Start(const std::filesystem::path& program, const std::vector<std::string>& args);

  // Asks the child to end (SIGTERM), waits up to grace_ms for it, then
  // kills it, and reaps it. Harmless when no child was started. Returns the
  // child's wait status, or -1 when there was none.
  int Terminate(int grace_ms = 5000);

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

}  // namespace platform
