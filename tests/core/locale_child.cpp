/*
 * Formats two texts with the user's decimal separator and a third with plain printf, which follows
 * the process locale, so the reader can tell the two apart.
 */
#include "locale_child.h"

#include <cstdio>

#include "core/camera.h"
#include "core/captions.h"
#include "core/user_locale.h"

int PrintTextsForEnvironmentLocale() {
  const char* separator = UserDecimalSeparator();
  char label[128];
  char caption[128];
  FormatSettingsText(label, sizeof label, kDefaultCamera.aperture, kDefaultCamera.eye_sep,
                     kDefaultCamera.focal, separator);
  FormatRateCaption(caption, sizeof caption, 0.0L, 100864, separator);
  std::printf("%s\n%s\n%.2f\n", label, caption, 0.5);
  // Output that cannot be written turns into exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
