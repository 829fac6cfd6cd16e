// The open-file dialog and the information box.
#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace vcl {

// The information box of the application (its title, OK).
void ShowMessage(const QString& text);

} // namespace vcl

// The open-file dialog. Filter in the form "Name|*.ext|".
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    // Runs the dialog; on OK the chosen file's folder becomes the current
    // folder and FileName() its full path.
    bool Execute();
    // The chosen path as the system names it (bytes), also when a name in it
    // is not UTF-8 and the dialog showed it with U+FFFD.
    std::string FileName() const { return fileName_; }

private:
    std::string fileName_;
};
