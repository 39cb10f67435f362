/*
 * Holds the fixed route list, built once on first use and handed out by reference, and builds the
 * refusal for a missing value.
 */
#include "RouteList.h"

namespace RouteList {

const QStringList& fixedRoutes() {
    static const QStringList routes{kDirectMailRoute, kLocalModemRoute, kSharedModemRoute,
                                    kStandardIfaxRoute};
    return routes;
}

QString missingValueMessage(const QString& addressCaption) {
    QString caption = addressCaption;
    // A full-width or an ASCII colon is chopped, but only one.
    if (caption.endsWith(QStringLiteral("：")) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption + QStringLiteral("を設定してください.");
}

} // namespace RouteList
