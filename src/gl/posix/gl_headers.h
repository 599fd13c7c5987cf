// The system's GL 1.1 and GLU headers, for the binding's table.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
