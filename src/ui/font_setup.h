// fontconfig's set-up (its configuration and cache files, some 90 of them) runs on a thread of
// its own from the start of Application::Initialize, beside the display's and the GL driver's;
// the form's first text measure waits for it here.
#pragma once

namespace Application {

// Returns once the set-up is done (at once after the first call).
void WaitForFontSetUp();

}  // namespace Application
