// lorvane_bench: the viewer against the bare reference renderer on the same GL, side by side.
//
// What it measures, each run on an Xvfb of its own, through the tests' own X helpers
// (tests/support):
//   1. frames per second at four screen sizes, mono and stereo, with no window manager (so the
//      viewer fills the screen): in every round each size and mode runs the viewer, then the
//      reference; the viewer's rate is read from its own caption, the reference prints its own;
//      the table gives medians and the median of the per-round ratios;
//   2. start-up, exec to the first swap, and the points it passes, through the LD_PRELOAD probe,
//      on a bare Xvfb and under openbox, where the reference draws at the size of the viewer's
//      maximised window;
//   3. heap allocations per frame in the steady state, the program's own against the driver's,
//      through the probe; peak memory and page faults from /proc.
// The viewer is run as users run it, with no option of its own for any of this, and is closed
// with WM_DELETE_WINDOW; every run must exit 0.
//
//   lorvane_bench --viewer=PATH --reference=PATH --probe=PATH [--quick] [--rounds=N]
//                 [--startups=N] [--startup-only] [--results=PATH] [--log=PATH]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock.h"
#include "support/private_x_server.h"
#include "support/viewer_process.h"

namespace {

using std::chrono::seconds;

// ---- small helpers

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

// Progress goes to standard error and the log, the table to standard output.
void Progress(const std::string& line) {
  std::fprintf(stderr, "bench: %s\n", line.c_str());
  if (log_file != nullptr) std::fprintf(log_file, "%s\n", line.c_str());
}

// "key=value" items separated by white space; a value may be in double quotes.
using Values = std::map<std::string, std::string>;
Values ParseValues(const std::string& text) {
  Values values;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t key_start = text.find_first_not_of(" \t\n", i);
    if (key_start == std::string::npos) break;
    const std::size_t key_end = text.find_first_of("= \t\n", key_start);
    if (key_end == std::string::npos || text[key_end] != '=') {
      i = key_end;  // a word without a value
      continue;
    }
    std::size_t value_start = key_end + 1, value_end;
    if (value_start < text.size() && text[value_start] == '"') {
      value_end = std::min(text.find('"', ++value_start), text.size());
      i = value_end + 1;
    } else {
      value_end = std::min(text.find_first_of(" \t\n", value_start), text.size());
      i = value_end;
    }
    values[text.substr(key_start, key_end - key_start)] =
        text.substr(value_start, value_end - value_start);
  }
  return values;
}

double Number(const Values& values, const std::string& key) {
  const auto it = values.find(key);
  return it == values.end() ? std::nan("") : std::atof(it->second.c_str());
}

long ProcValue(pid_t pid, const char* file, int field_after_name) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/" + file);
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 0; i < field_after_name; ++i) fields >> field;
  long value = 0;
  fields >> value;
  return value;
}
// Minor page faults so far: the eighth field after the name in /proc/<pid>/stat.
long MinorFaults(pid_t pid) { return ProcValue(pid, "stat", 7); }

long PeakResidentKb(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// ---- configuration

struct Size {
  int width, height;
  double Megapixels() const { return width * height / 1e6; }
  std::string Name() const { return Format("%dx%d", width, height); }
};
// The sizes a user scaling up would ask about; the probe runs at the second.
const Size kSizes[] = {{640, 480}, {1280, 1024}, {1920, 1080}, {3840, 2160}};
constexpr int kMainSize = 1;

struct Config {
  std::string viewer, reference, probe, results, log;
  int rounds = 8;
  int startups = 30;  // interleaved rounds of start-ups, each of every setting and mode
  double warmup = 1.0;
  double seconds = 3.0;
  long alloc_skip = 20;
  long alloc_frames = 50;
  bool quick = false;
  bool startup_only = false;  // the start-ups alone, for work on them
  std::string work;           // a temporary directory of the run
};

const char* ModeName(int stereo) { return stereo ? "stereo" : "mono"; }

// ---- frame rate runs

struct FpsRun {
  bool ok = false;
  double fps = 0;
  long triangles = 0;
  double hwm_mib = std::nan("");
  double faults = std::nan("");  // minor page faults per frame over the stretch
  int exit_status = -1;
  std::string note;
};

// "... [<rate> FPS <tris> TRIs]" with either decimal separator; false for other captions.
bool ParseCaption(std::string caption, double& rate, long& triangles) {
  const std::size_t open = caption.rfind('[');
  if (open == std::string::npos || caption.find(" FPS ", open) == std::string::npos) return false;
  std::replace(caption.begin() + static_cast<long>(open), caption.end(), ',', '.');
  char* end = nullptr;
  rate = std::strtod(caption.c_str() + open + 1, &end);
  triangles = std::strtol(std::strstr(end, "FPS") + 3, nullptr, 10);
  return true;
}

// The viewer at full screen. Each frame-rate caption gives the frames of its own window (rate
// times the window, rounded to whole frames); the rate over the stretch after the warm-up is
// those frames over the sum of the windows as the viewer timed them.
FpsRun RunViewer(const Config& config, bool stereo) {
  FpsRun run;
  ViewerProcess viewer(stereo ? std::vector<std::string>{"-STEREO"} : std::vector<std::string>{},
                       {}, {}, config.viewer);
  XConnection dpy;
  const Window window = WaitForWindow(dpy, viewer, "Lorvane", seconds(30));
  if (window == 0) {
    run.note = "no viewer window: " + viewer.Stderr();
    return run;
  }
  XSelectInput(dpy, window, PropertyChangeMask);
  XSync(dpy, False);

  struct Caption {
    double time, rate;
    long faults;
  };
  std::vector<Caption> captions;
  std::size_t begin = 0, end = 0;  // the stretch, as indices into captions
  const auto take = [&] {
    double rate = 0;
    if (!ParseCaption(WindowTitle(dpy, window), rate, run.triangles)) return;
    const double now = Now();
    if (!captions.empty() && now - captions.back().time < 0.002) return;  // the same caption
    // The first frame's caption counts one frame over all the time since the tick count began,
    // so it shows a rate near 0; a higher one means it was missed.
    if (captions.empty() && rate >= 1.0) run.note += "first frame's caption missed; ";
    captions.push_back({now, rate, MinorFaults(viewer.pid())});
  };
  take();
  const double give_up = Now() + config.warmup + config.seconds + 30.0;
  while (end == 0 && Now() < give_up && viewer.Running()) {
    pollfd fd{ConnectionNumber(dpy.get()), POLLIN, 0};
    poll(&fd, 1, 50);
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == XA_WM_NAME) take();
    }
    if (captions.empty()) continue;
    const std::size_t last = captions.size() - 1;
    if (begin == 0 && captions[last].time >= captions[0].time + config.warmup) {
      begin = last;
    } else if (begin != 0 && captions[last].time >= captions[begin].time + config.seconds - 0.25) {
      end = last;
    }
  }
  double frames = 0, milliseconds = 0;
  for (std::size_t i = begin + 1; i <= end && end > begin; ++i) {
    const double window_ms = (captions[i].time - captions[i - 1].time) * 1000.0;
    const double n = std::round(captions[i].rate * window_ms / 1000.0);
    frames += n;
    milliseconds += captions[i].rate > 0 ? std::round(n * 1000.0 / captions[i].rate) : window_ms;
  }
  if (milliseconds > 0) {
    run.fps = frames * 1000.0 / milliseconds;
    run.faults = static_cast<double>(captions[end].faults - captions[begin].faults) / frames;
    const double observed = captions[end].time - captions[begin].time;
    if (std::fabs(observed - milliseconds / 1000.0) > 0.02 * observed)
      run.note += Format("caption windows add up to %.3f s, observed %.3f s; ",
                         milliseconds / 1000.0, observed);
  } else {
    run.note += "too few captions; ";
  }
  run.hwm_mib = static_cast<double>(PeakResidentKb(viewer.pid())) / 1024.0;
  RequestClose(dpy, window);
  run.exit_status = viewer.WaitExit(seconds(10));
  if (run.exit_status != 0) run.note += "exit " + std::to_string(run.exit_status) + "; ";
  run.ok = run.fps > 0 && run.exit_status == 0;
  return run;
}

std::string gl_renderer, gl_version;

FpsRun RunReference(const Config& config, bool stereo) {
  FpsRun run;
  std::vector<std::string> args = {Format("--warmup=%.3f", config.warmup),
                                   Format("--seconds=%.3f", config.seconds)};
  if (stereo) args.push_back("-STEREO");
  ViewerProcess reference(args, {}, {}, config.reference);
  run.exit_status =
      reference.WaitExit(seconds(static_cast<int>(config.warmup + config.seconds) + 60));
  const std::string text = reference.Stderr();
  const Values values = ParseValues(text);
  run.fps = Number(values, "fps");
  run.triangles = static_cast<long>(Number(values, "tris"));
  run.hwm_mib = Number(values, "hwm_kb") / 1024.0;
  run.faults = Number(values, "faults") / Number(values, "frames");
  if (values.count("renderer")) gl_renderer = values.at("renderer");
  if (values.count("version")) gl_version = values.at("version");
  run.ok = run.exit_status == 0 && run.fps > 0;
  if (!run.ok) run.note = text;
  return run;
}

// ---- probe runs: start-up and allocations, at the main size

struct ProbeRun {
  bool ok = false;
  Values values;
  std::vector<std::string> sites;  // "category count module offset"
  double exec_time = 0;            // CLOCK_MONOTONIC seconds, just before the start
  int exit_status = -1;
  std::string note;

  double At(const std::string& key) const { return Number(values, key) * 1e-9; }
  double Ms(const std::string& from, const std::string& to) const {
    return (At(to) - At(from)) * 1000.0;
  }
  // To the first frame drawn at the size its window has then: under a window manager the first
  // frames can be drawn at the restored size the window has before the manager maximises it.
  double StartupMs() const { return (At("full_frame_end") - exec_time) * 1000.0; }
  // A point of the start-up, ms from the exec.
  double SinceExec(const std::string& key) const { return (At(key) - exec_time) * 1000.0; }
  int Width() const { return static_cast<int>(Number(values, "full_frame_width")); }
  int Height() const { return static_cast<int>(Number(values, "full_frame_height")); }
  double PerFrame(const std::string& key) const {
    return ok ? Number(values, key) / Number(values, "alloc_frames") : std::nan("");
  }
};

// skip 1 and frames 0: start-up only.
ProbeRun RunProbe(const Config& config, bool viewer, bool stereo, long skip, long frames,
                  const std::vector<std::string>& extra_args = {}) {
  ProbeRun run;
  const std::string out = config.work + "/probe.out";
  std::filesystem::remove(out);
  std::vector<std::string> args = extra_args;
  if (stereo) args.push_back("-STEREO");
  if (!viewer) args.push_back(Format("--frames=%ld", frames > 0 ? skip + frames + 5 : 3));
  run.exec_time = Now();
  ViewerProcess program(
      args,
      {"LD_PRELOAD=" + config.probe, "LORVANE_PROBE_OUT=" + out,
       Format("LORVANE_PROBE_SKIP=%ld", skip), Format("LORVANE_PROBE_FRAMES=%ld", frames)},
      {}, viewer ? config.viewer : config.reference);
  const std::string done_key = frames > 0 ? "alloc_done=" : "full_frame_end=";
  WaitUntil([&] { return ReadFile(out).find(done_key) != std::string::npos || !program.Running(); },
            std::chrono::milliseconds(60000));
  if (viewer) {
    XConnection dpy;
    if (const Window window = WaitForWindow(dpy, program, "Lorvane", seconds(10)))
      RequestClose(dpy, window);
  }
  run.exit_status = program.WaitExit(seconds(30));
  const std::string text = ReadFile(out);
  run.values = ParseValues(text);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("alloc_site ", 0) == 0) run.sites.push_back(line.substr(11));
  run.ok = text.find(done_key) != std::string::npos && run.exit_status == 0;
  if (frames == 0 && run.ok && Number(run.values, "full_frame_matched") != 1)
    run.note += "no frame at the window's size in 200 swaps; ";
  if (!run.ok) run.note = Format("exit %d; ", run.exit_status) + program.Stderr();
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
  return std::string(function) + " " + place;
}

// ---- the table's cells

std::string Cell(double value, const char* format = "%.2f") {
  return std::isnan(value) ? "-" : Format(format, value);
}
std::string Pass(bool pass) { return pass ? "ok" : "SHORT"; }

template <typename Run, typename Field>
std::vector<double> Collect(const std::vector<Run>& runs, Field field) {
  std::vector<double> values;
  for (const Run& run : runs)
    if (run.ok && !std::isnan(field(run))) values.push_back(field(run));
  return values;
}

// Per round a[i] / b[i] of a field, over the rounds where both runs succeeded.
template <typename Run, typename Field>
std::vector<double> Ratios(const std::vector<Run>& a, const std::vector<Run>& b, Field field) {
  std::vector<double> values;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].ok && b[i].ok && field(b[i]) > 0) values.push_back(field(a[i]) / field(b[i]));
  return values;
}

std::string Range(const std::vector<double>& values) {
  if (values.empty()) return "-";
  return Format("%.3f..%.3f", *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

double Fps(const FpsRun& run) { return run.fps; }

// ---- the measurements

constexpr int kSizeCount = static_cast<int>(std::size(kSizes));

// Where a start-up runs: a bare Xvfb, or one with openbox managing it.
constexpr int kSettings = 2;
const char* const kSettingNames[kSettings] = {"bare Xvfb", "openbox"};

struct Measurements {
  std::vector<FpsRun> viewer[kSizeCount][2], reference[kSizeCount][2];  // [size][stereo]
  std::vector<ProbeRun> viewer_starts[kSettings][2], reference_starts[kSettings][2];
  std::vector<ProbeRun> viewer_loop[2], reference_loop[2];
};

// A run on an Xvfb of its own at the size, its DISPLAY for the runs started meanwhile; with
// openbox managing it when asked.
template <typename Run>
auto OnScreen(const Size& size, Run&& run, bool window_manager = false) -> decltype(run()) {
  try {
    PrivateXServer server(size.Name() + "x24");
    server.MakeDefault();
    std::unique_ptr<WindowManager> manager;
    if (window_manager) manager = std::make_unique<WindowManager>(server.display());
    return run();
  } catch (const std::runtime_error& error) {  // no Xvfb, or no connection to it
    decltype(run()) failed;
    failed.note = error.what();
    return failed;
  }
}

// 1. Frame rates: in every round each size and mode, the viewer then the reference.
void MeasureFrameRates(const Config& config, Measurements& m) {
  for (int round = 1; round <= config.rounds; ++round) {
    for (int z = 0; z < kSizeCount; ++z) {
      for (int s = 0; s < 2; ++s) {
        const FpsRun v = OnScreen(kSizes[z], [&] { return RunViewer(config, s != 0); });
        const FpsRun r = OnScreen(kSizes[z], [&] { return RunReference(config, s != 0); });
        m.viewer[z][s].push_back(v);
        m.reference[z][s].push_back(r);
        Progress(
            Format("round %d %s %s: viewer %.2f FPS (exit %d) %s| reference %.2f FPS "
                   "(exit %d) %s",
                   round, kSizes[z].Name().c_str(), ModeName(s), v.fps, v.exit_status,
                   v.note.c_str(), r.fps, r.exit_status, r.note.c_str()));
      }
    }
  }
}

// 2. and 3. Start-up and the frame loop's allocations through the probe at the main size. Every
// round starts the viewer, then the reference, in each setting and mode. Under openbox the
// reference is given the size of the window the viewer drew its first frame in (maximised, it
// is the screen less the frame), so that both first frames have the same pixels.
void MeasureThroughProbe(const Config& config, Measurements& m) {
  const Size& size = kSizes[kMainSize];
  for (int i = 0; i < config.startups; ++i) {
    for (int w = 0; w < kSettings; ++w) {
      for (int s = 0; s < 2; ++s) {
        const ProbeRun v = OnScreen(
            size, [&] { return RunProbe(config, true, s != 0, 1, 0); }, w != 0);
        std::vector<std::string> args;
        if (w != 0 && v.ok && v.Width() > 0 && v.Height() > 0)
          args.push_back(Format("--size=%dx%d", v.Width(), v.Height()));
        const ProbeRun r = OnScreen(
            size, [&] { return RunProbe(config, false, s != 0, 1, 0, args); }, w != 0);
        m.viewer_starts[w][s].push_back(v);
        m.reference_starts[w][s].push_back(r);
        Progress(
            Format("start-up %d %s %s: viewer %.1f ms at %dx%d %s| reference %.1f ms at %dx%d %s",
                   i + 1, kSettingNames[w], ModeName(s), v.StartupMs(), v.Width(), v.Height(),
                   v.note.c_str(), r.StartupMs(), r.Width(), r.Height(), r.note.c_str()));
      }
    }
  }
  if (config.startup_only) return;
  for (int s = 0; s < 2; ++s) {
    const auto loop = [&](bool is_viewer) {
      return OnScreen(size, [&] {
        return RunProbe(config, is_viewer, s != 0, config.alloc_skip, config.alloc_frames);
      });
    };
    m.viewer_loop[s].push_back(loop(true));
    m.reference_loop[s].push_back(loop(false));
    const auto value = [](const ProbeRun& run, const char* key) {
      const auto found = run.values.find(key);
      return found == run.values.end() ? "-" : found->second.c_str();
    };
    const ProbeRun& v = m.viewer_loop[s][0];
    const ProbeRun& r = m.reference_loop[s][0];
    Progress(Format("frame loop %s: viewer own %s driver %s %s| reference own %s driver %s %s",
                    ModeName(s), value(v, "alloc_own"), value(v, "alloc_driver"), v.note.c_str(),
                    value(r, "alloc_own"), value(r, "alloc_driver"), r.note.c_str()));
  }
}

// ---- the table, one section a function; each appends its lines to out

struct Table {
  std::string out;
  void Line(const std::string& text) { out += text + "\n"; }
};

// The machine as the run starts: the load average then says what else was running.
struct Machine {
  int cores = 0;
  std::string load1, load5, date;
};

Machine TheMachine() {
  Machine machine;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  machine.cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                      ? CPU_COUNT(&cpus)
                      : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  std::istringstream load_fields(ReadFile("/proc/loadavg"));
  load_fields >> machine.load1 >> machine.load5;
  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  machine.date = date;
  return machine;
}

void Header(const Config& config, const Machine& machine, Table& t) {
  t.Line(Format("Lorvane benchmark  %s  %d cores  load average %s %s at start%s",
                machine.date.c_str(), machine.cores, machine.load1.c_str(), machine.load5.c_str(),
                config.quick ? "  (--quick: a check, not figures)" : ""));
  t.Line(Format("GL: %s, %s", gl_renderer.c_str(), gl_version.c_str()));
  t.Line(
      "A shared machine: other builds and tests ran beside this one, so single figures are noisy.");
  t.Line(
      "What counts are the viewer/reference ratios, each of a viewer run and a reference run side");
  t.Line(
      "by side in the same round. Every run on an Xvfb of its own at the size shown, 24 bits. The");
  t.Line(Format(
      "frame rates with no window manager (the viewer fills the screen): %d rounds, each running",
      config.rounds));
  t.Line(Format("every size and mode, the viewer then the reference; warm-up %.1f s, then frames",
                config.warmup));
  t.Line(Format("counted over %.1f s. The start-ups: %d rounds, each starting the viewer then the",
                config.seconds, config.startups));
  t.Line("reference on a bare Xvfb and under openbox, mono and stereo.");
  t.Line("");
}

// Returns whether the viewer keeps up with the reference at every size and mode.
bool FrameRateTable(const Measurements& m, Table& t) {
  t.Line("frames per second and ms per megapixel, medians           viewer/reference");
  t.Line(
      "size       mode    viewer fps  ref fps  viewer ms/MP  ref ms/MP   median  rounds       "
      "target");
  bool all_at_limit = true;
  for (int z = 0; z < kSizeCount; ++z) {
    for (int s = 0; s < 2; ++s) {
      const double mp = kSizes[z].Megapixels();
      const double v = Median(Collect(m.viewer[z][s], Fps));
      const double r = Median(Collect(m.reference[z][s], Fps));
      const std::vector<double> ratios = Ratios(m.viewer[z][s], m.reference[z][s], Fps);
      const double ratio = Median(ratios);
      all_at_limit = all_at_limit && ratio >= 0.97;
      t.Line(Format("%-10s %-7s %10s %8s %13s %10s %8s  %-12s >= 0.97 %s", kSizes[z].Name().c_str(),
                    ModeName(s), Cell(v).c_str(), Cell(r).c_str(), Cell(1000.0 / v / mp).c_str(),
                    Cell(1000.0 / r / mp).c_str(), Cell(ratio, "%.3f").c_str(),
                    Range(ratios).c_str(), Pass(ratio >= 0.97).c_str()));
    }
  }
  const auto frame_cost = [&](const std::vector<FpsRun>* runs) {
    return Median(Ratios(runs[0], runs[1], Fps));  // mono fps / stereo fps = stereo ms / mono ms
  };
  const double v = frame_cost(m.viewer[kMainSize]), r = frame_cost(m.reference[kMainSize]);
  t.Line(Format("stereo frame / mono frame at %s, ms: viewer %s, reference %s  <= 2.1 %s",
                kSizes[kMainSize].Name().c_str(), Cell(v).c_str(), Cell(r).c_str(),
                Pass(v <= 2.1).c_str()));
  t.Line("");
  return all_at_limit;
}

// The median's distribution-free 95 % interval: the order statistics k and n + 1 - k, k the
// largest with P(Binomial(n, 1/2) < k) <= 2.5 %; empty below 6 values.
std::string MedianInterval(std::vector<double> values) {
  const int n = static_cast<int>(values.size());
  if (n < 6) return "-";
  std::sort(values.begin(), values.end());
  double below = 0, term = std::pow(0.5, n);  // P(X < k), P(X = k)
  int k = 0;
  while (below + term <= 0.025) {
    below += term;
    term *= static_cast<double>(n - k) / (k + 1);
    ++k;
  }
  if (k < 1) return "-";
  return Format("%.3f..%.3f", values[k - 1], values[n - k]);
}

void StartupTable(const Config& config, const Measurements& m, Table& t) {
  t.Line(Format("start-up, exec to the first frame at the window's size, on a %s screen, ms,",
                kSizes[kMainSize].Name().c_str()));
  t.Line(Format("medians of %d rounds", config.startups));
  t.Line("setting    mode    first frame  viewer  reference  viewer/ref  95 % interval  target");
  const auto startup = [](const ProbeRun& run) { return run.StartupMs(); };
  const auto drawn = [](const std::vector<ProbeRun>& runs) {
    for (const ProbeRun& run : runs)
      if (run.ok) return Format("%dx%d", run.Width(), run.Height());
    return std::string("-");
  };
  for (int w = 0; w < kSettings; ++w) {
    const double target = w == 0 ? 1.03 : 1.00;
    for (int s = 0; s < 2; ++s) {
      const std::vector<ProbeRun>& v = m.viewer_starts[w][s];
      const std::vector<ProbeRun>& r = m.reference_starts[w][s];
      const std::vector<double> ratios = Ratios(v, r, startup);
      const double ratio = Median(ratios);
      const std::string size = drawn(v) == drawn(r) ? drawn(v) : drawn(v) + "/" + drawn(r);
      t.Line(Format("%-10s %-7s %11s %7s %10s %11s  %-13s  <= %.2f %s", kSettingNames[w],
                    ModeName(s), size.c_str(), Cell(Median(Collect(v, startup)), "%.1f").c_str(),
                    Cell(Median(Collect(r, startup)), "%.1f").c_str(), Cell(ratio, "%.3f").c_str(),
                    MedianInterval(ratios).c_str(), target, Pass(ratio <= target).c_str()));
    }
  }
  // Points in time from the exec, not spans: they stay what they say when work overlaps on a
  // thread (the viewer loads the driver while its toolkit sets up).
  struct Point {
    const char* name;
    const char* key;
  };
  const Point points[] = {
      {"main begins (the linked libraries loaded)", "main"},
      {"the GL driver loaded: ", "driver_open_first_end"},
      {"the first GLX call begins (glXGetFBConfigs)", "get_configs_first_begin"},
      {"the GL library has set the display up (it returned)", "get_configs_first_end"},
      {"the window's GLX drawable made (glXCreateWindow)", "create_window_first_end"},
      {"the context made (glXCreateNewContext)", "create_context_first_end"},
      {"the first make-current returned", "make_current_first_end"},
      {"the lists compiled", "end_list_last_end"},
      {"the first frame begins (its first glClear)", "clear_first_begin"},
      {"the first swap returned", "first_swap_end"},
      {"the first swap of a frame at the window's size", "full_frame_end"},
  };
  for (int w = 0; w < kSettings; ++w) {
    for (int s = 0; s < 2; ++s) {
      t.Line(Format(
          "  points from the exec, ms, %s, %s:%*s viewer  reference", kSettingNames[w], ModeName(s),
          static_cast<int>(24 - std::strlen(kSettingNames[w]) - std::strlen(ModeName(s))), ""));
      // The driver's point names the library that holds it, as the viewer's first run saw it.
      const std::vector<ProbeRun>& runs = m.viewer_starts[w][s];
      const auto library =
          runs.empty() ? Values::const_iterator() : runs.front().values.find("driver_library");
      const bool named = !runs.empty() && library != runs.front().values.end();
      for (const Point& point : points) {
        const auto at = [&](const ProbeRun& run) { return run.SinceExec(point.key); };
        std::string name = point.name;
        if (std::strcmp(point.key, "driver_open_first_end") == 0)
          name += named ? library->second : std::string("?");
        t.Line(Format("    %-54s %6s  %9s", name.c_str(),
                      Cell(Median(Collect(m.viewer_starts[w][s], at)), "%.1f").c_str(),
                      Cell(Median(Collect(m.reference_starts[w][s], at)), "%.1f").c_str()));
      }
    }
  }
  t.Line("");
}

void AllocationTable(const Config& config, const Measurements& m, Table& t) {
  t.Line(
      Format("heap allocations per frame at %s, steady state (%ld frames)  viewer  reference  "
             "target",
             kSizes[kMainSize].Name().c_str(), config.alloc_frames));
  for (int s = 0; s < 2; ++s) {
    const ProbeRun& v = m.viewer_loop[s][0];
    const ProbeRun& r = m.reference_loop[s][0];
    const double own = v.PerFrame("alloc_own");
    t.Line(Format("  %-6s the program's own code and toolkit                %6s  %9s  0 %s",
                  ModeName(s), Cell(own).c_str(), Cell(r.PerFrame("alloc_own")).c_str(),
                  Pass(own == 0).c_str()));
    t.Line(Format("  %-6s the driver (libGL, Mesa, llvmpipe, LLVM)          %6s  %9s", ModeName(s),
                  Cell(v.PerFrame("alloc_driver")).c_str(),
                  Cell(r.PerFrame("alloc_driver")).c_str()));
    // Where the program's own allocations come from, when it has any.
    for (const std::string& site : v.sites) {
      std::istringstream fields(site);
      std::string category, module, offset;
      long count = 0;
      fields >> category >> count >> module >> offset;
      if (category == "own" || category == "other")
        t.Line(Format("    %s: %ld calls at %s+%s %s", category.c_str(), count,
                      std::filesystem::path(module).filename().c_str(), offset.c_str(),
                      Symbolize(module, offset).c_str()));
    }
  }
  t.Line("");
}

void MemoryTable(const Measurements& m, Table& t) {
  t.Line(Format("memory at %s, medians                                    viewer  reference",
                kSizes[kMainSize].Name().c_str()));
  const auto hwm = [](const FpsRun& run) { return run.hwm_mib; };
  const auto faults = [](const FpsRun& run) { return run.faults; };
  for (int s = 0; s < 2; ++s) {
    t.Line(Format("  %-6s peak resident (VmHWM before closing), MiB          %6s  %9s", ModeName(s),
                  Cell(Median(Collect(m.viewer[kMainSize][s], hwm)), "%.1f").c_str(),
                  Cell(Median(Collect(m.reference[kMainSize][s], hwm)), "%.1f").c_str()));
    t.Line(Format("  %-6s minor page faults per frame                        %6s  %9s", ModeName(s),
                  Cell(Median(Collect(m.viewer[kMainSize][s], faults)), "%.0f").c_str(),
                  Cell(Median(Collect(m.reference[kMainSize][s], faults)), "%.0f").c_str()));
  }
  const auto trim = [](const ProbeRun& run) {
    const double value = Number(run.values, "alloc_trim_threshold");
    return std::isnan(value) || value < 0 ? std::string("glibc's default")
                                          : Format("%.0f MiB (mallopt)", value / 1048576.0);
  };
  t.Line(Format("  glibc trim threshold in the frame loop: viewer %s, reference %s",
                trim(m.viewer_loop[0][0]).c_str(), trim(m.reference_loop[0][0]).c_str()));
  t.Line("");
}

// Every run of every kind must have exited 0; returns how many did not, of how many.
int FailedRuns(const Measurements& m, int& runs) {
  int failed = 0;
  runs = 0;
  const auto tally = [&](const auto& list) {
    for (const auto& run : list) {
      ++runs;
      failed += run.exit_status != 0;
    }
  };
  for (int s = 0; s < 2; ++s) {
    for (int z = 0; z < kSizeCount; ++z) {
      tally(m.viewer[z][s]);
      tally(m.reference[z][s]);
    }
    for (int w = 0; w < kSettings; ++w) {
      tally(m.viewer_starts[w][s]);
      tally(m.reference_starts[w][s]);
    }
    tally(m.viewer_loop[s]);
    tally(m.reference_loop[s]);
  }
  return failed;
}

// false, with the usage printed, when a required path is missing.
bool ParseArguments(int argc, char** argv, Config& config) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* key) -> const char* {
      return arg.rfind(key, 0) == 0 ? argv[i] + std::strlen(key) : nullptr;
    };
    if (const char* v = value("--viewer=")) config.viewer = v;
    if (const char* v = value("--reference=")) config.reference = v;
    if (const char* v = value("--probe=")) config.probe = v;
    if (const char* v = value("--results=")) config.results = v;
    if (const char* v = value("--log=")) config.log = v;
    if (arg == "--quick") {
      config.quick = true;
      config.rounds = 1;
      config.startups = 2;
      config.warmup = 0.5;
      config.seconds = 1.5;
      config.alloc_frames = 20;
    }
    if (const char* v = value("--rounds=")) config.rounds = std::max(1, std::atoi(v));
    if (const char* v = value("--startups=")) config.startups = std::max(1, std::atoi(v));
    if (arg == "--startup-only") config.startup_only = true;
  }
  if (!config.viewer.empty() && !config.reference.empty() && !config.probe.empty()) return true;
  std::fprintf(stderr,
               "usage: lorvane_bench --viewer=PATH --reference=PATH --probe=PATH [--quick] "
               "[--rounds=N] [--startups=N] [--startup-only] [--results=PATH] [--log=PATH]\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  if (!ParseArguments(argc, argv, config)) return 2;
  char work[] = "/tmp/lorvane-bench-XXXXXX";
  if (mkdtemp(work) == nullptr) return 1;
  config.work = work;
  if (!config.log.empty()) log_file = std::fopen(config.log.c_str(), "w");
  const double started = Now();

  const Machine machine = TheMachine();
  Measurements m;
  if (!config.startup_only) MeasureFrameRates(config, m);
  MeasureThroughProbe(config, m);

  Table table;
  Header(config, machine, table);
  const bool all_at_limit = !config.startup_only && FrameRateTable(m, table);
  StartupTable(config, m, table);
  if (config.startup_only) {
    std::fputs(table.out.c_str(), stdout);
    std::filesystem::remove_all(config.work);
    return 0;
  }
  AllocationTable(config, m, table);
  MemoryTable(m, table);
  int runs = 0;
  const int failed = FailedRuns(m, runs);
  table.Line(
      Format("every run exited 0 (the viewer closed with WM_DELETE_WINDOW): %s; wall time %.0f s",
             failed == 0 ? Format("yes, all %d", runs).c_str()
                         : Format("NO, %d of %d did not", failed, runs).c_str(),
             Now() - started));
  table.Line(Format("the viewer at the driver's limit at every size and mode: %s",
                    all_at_limit ? "yes" : "NO"));

  const std::string& out = table.out;
  std::fputs(out.c_str(), stdout);
  if (log_file != nullptr) std::fprintf(log_file, "%s", out.c_str());
  if (!config.results.empty()) {
    std::ofstream file(config.results);
    file << "# Lorvane benchmark results\n\n"
         << "Written by `bench/run.sh`, one full run, and drawn into `results.png`; README.md "
            "here says how to read it.\n\n```\n"
         << out << "```\n";
  }
  std::filesystem::remove_all(config.work);
  return failed == 0 ? 0 : 1;
}
