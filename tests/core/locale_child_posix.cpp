// The locale child on POSIX: posix_spawn of /proc/self/exe with the environment rewritten.
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "locale_child.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

bool IsLocaleVariable(std::string_view entry) {
  // The equals sign belongs to the match: without it LANG would also remove LANGUAGE.
  for (std::string_view name : {"LANG=", "LC_ALL=", "LC_NUMERIC="})
    if (entry.starts_with(name)) return true;
  return false;
}

}  // namespace

ChildOutput RunTextsChild(const std::vector<std::string>& locale_environment) {
  ChildOutput output;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!IsLocaleVariable(*entry)) environment.emplace_back(*entry);
  environment.insert(environment.end(), locale_environment.begin(), locale_environment.end());
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must not change any more before the
  // spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::string flag = kPrintTextsFlag;
  char* argv[] = {program.data(), flag.data(), nullptr};

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return output;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the write end; after that both original descriptors are surplus in
  // the child.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the read loop would never see the end of the output.
  close(pipe_ends[1]);

  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  std::string text;
  char chunk[256];
  ssize_t n;
  while ((n = read(pipe_ends[0], chunk, sizeof chunk)) > 0) text.append(chunk, n);
  close(pipe_ends[0]);
  // A failed spawn keeps the exit status of -1 and no lines.
  if (spawned != 0) return output;

  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status))
    output.exit_status = WEXITSTATUS(status);
  // Only lines closed by a newline are kept.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    output.lines.push_back(text.substr(start, end - start));
  return output;
}

bool LocaleInstalled(const char* name) {
  // Builds a separate locale object, so the process locale stays as it is.
  const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}
