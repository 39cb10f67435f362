// The routines behind the destination dialog that need no window: the fixed routes and the
// refusal text of "登録". The profiles it lists are IfaxProfiles' (tests/suite).
#include "RouteList.h"

#include <QTest>

class RouteListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusalNamesTheRowWithoutItsColon_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        QTest::newRow("printer") << QStringLiteral("プリンタ名：")
                                 << QStringLiteral("プリンタ名を設定してください.");
        QTest::newRow("title") << QStringLiteral("タイトル：")
                               << QStringLiteral("タイトルを設定してください.");
        QTest::newRow("half-width colon")
            << QStringLiteral("タイトル:") << QStringLiteral("タイトルを設定してください.");
        QTest::newRow("only one colon goes")
            << QStringLiteral("名前：：") << QStringLiteral("名前：を設定してください.");
        QTest::newRow("no colon") << QStringLiteral("名前")
                                  << QStringLiteral("名前を設定してください.");
        QTest::newRow("empty caption") << QString() << QStringLiteral("を設定してください.");
    }

    void refusalNamesTheRowWithoutItsColon() {
        QFETCH(QString, caption);
        QFETCH(QString, message);
        QCOMPARE(RouteList::missingValueMessage(caption), message);
    }
};

QTEST_GUILESS_MAIN(RouteListTest)
#include "test_route_list.moc"
