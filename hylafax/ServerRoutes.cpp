#include "ServerRoutes.h"

#include <QStringList>

namespace ServerRoutes {

std::optional<QString> refusal(const QString& route, const QString& numberOrAddress) {
    static const QStringList faxRoutes = {QString(), QStringLiteral("ローカルモデム"),
                                          QStringLiteral("ＮＰサーバー"),
                                          QStringLiteral("FAXモデム共有サーバー")};
    if (!faxRoutes.contains(route))
        return QStringLiteral("route \"%1\" is not available over the fax server: internet fax "
                              "and mail are not sent by it")
            .arg(route);
    const QString number = numberOrAddress.trimmed();
    if (number.isEmpty())
        return QStringLiteral("no fax number to send to");
    if (number.contains(QLatin1Char('@')))
        return QStringLiteral("\"%1\" is a mail address; the fax server sends faxes only")
            .arg(number);
    return std::nullopt;
}

} // namespace ServerRoutes
