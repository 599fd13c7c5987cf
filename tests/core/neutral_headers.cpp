// Every header the viewer's app and core include, in one translation unit that both editions
// compile: none of them may bring in the toolkit's or the window system's headers, so that
// src/app and src/core build unchanged on FLTK with X11 and on Win32. A build that breaks here
// has let such a header in.
#include "app/main_stereo.h"
#include "app/meshes.h"
#include "app/scene.h"
#include "app/scene_layout.h"
#include "app/window_context.h"
#include "base/report.h"
#include "core/Geometry.h"
#include "core/camera.h"
#include "core/captions.h"
#include "core/color_mask.h"
#include "core/command_line.h"
#include "core/interaction.h"
#include "core/knots.h"
#include "core/pixel_format.h"
#include "core/primitives.h"
#include "core/user_locale.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "gl/process_setup.h"
#include "platform/context_layer.h"
#include "platform/glPBuffer.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/message_box.h"

// The include guards of <windows.h>, <windef.h>, <FL/Fl.H>, <X11/X.h> and <X11/Xlib.h>.
#if defined(_WINDOWS_) || defined(_WINDEF_) || defined(Fl_H) || defined(X_H) || \
    defined(_X11_XLIB_H_)
#error "a header of src/app or src/core includes a toolkit or window-system header"
#endif
