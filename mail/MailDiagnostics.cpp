/*
 * Defines the logging category that the mail code's warnings and notices go to.
 */
#include "MailDiagnostics.h"

Q_LOGGING_CATEGORY(lcMail, "tovalde.mail")
