// lorvane_bench: runs the viewer and the reference renderer side by side, interleaved, each run
// on an Xvfb of its own with no window manager, and prints one table. The viewer is run as users
// run it: its frame rate is read from its own caption, it is closed with WM_DELETE_WINDOW, and
// its start-up and allocations are seen by the LD_PRELOAD probe alone. Each round also runs the
// viewer with glibc told to keep its heap, as the reference does: a diagnosis, never the figure.
//
//   lorvane_bench --viewer=PATH --reference=PATH --probe=PATH --timer-check=PATH
//                 [--quick] [--pairs=N] [--warmup=S] [--seconds=S] [--startups=N] [--log=PATH]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "support/private_x_server.h"
#include "support/viewer_process.h"

extern char** environ;

namespace {

// ---- time and small helpers

void Sleep(double seconds) {
  timespec pause{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
  nanosleep(&pause, nullptr);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

double Median(std::vector<double> values) {
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::FILE* log_file = nullptr;

void Log(const std::string& line) {
  if (log_file != nullptr) {
    std::fprintf(log_file, "%s\n", line.c_str());
    std::fflush(log_file);
  }
}

// Progress goes to standard error, the table to standard output.
void Progress(const std::string& line) {
  std::fprintf(stderr, "bench: %s\n", line.c_str());
  Log(line);
}

// ---- processes

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& output, int keep_fd = -1) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : extra_env) {
      const std::string key = extra.substr(0, extra.find('=') + 1);
      if (entry.compare(0, key.size(), key) == 0) replaced = true;
    }
    if (!replaced) env_strings.push_back(entry);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> argv, envp;
  std::vector<std::string> args_copy = args;
  for (std::string& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    const int out = output.empty() ? open("/dev/null", O_WRONLY)
                                   : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep_fd) close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The exit status, or -1 when the process has not ended within the time.
int WaitExit(pid_t pid, double timeout) {
  const double until = Now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return 255;
    }
    if (Now() > until) return -1;
    Sleep(0.005);
  }
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 3.0) >= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

long PeakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// An Xvfb of one run's own, on a 1280x1024x24 screen; null when it does not start.
std::unique_ptr<PrivateXServer> StartXServer() {
  try {
    return std::make_unique<PrivateXServer>("1280x1024x24");
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

// ---- X

std::string WindowName(Display* dpy, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(dpy, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 8) name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The viewer's top-level window, found by its title; 0 when it does not come in time.
Window FindWindow(Display* dpy, const char* title_part, double timeout) {
  const double until = Now() + timeout;
  while (Now() < until) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        if (WindowName(dpy, children[i]).find(title_part) != std::string::npos) found = children[i];
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    Sleep(0.005);
  }
  return 0;
}

Display* OpenDisplay(const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    if (Display* dpy = XOpenDisplay(name.c_str())) return dpy;
    Sleep(0.01);
  }
  return nullptr;
}

// "... [<rate> FPS <tris> TRIs]" with either decimal separator; false for other captions.
bool ParseCaption(const std::string& caption, double& rate, long& triangles) {
  const std::size_t open = caption.rfind('[');
  if (open == std::string::npos || caption.find(" FPS ", open) == std::string::npos) return false;
  std::string text = caption.substr(open + 1);
  std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  rate = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  triangles = std::strtol(std::strstr(end, "FPS") + 3, nullptr, 10);
  return true;
}

// ---- key=value output of the reference and the probe

using Values = std::map<std::string, std::string>;

Values ParseValues(const std::string& text) {
  // "key=value" items separated by spaces or new lines; a value may be in double quotes.
  Values values;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t key_start = i;
    while (i < n && text[i] != '=' && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= n || text[i] != '=') continue;  // a word without a value
    const std::string key = text.substr(key_start, i - key_start);
    ++i;
    std::string value;
    if (i < n && text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t end = close == std::string::npos ? n : close;
      value = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      const std::size_t start = i;
      while (i < n && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      value = text.substr(start, i - start);
    }
    values[key] = value;
  }
  return values;
}

double Number(const Values& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? std::nan("") : std::atof(it->second.c_str());
}

// ---- configuration

struct Config {
  std::string viewer, reference, probe, timer_check, log;
  int pairs = 9;  // a shared machine: single pairs differ by up to 10 %
  int startups = 5;
  double warmup = 1.5;
  double seconds = 4.0;
  long alloc_skip = 20;
  long alloc_frames = 50;
  double timer_seconds = 1.5;
  bool quick = false;
  std::string work;  // a temporary directory of the run
};

// ---- frame rate runs

struct FpsRun {
  bool ok = false;
  double fps = 0;
  long frames = 0;
  double seconds = 0;
  long hwm_kb = 0;
  double hwm_kb_mib = std::nan("");  // hwm_kb in MiB
  long triangles = 0;
  double faults = std::nan("");  // minor page faults per frame over the stretch
  int exit_status = -1;
  std::string note;
};

// Minor page faults of the whole process so far, from /proc/<pid>/stat.
long MinorFaults(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After the name: state ppid pgrp session tty_nr tpgid flags minflt.
  for (int i = 0; i < 7; ++i) fields >> field;
  long minflt = 0;
  fields >> minflt;
  return minflt;
}

// The viewer at full screen; the rate is read from its captions over the stretch: each caption
// gives the frames of its own window (rate x window, rounded to whole frames), and the stretch's
// time is the sum of those windows as the viewer counted them.
FpsRun RunViewer(const Config& config, bool stereo, const std::vector<std::string>& env = {}) {
  FpsRun run;
  const auto server = StartXServer();
  if (server == nullptr) {
    run.note = "Xvfb did not start";
    return run;
  }
  std::vector<std::string> args = {config.viewer};
  if (stereo) args.push_back("-STEREO");
  const std::string output = config.work + "/viewer.out";
  std::vector<std::string> viewer_env = env;
  viewer_env.push_back("DISPLAY=" + server->display());
  const pid_t pid = Spawn(args, viewer_env, output);
  Display* dpy = OpenDisplay(server->display());
  if (dpy == nullptr) {
    Stop(pid);
    run.note = "cannot open " + server->display();
    return run;
  }
  XSetErrorHandler(IgnoreXErrors);
  const Window window = FindWindow(dpy, "Lorvane", 30.0);
  if (window == 0) {
    XCloseDisplay(dpy);
    Stop(pid);
    run.note = "no viewer window: " + ReadFile(output);
    return run;
  }
  XSelectInput(dpy, window, PropertyChangeMask);
  XSync(dpy, False);

  struct Caption {
    double time;
    double rate;
    long faults;
  };
  std::vector<Caption> captions;
  double anchor = -1;  // the first frame-rate caption, written by the first frame
  double stretch_begin = -1;
  std::size_t begin_index = 0, end_index = 0;
  auto take = [&](double time) {
    double rate = 0;
    long triangles = 0;
    if (!ParseCaption(WindowName(dpy, window), rate, triangles)) return;
    if (!captions.empty() && time - captions.back().time < 0.002) return;  // the same caption
    run.triangles = triangles;
    captions.push_back({time, rate, MinorFaults(pid)});
    // The first frame's caption counts one frame over the whole time since the tick count
    // began, so it shows a rate near 0; a later one means the first was missed.
    if (anchor < 0) {
      anchor = time;
      if (rate >= 1.0) run.note += "first frame's caption missed; ";
    }
  };
  take(Now());
  const double give_up = Now() + config.warmup + config.seconds + 30.0;
  while (end_index == 0 && Now() < give_up) {
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, 50);
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NAME) take(Now());
    }
    if (anchor < 0 || captions.empty()) continue;
    const std::size_t last = captions.size() - 1;
    if (stretch_begin < 0 && captions[last].time >= anchor + config.warmup) {
      stretch_begin = captions[last].time;
      begin_index = last;
    } else if (stretch_begin >= 0 && captions[last].time >= stretch_begin + config.seconds - 0.25) {
      end_index = last;
    }
  }
  if (end_index > begin_index) {
    double frames = 0, milliseconds = 0;
    for (std::size_t i = begin_index + 1; i <= end_index; ++i) {
      const double window_ms = (captions[i].time - captions[i - 1].time) * 1000.0;
      const double n = std::round(captions[i].rate * window_ms / 1000.0);
      frames += n;
      milliseconds += captions[i].rate > 0 ? std::round(n * 1000.0 / captions[i].rate) : window_ms;
    }
    run.frames = static_cast<long>(frames);
    run.seconds = milliseconds / 1000.0;
    run.fps = milliseconds > 0 ? frames * 1000.0 / milliseconds : 0;
    if (frames > 0)
      run.faults =
          static_cast<double>(captions[end_index].faults - captions[begin_index].faults) / frames;
    const double observed = captions[end_index].time - captions[begin_index].time;
    if (std::fabs(observed - run.seconds) > 0.02 * observed)
      run.note = Format("caption windows add up to %.3f s, observed %.3f s", run.seconds, observed);
  } else {
    run.note = "too few captions";
  }
  run.hwm_kb = PeakResidentKb(pid);
  run.hwm_kb_mib = static_cast<double>(run.hwm_kb) / 1024.0;
  RequestClose(dpy, window);
  run.exit_status = WaitExit(pid, 10.0);
  if (run.exit_status < 0) {
    Stop(pid);
    run.note += " did not close";
  }
  XCloseDisplay(dpy);
  run.ok = end_index > begin_index && run.exit_status == 0;
  return run;
}

struct ReferenceInfo {
  std::string renderer, version;
} reference_info;

FpsRun RunReference(const Config& config, bool stereo) {
  FpsRun run;
  const auto server = StartXServer();
  if (server == nullptr) {
    run.note = "Xvfb did not start";
    return run;
  }
  std::vector<std::string> args = {config.reference, Format("--warmup=%.3f", config.warmup),
                                   Format("--seconds=%.3f", config.seconds)};
  if (stereo) args.push_back("-STEREO");
  const std::string output = config.work + "/reference.out";
  const pid_t pid = Spawn(args, {"DISPLAY=" + server->display()}, output);
  run.exit_status = WaitExit(pid, config.warmup + config.seconds + 60.0);
  if (run.exit_status < 0) Stop(pid);
  const std::string text = ReadFile(output);
  const Values values = ParseValues(text);
  run.fps = Number(values, "fps");
  run.frames = static_cast<long>(Number(values, "frames"));
  run.seconds = Number(values, "seconds");
  run.hwm_kb = static_cast<long>(Number(values, "hwm_kb"));
  run.hwm_kb_mib = static_cast<double>(run.hwm_kb) / 1024.0;
  run.triangles = static_cast<long>(Number(values, "tris"));
  if (run.frames > 0) run.faults = Number(values, "faults") / static_cast<double>(run.frames);
  if (values.count("renderer")) reference_info.renderer = values.at("renderer");
  if (values.count("version")) reference_info.version = values.at("version");
  run.ok = run.exit_status == 0 && run.fps > 0;
  if (!run.ok) run.note = text;
  return run;
}

// ---- probe runs: start-up and allocations

struct ProbeRun {
  bool ok = false;
  Values values;
  std::vector<std::string> sites;
  std::vector<std::string> size_lines;
  double exec_time = 0;  // CLOCK_MONOTONIC seconds, just before the fork
  int exit_status = -1;
  std::string note;

  double At(const std::string& key) const { return Number(values, key) * 1e-9; }
  double Ms(const std::string& from, const std::string& to) const {
    return (At(to) - At(from)) * 1000.0;
  }
  double StartupMs() const { return (At("first_swap_end") - exec_time) * 1000.0; }
  double FullSizeMs() const { return (At("full_size_swap_end") - exec_time) * 1000.0; }
};

ProbeRun RunProbe(const Config& config, bool viewer, bool stereo, long skip, long frames,
                  const std::vector<std::string>& extra_env = {}) {
  ProbeRun run;
  const auto server = StartXServer();
  if (server == nullptr) {
    run.note = "Xvfb did not start";
    return run;
  }
  const std::string probe_out = config.work + "/probe.out";
  unlink(probe_out.c_str());
  std::vector<std::string> args = {viewer ? config.viewer : config.reference};
  if (stereo) args.push_back("-STEREO");
  if (!viewer) args.push_back(Format("--frames=%ld", frames > 0 ? skip + 2 * frames + 5 : 3));
  std::vector<std::string> env = {"DISPLAY=" + server->display(), "LD_PRELOAD=" + config.probe,
                                  "LORVANE_PROBE_OUT=" + probe_out,
                                  Format("LORVANE_PROBE_SKIP=%ld", skip),
                                  Format("LORVANE_PROBE_FRAMES=%ld", frames)};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  const std::string output = config.work + "/probe-program.out";
  run.exec_time = Now();
  const pid_t pid = Spawn(args, env, output);
  const std::string done_key = frames > 0 ? "alloc_done=" : "first_swap_end=";
  const double until = Now() + 60.0;
  std::string text;
  while (Now() < until) {
    text = ReadFile(probe_out);
    if (text.find(done_key) != std::string::npos) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.note = "ended early: " + ReadFile(output);
      return run;
    }
    Sleep(0.005);
  }
  if (viewer) {
    Display* dpy = OpenDisplay(server->display());
    if (dpy != nullptr) {
      XSetErrorHandler(IgnoreXErrors);
      const Window window = FindWindow(dpy, "Lorvane", 10.0);
      if (window != 0) RequestClose(dpy, window);
      run.exit_status = WaitExit(pid, 10.0);
      XCloseDisplay(dpy);
    }
  } else {
    run.exit_status = WaitExit(pid, 30.0);
  }
  if (run.exit_status < 0) Stop(pid);
  text = ReadFile(probe_out);
  run.values = ParseValues(text);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("alloc_site ", 0) == 0)
      run.sites.push_back(line.substr(11));
    else if (line.rfind("alloc_size ", 0) == 0)
      run.size_lines.push_back(line.substr(11));
  run.ok = text.find(done_key) != std::string::npos && run.exit_status == 0;
  if (!run.ok) run.note += Format(" exit %d; ", run.exit_status) + ReadFile(output);
  return run;
}

// "function (file:line)" for an offset into a module, by addr2line.
std::string Symbolize(const std::string& module, const std::string& offset) {
  const std::string command = "addr2line -f -C -e '" + module + "' " + offset + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "?";
  char function[1024] = {}, place[1024] = {};
  if (std::fgets(function, sizeof function, pipe) == nullptr) function[0] = '\0';
  if (std::fgets(place, sizeof place, pipe) == nullptr) place[0] = '\0';
  pclose(pipe);
  function[std::strcspn(function, "\n")] = '\0';
  place[std::strcspn(place, "\n")] = '\0';
  std::string result = function[0] != '\0' ? function : "??";
  if (place[0] != '\0' && std::strncmp(place, "??", 2) != 0) result += std::string(" ") + place;
  return result;
}

// ---- the table

std::string Pass(bool pass) { return pass ? "ok" : "SHORT"; }

std::string Cell(double value, const char* format = "%.2f") {
  return std::isnan(value) ? "-" : Format(format, value);
}

std::vector<double> Collect(const std::vector<FpsRun>& runs, double FpsRun::*field) {
  std::vector<double> values;
  for (const FpsRun& run : runs)
    if (run.ok && !std::isnan(run.*field)) values.push_back(run.*field);
  return values;
}

// Per round ratios a[i] / b[i] of one field, over the rounds where both runs succeeded.
std::vector<double> Ratios(const std::vector<FpsRun>& a, const std::vector<FpsRun>& b) {
  std::vector<double> values;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].ok && b[i].ok && b[i].fps > 0) values.push_back(a[i].fps / b[i].fps);
  return values;
}

std::string Range(const std::vector<double>& values) {
  if (values.empty()) return "-";
  return Format("%.3f..%.3f", *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

double PerFrame(const ProbeRun& run, const std::string& key) {
  const double frames = Number(run.values, "alloc_frames");
  return run.ok && frames > 0 ? Number(run.values, key) / frames : std::nan("");
}

double FrameMs(const ProbeRun& run, const std::string& key) {
  return Number(run.values, key) / Number(run.values, "time_frames") / 1e6;
}

const char* ModeName(int stereo) { return stereo ? "stereo" : "mono"; }

}  // namespace

int main(int argc, char** argv) {
  Config config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char* key) -> const char* {
      const std::size_t n = std::strlen(key);
      return arg.compare(0, n, key) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--viewer=")) config.viewer = v;
    if (const char* v = value("--reference=")) config.reference = v;
    if (const char* v = value("--probe=")) config.probe = v;
    if (const char* v = value("--timer-check=")) config.timer_check = v;
    if (const char* v = value("--log=")) config.log = v;
    if (arg == "--quick") {
      config.quick = true;
      config.pairs = 3;
      config.startups = 3;
      config.warmup = 1.0;
      config.seconds = 3.0;
      config.alloc_skip = 20;
      config.alloc_frames = 30;
      config.timer_seconds = 1.0;
    }
    if (const char* v = value("--pairs=")) config.pairs = std::max(1, std::atoi(v));
    if (const char* v = value("--startups=")) config.startups = std::max(1, std::atoi(v));
    if (const char* v = value("--warmup=")) config.warmup = std::atof(v);
    if (const char* v = value("--seconds=")) config.seconds = std::atof(v);
  }
  if (config.viewer.empty() || config.reference.empty() || config.probe.empty()) {
    std::fprintf(stderr,
                 "usage: lorvane_bench --viewer=PATH --reference=PATH --probe=PATH "
                 "[--timer-check=PATH] [--quick] [--pairs=N] [--startups=N] [--warmup=S] "
                 "[--seconds=S] [--log=PATH]\n");
    return 2;
  }
  char work[] = "/tmp/lorvane-bench-XXXXXX";
  if (mkdtemp(work) == nullptr) return 1;
  config.work = work;
  if (!config.log.empty()) log_file = std::fopen(config.log.c_str(), "w");
  const double started = Now();

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                        ? CPU_COUNT(&cpus)
                        : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::istringstream load_fields(ReadFile("/proc/loadavg"));
  std::string load1, load5;
  load_fields >> load1 >> load5;
  char date[64];
  const std::time_t now_time = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M %Z", std::localtime(&now_time));

  // The viewer with glibc told to keep its heap, as the reference keeps it: a diagnosis from
  // outside, through the environment, never a measurement of the viewer.
  const std::string kept_heap = "GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456";

  // Frame rates, in rounds: viewer, reference, viewer with the heap kept; mono, then stereo.
  std::vector<FpsRun> viewer[2], reference[2], kept[2];
  auto report = [](int round, int stereo, const char* who, const FpsRun& r) {
    Progress(
        Format("round %d %s %s: %.2f FPS (%ld frames / %.3f s), %.0f faults/frame, "
               "hwm %ld kB, exit %d %s",
               round, ModeName(stereo), who, r.fps, r.frames, r.seconds, r.faults, r.hwm_kb,
               r.exit_status, r.note.c_str()));
  };
  for (int round = 1; round <= config.pairs; ++round) {
    for (int stereo = 0; stereo < 2; ++stereo) {
      viewer[stereo].push_back(RunViewer(config, stereo != 0));
      report(round, stereo, "viewer", viewer[stereo].back());
      reference[stereo].push_back(RunReference(config, stereo != 0));
      report(round, stereo, "reference", reference[stereo].back());
      kept[stereo].push_back(RunViewer(config, stereo != 0, {kept_heap}));
      report(round, stereo, "viewer, heap kept", kept[stereo].back());
    }
  }

  // Start-up through the probe, interleaved the same way.
  std::vector<ProbeRun> viewer_starts[2], reference_starts[2];
  for (int i = 1; i <= config.startups; ++i) {
    for (int stereo = 0; stereo < 2; ++stereo) {
      viewer_starts[stereo].push_back(RunProbe(config, true, stereo != 0, 1, 0));
      reference_starts[stereo].push_back(RunProbe(config, false, stereo != 0, 1, 0));
      const ProbeRun& v = viewer_starts[stereo].back();
      const ProbeRun& r = reference_starts[stereo].back();
      Progress(
          Format("start-up %d %s: viewer %.1f ms, full size %.1f ms (exit %d %s); "
                 "reference %.1f ms, full size %.1f ms (exit %d %s)",
                 i, ModeName(stereo), v.StartupMs(), v.FullSizeMs(), v.exit_status, v.note.c_str(),
                 r.StartupMs(), r.FullSizeMs(), r.exit_status, r.note.c_str()));
    }
  }

  // The steady state through the probe: the frame's calls timed, then allocations counted.
  ProbeRun viewer_loop[2], kept_loop[2], reference_loop[2];
  for (int stereo = 0; stereo < 2; ++stereo) {
    const bool s = stereo != 0;
    viewer_loop[stereo] = RunProbe(config, true, s, config.alloc_skip, config.alloc_frames);
    reference_loop[stereo] = RunProbe(config, false, s, config.alloc_skip, config.alloc_frames);
    kept_loop[stereo] =
        RunProbe(config, true, s, config.alloc_skip, config.alloc_frames, {kept_heap});
    Progress(
        Format("frame loop %s: viewer %.1f ms/frame, own %s driver %s allocations; "
               "reference %.1f ms/frame, driver %s; viewer heap kept %.1f ms/frame",
               ModeName(stereo), FrameMs(viewer_loop[stereo], "time_ns"),
               viewer_loop[stereo].values["alloc_own"].c_str(),
               viewer_loop[stereo].values["alloc_driver"].c_str(),
               FrameMs(reference_loop[stereo], "time_ns"),
               reference_loop[stereo].values["alloc_driver"].c_str(),
               FrameMs(kept_loop[stereo], "time_ns")));
  }

  // The viewer's timer against the reference's rule.
  std::vector<std::string> timer_lines;
  if (const auto server = config.timer_check.empty() ? nullptr : StartXServer()) {
    const std::string output = config.work + "/timer.out";
    const pid_t pid = Spawn({config.timer_check, Format("--seconds=%.2f", config.timer_seconds),
                             "20", "40", "60", "90"},
                            {"DISPLAY=" + server->display()}, output);
    if (WaitExit(pid, 60.0) < 0) Stop(pid);
    std::istringstream lines(ReadFile(output));
    std::string text;
    while (std::getline(lines, text))
      if (text.rfind("timer ", 0) == 0) timer_lines.push_back(text);
    for (const std::string& l : timer_lines) Progress(l);
  }

  // ---- the table
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  line(Format("Lorvane benchmark  %s  %d cores  load average %s %s at start", date, cores,
              load1.c_str(), load5.c_str()));
  line(Format("GL: %s, %s", reference_info.renderer.c_str(), reference_info.version.c_str()));
  line(
      Format("every run on an Xvfb of its own, 1280x1024x24, no window manager; %d rounds of "
             "viewer, reference,",
             config.pairs));
  line(Format("viewer with the heap kept; warm-up %.1f s, stretch %.1f s", config.warmup,
              config.seconds));
  line("");
  line("frames per second, median            viewer  reference  viewer/ref  rounds        target");
  double ratio[2], cost[3];
  for (int s = 0; s < 2; ++s) {
    const std::vector<double> ratios = Ratios(viewer[s], reference[s]);
    ratio[s] = Median(ratios);
    line(Format("  %-34s %6s  %9s  %10s  %-12s  >= 0.97 %s", s ? "stereo (-STEREO)" : "mono",
                Cell(Median(Collect(viewer[s], &FpsRun::fps))).c_str(),
                Cell(Median(Collect(reference[s], &FpsRun::fps))).c_str(),
                Cell(ratio[s], "%.3f").c_str(), Range(ratios).c_str(),
                Pass(ratio[s] >= 0.97).c_str()));
  }
  for (int s = 0; s < 2; ++s) {
    std::string row = Format("  %-7s viewer/reference:", ModeName(s));
    for (int i = 0; i < config.pairs; ++i)
      row += Format(" %.1f/%.1f", viewer[s][i].fps, reference[s][i].fps);
    line(row);
  }
  const std::vector<FpsRun>* programs[3] = {viewer, reference, kept};
  for (int p = 0; p < 3; ++p) cost[p] = Median(Ratios(programs[p][0], programs[p][1]));
  line(Format("stereo frame / mono frame, ms ratio  %6s  %9s                            <= 2.1  %s",
              Cell(cost[0]).c_str(), Cell(cost[1]).c_str(), Pass(cost[0] <= 2.1).c_str()));
  line("");

  line(Format("start-up, exec to ..., ms, median of %d  viewer  reference  viewer/ref  target",
              config.startups));
  double startup_ratio[2];
  for (int s = 0; s < 2; ++s) {
    std::vector<double> v, r, ratios, v_full, r_full;
    for (int i = 0; i < config.startups; ++i) {
      const ProbeRun& a = viewer_starts[s][i];
      const ProbeRun& b = reference_starts[s][i];
      if (!a.ok || !b.ok) continue;
      v.push_back(a.StartupMs());
      r.push_back(b.StartupMs());
      ratios.push_back(a.StartupMs() / b.StartupMs());
      v_full.push_back(a.FullSizeMs());
      r_full.push_back(b.FullSizeMs());
    }
    startup_ratio[s] = Median(ratios);
    line(Format("  %-6s the first swap                 %6s  %9s  %10s  <= 1.2 %s", ModeName(s),
                Cell(Median(v), "%.1f").c_str(), Cell(Median(r), "%.1f").c_str(),
                Cell(startup_ratio[s], "%.3f").c_str(), Pass(startup_ratio[s] <= 1.2).c_str()));
    const double full_ratio = Median(v_full) / Median(r_full);
    line(Format("  %-6s the first full-screen frame    %6s  %9s  %10s", ModeName(s),
                Cell(Median(v_full), "%.1f").c_str(), Cell(Median(r_full), "%.1f").c_str(),
                Cell(full_ratio, "%.3f").c_str()));
  }
  {
    std::vector<double> v, r;
    for (const ProbeRun& run : viewer_starts[0])
      if (run.ok) v.push_back(Number(run.values, "full_size_swap"));
    for (const ProbeRun& run : reference_starts[0])
      if (run.ok) r.push_back(Number(run.values, "full_size_swap"));
    line(Format("  (the first full-screen frame is swap %s of the viewer, %s of the reference)",
                Cell(Median(v), "%.0f").c_str(), Cell(Median(r), "%.0f").c_str()));
  }
  struct Phase {
    const char* name;
    std::function<double(const ProbeRun&)> ms;
  };
  const std::vector<Phase> phases = {
      {"exec to the probe (loading libraries)",
       [](const ProbeRun& r) { return (r.At("constructor") - r.exec_time) * 1000.0; }},
      {"constructors (the knot mesh)",
       [](const ProbeRun& r) { return r.Ms("start_main", "main"); }},
      {"main to dlopen libGL (display, form)",
       [](const ProbeRun& r) { return r.Ms("main", "gl_open_first_begin"); }},
      {"dlopen libGL",
       [](const ProbeRun& r) { return r.Ms("gl_open_first_begin", "gl_open_first_end"); }},
      {"context: to the first make-current",
       [](const ProbeRun& r) { return r.Ms("gl_open_first_end", "make_current_first_end"); }},
      {"  of it glXChooseFBConfig (GLX screen)",
       [](const ProbeRun& r) {
         return r.Ms("choose_config_first_begin", "choose_config_first_end");
       }},
      {"  of it glXCreateNewContext",
       [](const ProbeRun& r) { return Number(r.values, "create_context_total") * 1e-6; }},
      {"make-current to the first list",
       [](const ProbeRun& r) { return r.Ms("make_current_first_end", "new_list_first_begin"); }},
      {"list compile (both lists)",
       [](const ProbeRun& r) { return r.Ms("new_list_first_begin", "end_list_last_end"); }},
      {"last list to the first swap",
       [](const ProbeRun& r) { return r.Ms("end_list_last_end", "first_swap_end"); }},
  };
  for (int s = 0; s < 2; ++s) {
    line(Format("  split, %s:", ModeName(s)));
    for (const Phase& phase : phases) {
      std::vector<double> v, r;
      for (const ProbeRun& run : viewer_starts[s])
        if (run.ok) v.push_back(phase.ms(run));
      for (const ProbeRun& run : reference_starts[s])
        if (run.ok) r.push_back(phase.ms(run));
      line(Format("    %-36s %6s  %9s", phase.name, Cell(Median(v), "%.1f").c_str(),
                  Cell(Median(r), "%.1f").c_str()));
    }
  }
  line("");

  line("peak resident memory, VmHWM before closing, MiB, median   viewer  reference");
  for (int s = 0; s < 2; ++s) {
    std::vector<double> v = Collect(viewer[s], &FpsRun::hwm_kb_mib);
    line(Format("  %-54s %6s  %9s", ModeName(s), Cell(Median(v), "%.1f").c_str(),
                Cell(Median(Collect(reference[s], &FpsRun::hwm_kb_mib)), "%.1f").c_str()));
  }
  line("");

  line(
      Format("heap allocations per frame, steady state (%ld frames)      viewer  reference  target",
             config.alloc_frames));
  bool own_zero = true;
  for (int s = 0; s < 2; ++s) {
    const double own = PerFrame(viewer_loop[s], "alloc_own");
    own_zero = own_zero && own == 0;
    line(Format("  %-6s the program's own code and toolkit              %6s  %9s  0 %s",
                ModeName(s), Cell(own).c_str(),
                Cell(PerFrame(reference_loop[s], "alloc_own")).c_str(), Pass(own == 0).c_str()));
    line(Format("  %-6s the driver (libGL, Mesa, llvmpipe, LLVM)        %6s  %9s", ModeName(s),
                Cell(PerFrame(viewer_loop[s], "alloc_driver")).c_str(),
                Cell(PerFrame(reference_loop[s], "alloc_driver")).c_str()));
    const double other =
        PerFrame(viewer_loop[s], "alloc_other") + PerFrame(viewer_loop[s], "alloc_neutral");
    if (other > 0)
      line(Format("  %-6s other (no owner on the stack)                  %6s", ModeName(s),
                  Cell(other).c_str()));
  }
  // Where the viewer's own allocations come from, when it has any.
  for (int s = 0; s < 2; ++s) {
    std::vector<std::pair<long, std::string>> own_sites;
    for (const std::string& site : viewer_loop[s].sites) {
      std::istringstream fields(site);
      std::string category, module, offset;
      long count = 0;
      fields >> category >> count >> module >> offset;
      if (category == "own" || category == "other")
        own_sites.push_back({count, category + " " + module + " " + offset});
    }
    std::sort(own_sites.rbegin(), own_sites.rend());
    if (own_sites.size() > 6) own_sites.resize(6);
    for (const auto& [count, where] : own_sites) {
      std::istringstream fields(where);
      std::string category, module, offset;
      fields >> category >> module >> offset;
      const char* base = std::strrchr(module.c_str(), '/');
      line(Format("    %s, %s: %ld calls at %s+%s %s", ModeName(s), category.c_str(), count,
                  base != nullptr ? base + 1 : module.c_str(), offset.c_str(),
                  Symbolize(module, offset).c_str()));
    }
  }
  line("");

  line(Format("where a frame's time goes, ms per frame over %ld frames (through the probe)",
              config.alloc_frames));
  line("                               -------- mono --------      ------- stereo -------");
  line("                               viewer   heap kept  ref     viewer   heap kept  ref");
  {
    const std::pair<const char*, const char*> calls[] = {
        {"glCallList (vertices, bins)", "call_list"},   {"glClear", "clear"},
        {"glXMakeContextCurrent", "make_current"},      {"glXBindTexImageEXT", "bind_tex_image"},
        {"glXReleaseTexImageEXT", "release_tex_image"}, {"glXSwapBuffers (raster, X)", "swap"}};
    const ProbeRun* runs[6] = {&viewer_loop[0], &kept_loop[0], &reference_loop[0],
                               &viewer_loop[1], &kept_loop[1], &reference_loop[1]};
    double rest[6];
    for (int i = 0; i < 6; ++i) rest[i] = FrameMs(*runs[i], "time_ns");
    auto row = [&](const char* label, const double* values) {
      std::string text = Format("  %-28s", label);
      for (int i = 0; i < 6; ++i)
        text += Format("%s%7s", i == 3 ? "    " : "  ", Cell(values[i]).c_str());
      line(text);
    };
    for (const auto& [label, key] : calls) {
      double values[6];
      for (int i = 0; i < 6; ++i) {
        values[i] = FrameMs(*runs[i], std::string("time_") + key + "_ns");
        rest[i] -= values[i];
      }
      row(label, values);
    }
    row("the rest (loop, caption, ...)", rest);
    double whole[6];
    for (int i = 0; i < 6; ++i) whole[i] = FrameMs(*runs[i], "time_ns");
    row("whole frame", whole);
  }
  line("");

  line("the heap                                       viewer   heap kept  reference");
  for (int s = 0; s < 2; ++s) {
    line(Format("  minor page faults per frame, %-6s          %7s   %9s  %9s", ModeName(s),
                Cell(Median(Collect(viewer[s], &FpsRun::faults)), "%.0f").c_str(),
                Cell(Median(Collect(kept[s], &FpsRun::faults)), "%.0f").c_str(),
                Cell(Median(Collect(reference[s], &FpsRun::faults)), "%.0f").c_str()));
  }
  for (int s = 0; s < 2; ++s) {
    const std::vector<double> ratios = Ratios(kept[s], reference[s]);
    line(
        Format("  frames per second, %-6s                    %7s   %9s  %9s   heap kept / ref %s "
               "(%s)",
               ModeName(s), Cell(Median(Collect(viewer[s], &FpsRun::fps))).c_str(),
               Cell(Median(Collect(kept[s], &FpsRun::fps))).c_str(),
               Cell(Median(Collect(reference[s], &FpsRun::fps))).c_str(),
               Cell(Median(ratios), "%.3f").c_str(), Range(ratios).c_str()));
  }
  line(Format("  stereo frame / mono frame                    %7s   %9s  %9s",
              Cell(cost[0]).c_str(), Cell(cost[2]).c_str(), Cell(cost[1]).c_str()));
  auto trim_text = [](const ProbeRun& run) {
    const double trim = Number(run.values, "alloc_heap_trim_threshold");
    if (std::isnan(trim)) return std::string("-");
    return Format("%.1f MiB%s", trim / 1048576.0,
                  Number(run.values, "alloc_heap_by_mallopt") > 0 ? " (mallopt)" : "");
  };
  line(Format("  glibc trim threshold in the frame loop     %9s   %9s  %s",
              trim_text(viewer_loop[0]).c_str(), "256.0 MiB",
              trim_text(reference_loop[0]).c_str()));
  for (int s = 0; s < 2; ++s) {
    const ProbeRun& run = viewer_loop[s];
    const double frames = Number(run.values, "alloc_frames");
    std::string sizes;
    for (const std::string& size_line : run.size_lines) {
      std::istringstream fields(size_line);
      double size = 0, count = 0;
      fields >> size >> count;
      sizes += Format(" %.0f x %.0f B", count / frames, size);
    }
    line(Format("  the driver allocates %.1f MiB per %s frame:%s",
                Number(run.values, "alloc_bytes") / frames / 1048576.0, ModeName(s),
                sizes.c_str()));
  }
  line(
      Format("  heap kept: %s, from outside; never how the viewer is measured", kept_heap.c_str()));

  if (!timer_lines.empty()) {
    line("");
    line("the viewer's 20 ms timer (TTimer on FLTK) and the reference's rule, ticks per second");
    for (const std::string& l : timer_lines) {
      const Values v = ParseValues(l.substr(6));
      const double seconds = Number(v, "seconds");
      line(Format("  frames of %3.0f ms: TTimer %5.1f, rule %5.1f (%.2f ticks per frame)",
                  Number(v, "frame_ms"), Number(v, "ttimer_ticks") / seconds,
                  Number(v, "rule_ticks") / seconds,
                  Number(v, "ttimer_ticks") / Number(v, "frames")));
    }
  }
  int runs = 0, failures = 0;
  auto tally = [&](int status) {
    ++runs;
    failures += status != 0;
  };
  for (int s = 0; s < 2; ++s) {
    for (const FpsRun& r : viewer[s]) tally(r.exit_status);
    for (const FpsRun& r : kept[s]) tally(r.exit_status);
    for (const ProbeRun& r : viewer_starts[s]) tally(r.exit_status);
    tally(viewer_loop[s].exit_status);
    tally(kept_loop[s].exit_status);
  }
  line("");
  line(Format("viewer closed with WM_DELETE_WINDOW: %s; wall time %.0f s",
              failures == 0 ? Format("exit 0 in all %d runs", runs).c_str()
                            : Format("%d of %d runs did not exit 0", failures, runs).c_str(),
              Now() - started));
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  Log(out);
  if (log_file != nullptr) std::fclose(log_file);
  std::error_code ignored;
  std::filesystem::remove_all(config.work, ignored);
  return 0;
}
