/*
 * Swaps the gl:: function pointers listed in gl_entries.inc for generated recorders and puts the
 * old ones back at destruction. A plain function pointer carries no state, so a recorder finds its
 * object through the static active pointer. It appends a call, turns the arguments into numbers
 * with Push, fills the output of certain two-argument entries and takes its return value from
 * Result. Objects nest like a stack: each saves what the one before installed, so they must end in
 * the reverse order of their construction.
 */
#include "support/recording_gl.h"

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

RecordingGL* RecordingGL::active = nullptr;

namespace {

// The length comes from the entry's name, as a pointer tells none. For a name not listed here a
// const float pointer gets 0 and leaves nothing in args, not even its address.
std::size_t FloatCount(const GLCall& call) {
  if (call.name == "glNormal3fv" || call.name == "glVertex3fv") return 3;
  if (call.name == "glLoadMatrixf") return 16;
  // Arguments are pushed left to right, so the face and the parameter name are already in args
  // when the pointer's turn comes.
  if (call.name == "glMaterialfv")
    return call.args.size() >= 2 && call.args[1] == GL_SHININESS ? 1 : 4;
  return 0;
}

template <typename T>
void Push(GLCall& call, T value) {
  if constexpr (std::is_same_v<T, const GLfloat*>) {
    std::size_t n = FloatCount(call);
    for (std::size_t i = 0; i < n; ++i) call.args.push_back(value[i]);
  } else if constexpr (std::is_pointer_v<T>) {
    call.args.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(value)));
  } else {
    call.args.push_back(static_cast<double>(value));
  }
}

template <typename R>
R Result(const GLCall& call, RecordingGL& gl) {
  if constexpr (std::is_pointer_v<R>) {
    static const GLubyte empty[1] = {0};
    if constexpr (std::is_convertible_v<const GLubyte*, R>) {
      if (call.name == "glGetString" && call.args[0] == GL_VERSION)
        return reinterpret_cast<const GLubyte*>(gl.version.c_str());
      return empty;
    }
    return nullptr;
  } else {
    if (call.name == "glGenLists") {
      GLuint first = gl.next_name;
      // With next_name at 1, glGenLists(3) answers 1 and leaves 4, so later names do not overlap
      // the range.
      gl.next_name += static_cast<GLuint>(call.args[0]);
      return static_cast<R>(first);
    }
    if (call.name == "glGetError") {
      if (gl.pending_errors.empty()) return static_cast<R>(GL_NO_ERROR);
      GLenum e = gl.pending_errors.front();
      gl.pending_errors.erase(gl.pending_errors.begin());
      return static_cast<R>(e);
    }
    return R{};
  }
}

template <typename Tag, typename Fn>
struct Recorder;

template <typename Tag, typename R, typename... A>
struct Recorder<Tag, R (*)(A...)> {
  static R Call(A... args) {
    RecordingGL& gl = *RecordingGL::active;
    GLCall& call = gl.calls.emplace_back();
    // Set before the arguments are pushed, because FloatCount chooses by name.
    call.name = Tag::kName;
    (Push(call, args), ...);
    if constexpr (sizeof...(A) == 2) {
      // glGenTextures(n, names) writes its names.
      if (call.name == "glGenTextures") {
        auto tuple_args = std::make_tuple(args...);
        GLsizei n = static_cast<GLsizei>(std::get<0>(tuple_args));
        // Tested at compile time: this body is instantiated for every two-argument entry, and the
        // assignment below would not compile for most second argument types.
        if constexpr (std::is_same_v<std::tuple_element_t<1, std::tuple<A...>>, GLuint*>) {
          GLuint* out = std::get<1>(tuple_args);
          for (GLsizei i = 0; i < n; ++i) out[i] = gl.next_name++;
        }
      }
      // A query answers 0 in its first element, so no caller reads an unset value.
      using Out = std::tuple_element_t<1, std::tuple<A...>>;
      if constexpr (std::is_same_v<Out, GLint*> || std::is_same_v<Out, GLfloat*> ||
                    std::is_same_v<Out, GLboolean*>) {
        *std::get<1>(std::make_tuple(args...)) = 0;
      }
    }
    if constexpr (!std::is_void_v<R>) return Result<R>(call, gl);
  }
};

#define LORVANE_GL(name)                        \
  struct Tag_##name {                           \
    static constexpr const char* kName = #name; \
  };
#include "gl/gl_entries.inc"
#undef LORVANE_GL

}  // namespace

// Members bear the names of the gl:: entries, so one list declares, saves and restores them.
struct RecordingGL::Saved {
#define LORVANE_GL(name) decltype(gl::name) name;
#include "gl/gl_entries.inc"
#undef LORVANE_GL
  RecordingGL* active;  // an enclosing recorder, back in charge when this one ends
};

RecordingGL::RecordingGL() : saved_(new Saved) {
#define LORVANE_GL(name)   \
  saved_->name = gl::name; \
  gl::name = &Recorder<Tag_##name, decltype(gl::name)>::Call;
#include "gl/gl_entries.inc"
#undef LORVANE_GL
  saved_->active = active;
  active = this;
}

RecordingGL::~RecordingGL() {
#define LORVANE_GL(name) gl::name = saved_->name;
#include "gl/gl_entries.inc"
#undef LORVANE_GL
  active = saved_->active;
  delete saved_;
}

std::vector<GLCall> RecordingGL::Named(const std::string& name) const {
  std::vector<GLCall> out;
  for (const GLCall& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::size_t RecordingGL::Count(const std::string& name) const {
  std::size_t n = 0;
  for (const GLCall& c : calls) n += c.name == name;
  return n;
}

std::vector<std::string> RecordingGL::Names() const {
  std::vector<std::string> out;
  out.reserve(calls.size());
  for (const GLCall& c : calls) out.push_back(c.name);
  return out;
}
