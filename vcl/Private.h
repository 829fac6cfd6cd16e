// What the files of vcl/ share and its users do not see, in namespace vcl:
// the window font, the accessibility factories, the error box, a white
// picture, the colour value of a Qt colour, the controls that fill their
// container, offsets clipped to int, and the program's actions in a context
// menu.
#pragma once

#include "vcl/Types.h"

#include <QAccessible>
#include <QFont>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

class QImage;

namespace vcl {

// "MS Sans Serif", 8 pt at 96 dpi: the font of the windows and their controls.
QFont WindowFont();

// Installs the factories of what assistive technology sees of the controls
// (vcl/Accessibility.cpp) and of the memo, once, before the first control is
// made, so that no interface of Qt's is cached for it.
void InstallAccessibility();

// A control's parent, after InstallAccessibility: for the constructors'
// initializer lists.
template <class T> T* Prepared(T* parent)
{
    InstallAccessibility();
    return parent;
}

// The standard error box: the message, an error icon, OK, the application's title.
void ShowErrorBox(const QString& text);

// A white picture of colour values (Format_RGBX8888); throws std::bad_alloc
// without the memory.
QImage WhiteImage(int width, int height);
// A white picture of gray levels: Format_Indexed8 with the 256 grays (index
// v is the colour v x 65793), every index 255. Same failure.
QImage WhiteGrayImage(int width, int height);

// The colour value of a Qt colour: red in bits 0-7, green 8-15, blue 16-23.
inline TColor ColourOfRgb(QRgb c)
{
    return TColor(qRed(c)) | TColor(qGreen(c)) << 8 | TColor(qBlue(c)) << 16;
}

// A control of the layout with alClient fills its container's client area.
inline bool IsClientAligned(const QWidget* control)
{
    return control->property("alClient").toBool();
}

// Gives the controls with alClient of `container` its whole area.
inline void AlignClientControls(QWidget* container)
{
    for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (IsClientAligned(child))
            child->setGeometry(container->rect());
}

// An offset or a count of a text as Qt's int interfaces take it: a text of
// more than INT_MAX characters is cut there.
inline int ClipToInt(qsizetype v)
{
    return int(std::min<qsizetype>(v, INT_MAX));
}

// What assistive technology sees of a memo view (vcl/MemoAccessible.cpp);
// InstallAccessibility installs it with the others.
QAccessibleInterface* MemoAccessibleFactory(const QString& className, QObject* object);

// The program's own actions at the end of a control's context menu, after a
// separator; those that have gone since are left out.
inline void AddProgramActions(QMenu* menu, const QList<QPointer<QAction>>& actions)
{
    bool separated = false;
    for (const QPointer<QAction>& a : actions) {
        if (!a)
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(a.data());
    }
}

} // namespace vcl
