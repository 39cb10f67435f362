#pragma once

#include <QString>

class QWidget;

// Which topic of the help file a window's help opens at. A window names its topic; a widget
// inside it, or a window opened over it without a topic of its own (a message box), has the
// topic of the nearest window that names one. Whoever opens the help asks here.
namespace HelpTopic {

void set(QWidget* window, const QString& topic);

// The topic for a widget; empty when no window on its way up names one.
QString of(const QWidget* widget);

} // namespace HelpTopic
