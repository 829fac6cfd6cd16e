// A small component layer over Qt Widgets in the shape of a classic visual
// component library: forms built from a layout table, labels, buttons, a
// memo, radio buttons, an open dialog, scroll boxes, status lines, image
// controls with a picture and a canvas, the application object and
// Exception.
// Only what its application uses is here, besides a few readers by which its
// tests see the state of a control (a status panel's text, a viewer's zoom
// and marked cell, the memo's text and selection). It knows nothing of the
// program that uses it. This header brings in every class; each has its own.
#pragma once

#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/Image.h"
#include "vcl/Memo.h"
#include "vcl/ScrollBox.h"
#include "vcl/StatusBar.h"
#include "vcl/Types.h"
