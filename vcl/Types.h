// The names every part of the component layer uses: the object, the colour
// value, the event handler, and Exception, the error that handlers raise.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

using TObject = QObject;
// Colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The error that handlers raise; its message goes to the standard error box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
};
