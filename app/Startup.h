// The start-up that the program and the window tests share: the application
// object made ready (its title, the picture loader, a refusal shown as an
// information box rather than an error) and the three windows made.
#pragma once

class TApplication;

// Prepares `application` and creates Form1 (the main window, first), ShowPho
// and Form2; the viewers' windows are made hidden. Throws what the windows'
// construction throws.
void StartWindows(TApplication& application);
