/*
 * Decides where one send goes. destination tries, in order, the fax-server routes, the standard
 * internet-fax route, a named profile and finally the route itself as a mail address, and the
 * first that matches decides. Each mail case passes through mailTo, which checks the address and,
 * when a number was typed beside a mail route, rewrites it into the gateway form through
 * relayedAddress. Every dead end throws through refuse as a permanent SuiteError, so retrying the
 * same send meets the same refusal.
 */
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
// What a route or a number box that holds an address is called when it holds no usable one.
const QString kDestination = QStringLiteral("転送先");

// The empty route is in the list, so a send with no route at all is handled as a fax-server send
// first.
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
    // Allows an optional leading plus, then only digits, * or #. Anything else, letters included,
    // is refused rather than mailed to a gateway that could not dial it.
    static const QRegularExpression dialable(QStringLiteral("^\\+?[0-9*#]+$"));
    QString number = faxNumber;
    number.remove(separators);
    if (!dialable.match(number).hasMatch())
        refuse(QStringLiteral("メールの経路「%2」に添えた「%1」は、メールからFAXへの中継に使える"
                              "FAX番号ではありません。")
                   .arg(faxNumber, route));
    // Only the part after the gateway's last '@' is kept. A number typed as "03 (1234) 5678" loses
    // its blanks and brackets, passes as 0312345678 and becomes "FAX=0312345678@" followed by that
    // domain.
    return QStringLiteral("FAX=%1@%2").arg(number, gateway.section(QLatin1Char('@'), -1));
}

Destination mailTo(const QString& address, const QString& faxNumber, const QString& route,
                   const QString& whose) {
    if (!SmtpTransfer::isUsableAddress(address))
        refuse(QStringLiteral("%1「%2」はメールアドレスではありません。").arg(whose, address));
    return {Destination::Kind::Mail, relayedAddress(address, faxNumber, route)};
}

} // namespace

MailAddresses MailAddresses::fromSuite(const QString& ifaxDefault) {
    // The profile file's path is read from the environment at each lookup, not once when fromSuite
    // runs.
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
            refuse(QStringLiteral("送信先のFAX番号がありません。"));
        // A number without '@' goes to the server as typed, after trimming; only the '@' tells an
        // address from a dial string.
        if (!number.contains(QLatin1Char('@')))
            return {Destination::Kind::Fax, number};
        // Without a route the number box is where an address goes.
        if (route.isEmpty())
            return mailTo(number, QString(), route, kDestination);
        refuse(QStringLiteral("「%1」はメールアドレスですが、経路「%2」はFAXしか送れません。")
                   .arg(number, route));
    }
    if (route == kIfaxDefaultRoute || route == kIfaxDefaultDisplayRoute) {
        if (addresses.ifaxDefault.isEmpty())
            refuse(kIfaxDefaultDisplayRoute +
                   QStringLiteral("が設定されていません（環境設定の IfaxDefaultAddress）。"));
        return mailTo(addresses.ifaxDefault, number, route, kIfaxDefaultDisplayRoute);
    }
    // A MailAddresses without a profile function finds no profiles, so the route falls through to
    // the mail-address check.
    if (const auto profile = addresses.profile ? addresses.profile(route) : std::nullopt) {
        if (profile->address.isEmpty())
            refuse(
                QStringLiteral("インターネットFAXのプロファイル「%1」にメールアドレスがありません"
                               "（IFAXPROF.INI の PROFILEADDRESS%2）。")
                    .arg(profile->name)
                    .arg(profile->number));
        return mailTo(
            profile->address, number, route,
            QStringLiteral("インターネットFAXのプロファイル「%1」のアドレス").arg(profile->name));
    }
    if (!SmtpTransfer::isUsableAddress(route))
        refuse(QStringLiteral(
                   "経路「%1」はFAXサーバーの経路でも、インターネットFAXのプロファイルでも、"
                   "メールアドレスでもありません。プロファイルが削除されていないか"
                   "確認してください。")
                   .arg(route));
    return mailTo(route, number, route, kDestination);
}

} // namespace ServerRoutes
