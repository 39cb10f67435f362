/*
 * Stores a window's help topic as a dynamic property and finds a widget's topic by walking up its
 * parents to the first that holds a non-empty one.
 */
#include "HelpTopic.h"

#include <QVariant>
#include <QWidget>

namespace HelpTopic {
namespace {
constexpr char kProperty[] = "helpTopic";
} // namespace

void set(QWidget* window, const QString& topic) {
    window->setProperty(kProperty, topic);
}

QString of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString topic = w->property(kProperty).toString();
        if (!topic.isEmpty())
            return topic;
    }
    return QString();
}

} // namespace HelpTopic
