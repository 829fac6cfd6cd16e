// The open-file and save-file dialogs and the information box.
#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace vcl {

// The information box of the application (its title, OK).
void ShowMessage(const QString& text);

} // namespace vcl

// What TOpenDialog::Options may hold.
enum TOpenOption : unsigned {
    // The current folder stays as it was when a file is chosen.
    ofNoChangeDir = 1u << 0,
};

// The open-file dialog. Filter in the form "Name|*.ext|".
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    unsigned Options = 0;
    // Runs the dialog; on OK the chosen file's folder becomes the current
    // folder (unless Options hold ofNoChangeDir) and FileName() its full path.
    bool Execute();
    // The chosen path as the system names it (bytes), also when a name in it
    // is not UTF-8 and the dialog showed it with U+FFFD.
    std::string FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The save-file dialog. Filter as TOpenDialog's; FilterIndex the filter
// chosen, from 1. FileName goes in as the name proposed (its folder, if it
// has one, is where the dialog starts) and comes out as the chosen path; a
// name typed without an extension gets the chosen filter's first one.
// Replacing a file that is there is asked about first. The current folder
// stays as it was.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    bool Execute();
};
