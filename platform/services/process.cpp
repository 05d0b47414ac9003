/*
 * Launches programs through posix_spawn and ends them again. SpawnProgram turns strings and
 * options into one spawn call and leaves reaping to its caller. ChildProcess starts its child
 * through it with default options and keeps the pid, which Terminate signals, reaps and clears, so
 * the object can then start another.
 */
#include "platform/services/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/core/root.h"

extern char** environ;

namespace platform {

std::filesystem::path OwnProgramPath() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::filesystem::path OwnProgramDir() { return OwnProgramPath().parent_path(); }

ChildProcess::~ChildProcess() { Terminate(); }

int SpawnProgram(const std::string& program, const std::vector<std::string>& argv_in, const SpawnOptions& options,
                 pid_t* pid_out) {
  std::vector<std::string> argv_text = argv_in;
  if (argv_text.empty()) argv_text.push_back(program);
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must stay unchanged until the spawn returns.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  if (!options.stdin_path.empty()) posix_spawn_file_actions_addopen(&actions, 0, options.stdin_path.c_str(), O_RDONLY, 0);
  if (!options.stdout_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, kPrivateFileMode);
  }
  // File actions run in the order added: descriptor 2 copies 1 only after 1 has been redirected.
  if (options.stderr_to_stdout) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                        options.envp != nullptr ? options.envp : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err == 0 && pid_out != nullptr) *pid_out = pid;
  return err;
}

int ChildProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // A child that exited by itself still counts as held until Terminate reaps it.
  if (pid_ > 0) return EBUSY;
  pid_t pid = 0;
  int err = SpawnProgram(program.string(), args, SpawnOptions{}, &pid);
  if (err != 0) return err;
  pid_ = pid;
  return 0;
}

int ChildProcess::Terminate(int grace_ms) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  struct timespec step = {0, 2 * 1000 * 1000};
  // Polls every 2 ms, so a grace_ms of 5000 allows about 2500 sleeps; with 0, a child still
  // running at the first check is killed at once.
  for (int waited = 0;; waited += 2) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // A result of 0 means still running; an error such as ECHILD ends the wait with status left at
    // 0.
    if (r == pid_ || (r < 0 && errno != EINTR)) break;
    if (waited >= grace_ms) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    nanosleep(&step, nullptr);
  }
  // Forgetting the reaped pid keeps a later call or the destructor from signalling a process that
  // reuses the number.
  pid_ = 0;
  return status;
}

}  // namespace platform
