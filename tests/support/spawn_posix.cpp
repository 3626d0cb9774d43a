#include "support/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace cw::test {

bool StartProgram(const SpawnRequest& request, ChildProcess* child, std::string* error) {
  std::vector<std::string> words = {request.program};
  words.insert(words.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 1, request.stdout_path.empty() ? "/dev/null" : request.stdout_path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(
      &actions, 2, request.stderr_path.empty() ? "/dev/null" : request.stderr_path.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!request.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
  pid_t pid = -1;
  const int rc =
      ::posix_spawnp(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = request.program + ": " + std::strerror(rc);
    return false;
  }
  child->id = pid;
  return true;
}

bool EndProgram(const ChildProcess& child) {
  return child.id > 0 && ::kill(static_cast<pid_t>(child.id), SIGKILL) == 0;
}

int WaitProgram(ChildProcess* child) {
  if (child->id < 0) return -1;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(child->id), &status, 0) < 0) {
    if (errno != EINTR) {
      child->id = -1;
      return -1;
    }
  }
  child->id = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace cw::test
