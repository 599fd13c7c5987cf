/* Makes a GL context current through Mesa's GLX, as the viewer does, and then loses a block of
 * its own. Under
 * the sanitizer run's suppressions the leak checker must report that block, and nothing of
 * Mesa's: the suppressions name Mesa's libraries, not what is allocated through them. */
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

void* volatile lost;

__attribute__((noinline)) static void LoseABlockOfOurOwn(void) {
  lost = malloc(4242);
  lost = NULL;
}

int main(void) {
  Display* dpy = XOpenDisplay(NULL);
  if (dpy == NULL) {
    fprintf(stderr, "leak_beside_mesa: cannot open the display\n");
    return 2;
  }
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
  XVisualInfo* visual = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
  if (visual == NULL) {
    fprintf(stderr, "leak_beside_mesa: no GL visual\n");
    return 2;
  }
  XSetWindowAttributes set = {0};
  set.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), visual->visual, AllocNone);
  Window window = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 64, 64, 0, visual->depth,
                                InputOutput, visual->visual, CWColormap, &set);
  GLXContext context = glXCreateContext(dpy, visual, NULL, True);
  glXMakeCurrent(dpy, window, context);
  glXMakeCurrent(dpy, None, NULL);
  glXDestroyContext(dpy, context);
  XDestroyWindow(dpy, window);
  XFreeColormap(dpy, set.colormap);
  XFree(visual);
  XCloseDisplay(dpy);
  LoseABlockOfOurOwn();
  return 0;
}
