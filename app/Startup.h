// What the program sets up in its application object before the windows:
// its title, the picture loader, and a refusal shown as an information box
// rather than an error.
#pragma once

class TApplication;

void PrepareApplication(TApplication& application);
