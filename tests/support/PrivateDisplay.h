#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// A private X display with a window manager, for tests that look at real windows: Xvfb on a
// display number it chooses itself (so no other display is touched), openbox on it, and the
// X tools (xdotool, import) run against it. Both servers end with the object, by their own
// process ids, or with the test program however it ends.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts the display and its window manager; false, with whyNot(), when a program the
    // display needs is missing or does not come up.
    bool start();
    QString whyNot() const { return whyNot_; }
    // ":N".
    QString name() const { return name_; }

    // Runs an X tool on the display; its standard output, or a null text when it failed.
    QString run(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

    // The first visible window whose title matches the pattern (xdotool's regular expression),
    // once there is one; 0 when none came within the time.
    qulonglong waitForWindow(const QString& titlePattern, int timeoutMs = 10000);
    // Whether no visible window's title matches the pattern, once it is so.
    bool waitForNoWindow(const QString& titlePattern, int timeoutMs = 10000);
    // The window's place and size on the screen.
    QRect geometry(qulonglong window);
    // Presses keys (xdotool names: "ctrl+p", "Return") in the window that has the focus.
    void keys(const QStringList& keys);
    // The whole screen as a picture, also saved as `file`.
    QImage screenshot(const QString& file);

private:
    QProcessEnvironment toolEnvironment() const;
    void end(QProcess& process);

    QProcess server_;
    QProcess windowManager_;
    QString name_;
    QString whyNot_;
};
