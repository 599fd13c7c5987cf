/*
 * Builds command lines for the Wine run script, runs them through Shell and parses what the probe
 * prints. Paths and the probe's argument go through Quoted, while the command word of RunProbe is
 * inserted bare and must be plain for sh. HeldWineServer holds the server from construction to
 * destruction.
 */
#include "support/wine_programs.h"

#include <stdexcept>

#include "support/shell.h"

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so the text is closed, an escaped quote added
  // and the text reopened: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

HeldWineServer::HeldWineServer(const std::string& wine_run, const std::string& prefix)
    : release_(Quoted(wine_run) + " " + Quoted(prefix) + " --release") {
  int status = -1;
  const std::string said = Shell(Quoted(wine_run) + " " + Quoted(prefix) + " --hold 2>&1", &status);
  if (status != 0)
    throw std::runtime_error("cannot hold the Wine server of " + prefix + ": " + said);
}

HeldWineServer::~HeldWineServer() { Shell(release_ + " 2>/dev/null"); }

ProbeAnswer RunProbe(const std::string& wine_run, const std::string& prefix,
                     const std::string& probe, const std::string& command,
                     const std::string& argument) {
  int status = 0;
  ProbeAnswer answer;
  answer.text = Shell(Quoted(wine_run) + " " + Quoted(prefix) + " " + Quoted(probe) + " " +
                          command + " " + Quoted(argument) + " 2>/dev/null",
                      &status);
  answer.found = status == 0;
  std::size_t start = 0;
  // Only lines ended by a newline are parsed; an unfinished last one stays in text alone.
  for (std::size_t end; (end = answer.text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string entry = answer.text.substr(start, end - start);
    // Windows programs may end lines with \r\n.
    if (!entry.empty() && entry.back() == '\r') entry.pop_back();
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = entry.substr(0, eq);
    if (name == "child") {
      answer.children.push_back(entry.substr(eq + 1));
    } else {
      answer.values[name] = entry.substr(eq + 1);
    }
  }
  return answer;
}
