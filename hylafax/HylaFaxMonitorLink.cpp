/*
 * Turns a monitor request into an action on the server line: "Goidle" takes the line, "GoActive"
 * gives it back, and any other item is refused.
 */
#include "HylaFaxMonitorLink.h"

#include "ServerLine.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLink, "tovalde.hylafax.link")
} // namespace

bool HylaFaxMonitorLink::poke(const QString&, const QString& item, const QString&) {
    QString why;
    bool done = false;
    if (item == QLatin1String("Goidle"))
        done = line_.take(&why);
    else if (item == QLatin1String("GoActive"))
        done = line_.giveBack(&why);
    else
        why = QStringLiteral("unknown request");
    // Every refusal is logged with its reason.
    if (!done)
        qCWarning(lcLink, "%s refused: %s", qUtf8Printable(item), qUtf8Printable(why));
    return done;
}
