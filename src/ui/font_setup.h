// fontconfig's set-up (its configuration and cache files, some 90 of them) runs on a thread of
// its own from once the display is open (what fontconfig says of a broken configuration would be
// lost in Xlib's file before), beside the toolkit's set-up and the GL libraries' loading; the
// form's first text measure waits for it here.
#pragma once

namespace Application {

// Returns once the set-up is done (at once after the first call).
void WaitForFontSetUp();

}  // namespace Application
