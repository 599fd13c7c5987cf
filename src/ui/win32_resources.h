// The ids of the Windows edition's resources, shared by lorvane.rc and the code that loads them.
#pragma once

#define LORVANE_ICON 1
