// A recording GL binding for tests: while a RecordingGL lives, every gl:: entry point appends
// its name and arguments to calls instead of reaching a driver.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gl/gl_api.h"

struct GLCall {
  std::string name;
  // Scalars as doubles. A float array argument (glNormal3fv, glVertex3fv, glMaterialfv,
  // glLoadMatrixf) is recorded by its values, in place of the pointer.
  std::vector<double> args;
};

class RecordingGL {
 public:
  RecordingGL();   // installs the recorders, keeping the previous table
  ~RecordingGL();  // puts the previous table back
  RecordingGL(const RecordingGL&) = delete;
  RecordingGL& operator=(const RecordingGL&) = delete;

  std::vector<GLCall> calls;
  // Errors glGetError hands out, first to last; GL_NO_ERROR once empty.
  std::vector<GLenum> pending_errors;
  GLuint next_name = 1;  // for glGenLists and glGenTextures
  // What glGetString(GL_VERSION) answers; every other string is empty. Empty by default, as
  // a context that cannot draw answers (an indirect one where the server has no indirect GL).
  std::string version;

  // Calls with this name, in order.
  std::vector<GLCall> Named(const std::string& name) const;
  std::size_t Count(const std::string& name) const;
  // The names alone, for comparing a sequence.
  std::vector<std::string> Names() const;

  static RecordingGL* active;

 private:
  struct Saved;
  Saved* saved_;
};
