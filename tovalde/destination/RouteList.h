#pragma once

#include <QString>
#include <QStringList>

// The communication routes the destination dialog offers: four fixed routes, then the
// internet-fax profiles of the suite (IfaxProfiles).
namespace RouteList {

inline const QString kDirectMailRoute = QStringLiteral("メールアドレスを直接入力");
inline const QString kLocalModemRoute = QStringLiteral("ローカルモデム");
inline const QString kSharedModemRoute = QStringLiteral("FAXモデム共有サーバー");
inline const QString kStandardIfaxRoute = QStringLiteral("インターネットFAXの標準の宛先");

// The fixed routes in the order the list shows them.
const QStringList& fixedRoutes();

// The refusal shown when "登録" finds no printer or title: the row caption without one trailing
// colon, then "を設定してください.".
QString missingValueMessage(const QString& addressCaption);

} // namespace RouteList
