#include "Clock.h"
#include "FaxSystem.h"
#include "JapaneseFonts.h"
#include "KmbRxTrans.h"
#include "MonitorLog.h"
#include "QtMessageBoxPresenter.h"
#include "SignalCloser.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Lets the desktop match the window with the program's menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TOVALDE_APP_ID));
    JapaneseFonts::installSubstitutions();
    QtMessageBoxPresenter presenter;
    MessageBox::setPresenter(&presenter);

    const FaxSystem fax = FaxSystem::fromSettings();
    SystemClock clock;
    KmbRxTrans window(*fax.engine, *fax.link, clock);
    SignalCloser closer(&window);
    try {
        window.Form_Load();
    } catch (const std::exception& e) {
        // Without the engine there is nothing to forward with; the settings stay as they are.
        qCCritical(lcMonitor) << "start-up failed:" << e.what();
        return 1;
    }
    window.show();
    closer.listen();
    return app.exec();
}
