#include "ServerRoutes.h"

#include "FaxEngine.h"
#include "SmtpTransfer.h"

#include <QRegularExpression>
#include <QStringList>

namespace ServerRoutes {
namespace {

// The engine's name of the standard internet-fax destination, and the name the dialog shows.
const QString kIfaxDefaultRoute = QStringLiteral("インターネット");
const QString kIfaxDefaultDisplayRoute = QStringLiteral("インターネットFAXの標準の宛先");

bool isFaxRoute(const QString& route) {
    static const QStringList faxRoutes = {QString(), QStringLiteral("ローカルモデム"),
                                          QStringLiteral("ＮＰサーバー"),
                                          QStringLiteral("FAXモデム共有サーバー")};
    return faxRoutes.contains(route);
}

[[noreturn]] void refuse(const QString& reason) {
    throw SuiteError(reason, SuiteError::Permanence::Permanent);
}

// The mail for `faxNumber` through the gateway that receives `gateway`'s mail; the address
// itself when there is no number.
QString relayedAddress(const QString& gateway, const QString& faxNumber, const QString& route) {
    if (faxNumber.isEmpty())
        return gateway;
    // Written separators go; what is left must be dialable digits.
    static const QRegularExpression separators(QStringLiteral("[ \\-.()]"));
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9*#]+$"));
    QString number = faxNumber;
    number.remove(separators);
    if (!dialable.match(number).hasMatch())
        refuse(QStringLiteral("\"%1\" beside the mail route \"%2\" is no fax number for a "
                              "mail-to-fax gateway to relay to")
                   .arg(faxNumber, route));
    return QStringLiteral("FAX=%1@%2").arg(number, gateway.section(QLatin1Char('@'), -1));
}

Destination mailTo(const QString& address, const QString& faxNumber, const QString& route,
                   const QString& whose) {
    if (!SmtpTransfer::isUsableAddress(address))
        refuse(QStringLiteral("%1 \"%2\" is not a mail address").arg(whose, address));
    return {Destination::Kind::Mail, relayedAddress(address, faxNumber, route)};
}

} // namespace

MailAddresses MailAddresses::fromSuite(const QString& ifaxDefault) {
    return {ifaxDefault, [](const QString& route) {
                return IfaxProfiles::find(IfaxProfiles::suitePathsFromEnvironment().strIfaxProfPath,
                                          route);
            }};
}

Destination destination(const QString& route, const QString& numberOrAddress,
                        const MailAddresses& addresses) {
    const QString number = numberOrAddress.trimmed();
    if (isFaxRoute(route)) {
        if (number.isEmpty())
            refuse(QStringLiteral("no fax number to send to"));
        if (!number.contains(QLatin1Char('@')))
            return {Destination::Kind::Fax, number};
        // Without a route the number box is where an address goes.
        if (route.isEmpty())
            return mailTo(number, QString(), route, QStringLiteral("the destination"));
        refuse(QStringLiteral("\"%1\" is a mail address; route \"%2\" sends faxes only")
                   .arg(number, route));
    }
    if (route == kIfaxDefaultRoute || route == kIfaxDefaultDisplayRoute) {
        if (addresses.ifaxDefault.isEmpty())
            refuse(QStringLiteral("no standard internet-fax address is set (setting "
                                  "IfaxDefaultAddress in 環境設定)"));
        return mailTo(addresses.ifaxDefault, number, route,
                      QStringLiteral("the standard internet-fax address"));
    }
    if (const auto profile = addresses.profile ? addresses.profile(route) : std::nullopt) {
        if (profile->address.isEmpty())
            refuse(QStringLiteral("the internet-fax profile \"%1\" gives no mail address "
                                  "(PROFILEADDRESS%2 in IFAXPROF.INI)")
                       .arg(profile->name)
                       .arg(profile->number));
        return mailTo(
            profile->address, number, route,
            QStringLiteral("the address of internet-fax profile \"%1\"").arg(profile->name));
    }
    if (!SmtpTransfer::isUsableAddress(route))
        refuse(QStringLiteral("route \"%1\" is no route of the fax server, no internet-fax "
                              "profile and no mail address (was the profile removed?)")
                   .arg(route));
    return mailTo(route, number, route, QStringLiteral("the destination"));
}

} // namespace ServerRoutes
