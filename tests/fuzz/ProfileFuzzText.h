#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A profile file as the fuzz targets look at it from outside: roughly, with no knowledge of the
// parser under test, so that what they check does not repeat its mistakes.
namespace ProfileFuzzText {

struct Name {
    QString section;
    QString key;
};

// The file's text, decoded by its byte-order mark (CP932 without one).
QString text(const QByteArray& bytes);

// The byte-order mark the file starts with, or empty.
QByteArray encodingMark(const QByteArray& bytes);

// Section and key names that look present in the file (at most a few dozen).
QList<Name> namesIn(const QByteArray& bytes);

// Whether two names may denote the same section or key (trimmed, case ignored).
bool sameName(const QString& a, const QString& b);

// True when every line of `before` that does not mention `key` is still in `after`, in order.
bool keepsLinesExcept(const QByteArray& before, const QByteArray& after, const QString& key);

} // namespace ProfileFuzzText
