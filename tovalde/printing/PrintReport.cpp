#include "PrintReport.h"

#include <QStringList>

QString PrintReport::summary() const {
    if (!notStarted.isEmpty())
        return QStringLiteral("nothing printed: ") + notStarted;
    QStringList parts;
    if (pagesPrinted == 0)
        parts << QStringLiteral("nothing printed");
    else if (!leftOut.isEmpty())
        parts << QStringLiteral("%1 of %2 pages printed")
                     .arg(pagesPrinted)
                     .arg(pagesPrinted + leftOut.size());
    for (const LeftOutPage& page : leftOut)
        parts << QStringLiteral("page %1 left out: %2").arg(page.page).arg(page.reason);
    if (!pagesEndEarly.isEmpty())
        parts << pagesEndEarly;
    return parts.join(QStringLiteral("; "));
}
