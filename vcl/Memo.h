// The memo control of a layout and its lines, over the memo view
// (vcl/MemoView.h), which holds texts of any size.
#pragma once

#include "vcl/MemoView.h"
#include "vcl/Types.h"

#include <QString>
#include <QWidget>

#include <string>

class TMemo;
class TStrings {
public:
    explicit TStrings(TMemo* memo) : memo_(memo) {}
    // Replaces the memo's whole text with these bytes (lines end in LF or
    // CR LF, UTF-8).
    void SetText(std::string text);
    // The whole text, lines joined by '\n'.
    QString Text() const;

private:
    TMemo* memo_;
};

// A multi-line editor with both scroll bars and no wrapping, in a
// fixed-pitch font so that the columns of a table of numbers line up.
class TMemo : public vcl::MemoView {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    void Clear() { ClearText(); }
    TStrings* Lines() { return &lines_; }

private:
    TStrings lines_;
};
