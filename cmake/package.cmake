# The Debian package: `cpack -G DEB` in the build directory makes lorvane_<version>_amd64.deb of
# what `cmake --install` installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvane)
set(CPACK_PACKAGE_VENDOR "${LORVANE_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${LORVANE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis is the project's description; the body's lines keep within lintian's 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small OpenGL viewer for the desktop: two copies of a closed knot, drawn
as a lit tube, turn slowly beside two spheres, one of which swings in depth.
The picture is shown in mono or as a red/cyan anaglyph, with an off-axis
perspective for each eye. The mouse turns the knots; keys change the camera.")
# What the viewer links is found by dpkg-shlibdeps. GL and GLU are opened with dlopen, which it
# cannot see: libGL and libGLU, libOpenGL (which libGLU needs), and Mesa's GLX and drivers.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglu1-mesa, libopengl0, libglx-mesa0, libgl1-mesa-dri")
# The folders cpack makes around the installed ones (usr/, usr/share/), 0755 as those are.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)
