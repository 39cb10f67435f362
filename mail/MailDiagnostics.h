#pragma once

#include <QLoggingCategory>

// Diagnostics of sending mail: what a caller's own record does not hold.
Q_DECLARE_LOGGING_CATEGORY(lcMail)
