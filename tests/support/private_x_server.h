// An Xvfb of the test's own, so that tests reading pixels or sending input can run side by
// side without covering each other's windows. It, and the window manager below, end with the
// thread that started them, also when the test process is killed outright: a test that dies
// leaves neither behind.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class PrivateXServer {
 public:
  // Starts Xvfb with one screen of this geometry ("WxHxD") and any extra arguments, and waits
  // until it accepts connections. Throws std::runtime_error when it does not start.
  explicit PrivateXServer(const std::string& screen = "1280x1024x24",
                          const std::vector<std::string>& extra_args = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N"
  const std::string& display() const { return display_; }
  // Points DISPLAY at this server for the rest of the process.
  void MakeDefault() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Starts openbox on the display and waits until it manages windows; stops it with the object.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Writes an Xauthority file with one cookie for any display: a server started with
// {"-auth", path} refuses every client that does not bring it.
void WriteCookieFile(const std::string& path);
