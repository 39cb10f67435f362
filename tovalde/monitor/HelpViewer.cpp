/*
 * HelpViewer is a top-level text browser that loads the help HTML on each showTopic call and
 * scrolls to the topic's anchor. HelpKey watches every key press in the application and turns an
 * unmodified F1 in any widget into a call to its callback, passing that widget's HelpTopic.
 */
#include "HelpViewer.h"

#include "HelpTopic.h"
#include "WindowsPaths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

HelpViewer::HelpViewer(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("KORIMBA 自動転送 ヘルプ"));
    setOpenExternalLinks(false);
    resize(640, 560);
}

QString HelpViewer::helpFileFor(const std::optional<InstalledLayout>& installation) {
    const QString name = QStringLiteral("TOVALDE.HLP");
    return installation ? installation->dataDirectory() + name
                        : WindowsPaths::programDirectory() + name;
}

void HelpViewer::showTopic(const QString& helpFile, const QString& topic) {
    QFile file(helpFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Relative images and links in the help resolve from the help file's own folder.
        setSearchPaths({QFileInfo(helpFile).absolutePath()});
        setHtml(QString::fromUtf8(file.readAll()));
    } else {
        // A help file that cannot be opened still opens the window, with a message that names the
        // path.
        setPlainText(QStringLiteral("ヘルプファイル %1 を開けません.").arg(helpFile));
    }
    topic_ = topic;
    moveCursor(QTextCursor::Start);
    show();
    // The anchor's place is known once the text is laid out at the window's width.
    if (!topic.isEmpty())
        scrollToAnchor(topic);
    raise();
    activateWindow();
}

HelpKey::HelpKey(Open open, QObject* parent) : QObject(parent), open_(std::move(open)) {
    qApp->installEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // F1 together with any modifier, such as Shift+F1, is left to the widget.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    open_(HelpTopic::of(static_cast<QWidget*>(watched)));
    // Consumed, so the widget with the focus does not also handle F1.
    return true;
}
