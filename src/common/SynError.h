// The one error type of the shared layer: what settings, the settings file, data packets and row
// builders refuse. Its text is meant for the user and the day log. Misuse of an object (a closed
// table) stays a std::logic_error, and a day log that cannot be written an ELogWriteError, which on
// purpose is no std::exception.
#pragma once

#include <QString>

#include <stdexcept>

class ESynError : public std::runtime_error {
public:
    explicit ESynError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
