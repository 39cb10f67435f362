/*
 * Maps the dialer's result codes 0, -1, -2 and -3 to the Japanese messages shown for them; any
 * other code gets empty text.
 */
#include "BellResult.h"

namespace Bell {

QString strGetBellResultMsg(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("正常に終了しました。");
    case -1:
        return QStringLiteral("呼び出し情報がありません。");
    case -2:
        return QStringLiteral("COMポートのオープンに失敗しました。");
    case -3:
        return QStringLiteral("ダイヤルトーンの送出に失敗しました。");
    default:
        return QString();
    }
}

} // namespace Bell
