// The built program on a real X display with a window manager, driven from the keyboard as a
// person would: every dialog opens centred over the window it comes from (the main window placed
// away from the screen's middle, so centring on the screen would not pass), is drawn there, as
// the screenshots show, and Escape closes it.
#include "PrivateDisplay.h"
#include "TovaldeRun.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// How many of the rectangle's pixels differ between two screenshots.
double changedShare(const QImage& before, const QImage& after, const QRect& area) {
    const QRect inside = area.intersected(before.rect()).intersected(after.rect());
    qint64 changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                ++changed;
        }
    }
    return inside.isEmpty() ? 0.0 : double(changed) / double(inside.width() * inside.height());
}

struct Dialog {
    const char* name;
    QStringList keys;    // what opens it, pressed in the window it comes from
    QString title;       // xdotool's pattern for its title
    const char* over;    // the window it comes from: "main", or the dialog before it
    QStringList closing; // what closes it (and what it came from); none: it stays open
    QStringList gone;    // the titles that must be gone then
};

} // namespace

TEST(WindowsOnADisplay, DialogsOpenCentredOverTheWindowTheyComeFrom) {
    PrivateDisplay display;
    if (!display.start())
        GTEST_SKIP() << "no private X display: " << display.whyNot().toStdString();
    TovaldeRun run;
    run.setSetting(QStringLiteral("AllTrans"), QStringLiteral("1"));
    run.setSetting(QStringLiteral("AllTransPort"), QStringLiteral("FAX"));
    run.setSetting(QStringLiteral("AllTransAdr"), QStringLiteral("0312345678"));
    run.environment().setVariable("DISPLAY", display.name().toUtf8());
    run.environment().setVariable("QT_QPA_PLATFORM", QByteArray("xcb"));
    ASSERT_TRUE(run.start());
    const qulonglong main = display.waitForWindow(QStringLiteral("^KORIMBA 自動転送$"));
    ASSERT_NE(main, 0u) << run.programOutput().toStdString();
    // Right of the screen's middle and low: a dialog centred on the screen misses its centre.
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(main),
                                            QStringLiteral("520"), QStringLiteral("520")});
    ASSERT_TRUE(waitUntil([&] { return display.geometry(main).left() >= 500; }, 5000));
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                            QStringLiteral("--sync"), QString::number(main)});
    const QRect mainArea = display.geometry(main);

    const QString shots = buildDirectory() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // The focus starts on "すべて"; the button "設定" is next.
    const QString destination = QStringLiteral("^｢すべて｣の転送先の設定$");
    const QString pagerList = QStringLiteral("^ポケベル登録$");
    const QString pagerEntry = QStringLiteral("^ポケベル新規登録$");
    const QString settings = QStringLiteral("^環境設定$");
    const QString history = QStringLiteral("^転送履歴$");
    const Dialog dialogs[] = {
        {"destination", {"Tab", "Return"}, destination, "main", {"Escape"}, {destination}},
        {"pager-list", {"ctrl+p"}, pagerList, "main", {}, {}},
        // In the pager list the list has the focus; "新規登録" is next.
        {"pager-entry",
         {"Tab", "Return"},
         pagerEntry,
         "pager-list",
         {"Escape", "Escape"},
         {pagerEntry, pagerList}},
        {"settings", {"alt+s", "e"}, settings, "main", {"Escape"}, {settings}},
        {"history", {"ctrl+h"}, history, "main", {"Escape"}, {history}},
    };
    QMap<QString, QRect> areas{{QStringLiteral("main"), mainArea}};
    QImage before = display.screenshot(shots + QStringLiteral("/x11-main.png"));
    ASSERT_FALSE(before.isNull());
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        display.keys(dialog.keys);
        const qulonglong window = display.waitForWindow(dialog.title);
        ASSERT_NE(window, 0u) << "it did not open";
        const QRect area = display.geometry(window);
        areas.insert(QString::fromLatin1(dialog.name), area);
        const QRect over = areas.value(QString::fromLatin1(dialog.over));
        // The window manager's frames differ a little between the two windows.
        const QPoint off = area.center() - over.center();
        EXPECT_LE(std::abs(off.x()), 12)
            << "centre " << area.center().x() << " over " << over.center().x();
        EXPECT_LE(std::abs(off.y()), 30)
            << "centre " << area.center().y() << " over " << over.center().y();

        const QImage shot =
            display.screenshot(shots + QStringLiteral("/x11-%1.png").arg(dialog.name));
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(changedShare(before, shot, area), 0.3) << "the dialog is not drawn where it is";
        if (dialog.closing.isEmpty()) {
            before = shot;
            continue;
        }
        display.keys(dialog.closing);
        for (const QString& gone : dialog.gone)
            EXPECT_TRUE(display.waitForNoWindow(gone)) << "Escape left " << gone.toStdString();
        before = display.screenshot(shots + QStringLiteral("/x11-after-%1.png").arg(dialog.name));
    }
    EXPECT_EQ(run.terminate(), 0);
}
