#pragma once

#include "FaxEngine.h"

#include <QString>

// A failure in speaking to the fax server. `permanent` when the server (or this engine) refuses
// the request itself, so asking again unchanged cannot succeed; otherwise the server could not
// be reached or did not answer, and a later try may work.
class ServerError : public SuiteError {
public:
    ServerError(const QString& message, bool permanent)
        : SuiteError(message.toStdString()), permanent_(permanent) {}
    bool permanent() const { return permanent_; }

private:
    bool permanent_;
};
