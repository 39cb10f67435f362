/*
 * Sets up the Qt application with its name, version, icon, font substitutions and Qt message-box
 * presenter, then creates a CShareNameApp and calls its InitInstance.
 */
#include "CShareNameApp.h"
#include "JapaneseFonts.h"
#include "MessageBox.h"
#include "ProgramIcon.h"
#include "QtMessageBoxPresenter.h"
#include "VersionInfo.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(VersionInfo::internalName());
    QApplication::setApplicationVersion(VersionInfo::fileVersion());
    QApplication::setWindowIcon(ProgramIcon::icon());
    // Lets the desktop match the window with the program's menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENSAR_APP_ID));
    JapaneseFonts::installSubstitutions();
    // Declared before theApp, so the presenter is destroyed after it and stays valid while theApp
    // exists.
    QtMessageBoxPresenter presenter;
    MessageBox::setPresenter(&presenter);

    CShareNameApp theApp;
    theApp.InitInstance();
    return 0;
}
