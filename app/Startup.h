// The start-up that the program and the window tests share: the application
// object made ready (its title, the picture loader, a refusal shown as an
// information box rather than an error) and the windows made.
#pragma once

class TApplication;

// Prepares `application` and creates Form1 (the main window, first), ShowPho,
// Form2 and the wavelet lab LabForm; the viewers' windows are made hidden,
// and the lab is hidden too. The click runner (app/ClickRunner.h) is made
// for Form1 and the lab, with the status lines and then the lab as its
// observers. Throws what the windows' construction throws.
void StartWindows(TApplication& application);
