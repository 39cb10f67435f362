#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Classic sectioned profile files ("[Section]" lines followed by "Key=Value" lines), shared with
// the fax suite's own programs. Reading follows the rules those programs rely on; writing changes
// only the line it must and replaces the file atomically under an advisory lock, so a crash or a
// second writer never leaves a torn file or loses a key.
//
// `file` is a bare name (resolved in the Windows directory) or a path; see
// WindowsPaths::resolveProfilePath. Text is CP932 on disk; a file that starts with a byte-order
// mark is UTF-8 or UTF-16 (either order) and is written back in its own encoding. A file whose
// encoding cannot be told (NUL bytes without a mark, damaged UTF-16) is read as well as it goes
// but never written. Failed writes say why in *error (when given) and in the log.
namespace PrivateProfile {

// The value of Key in Section, at most `maxBytes` bytes of it on disk (never half a double-byte
// character); `defaultValue` when the file, section or key does not exist.
QString getString(const QString& file, const QString& section, const QString& key,
                  const QString& defaultValue = QString(), int maxBytes = 255);

// Sets Key=Value in Section, creating the file, the section or the key as needed, never a
// folder: a file in a folder that does not exist is not written. False, with nothing written,
// for input that would corrupt the file (line breaks, NUL, a key holding "=", a section holding
// "]" followed by more text, a line that would read as a section header, text a CP932 file
// cannot hold) or when the file cannot be written (a file nobody may write counts as
// read-only). Writing the value a key already has leaves the file untouched.
bool writeString(const QString& file, const QString& section, const QString& key,
                 const QString& value, QString* error = nullptr);

// Removes the key's line, and the lines of any duplicates of it in the section. True also when
// there is nothing to remove (no file is created).
bool deleteKey(const QString& file, const QString& section, const QString& key,
               QString* error = nullptr);

// One key of several changed at once: the value to set, or nullopt to remove the key.
struct KeyEdit {
    QString key;
    std::optional<QString> value;
};

// Changes several keys of one section in one replacement of the file (one flush to disk
// instead of one per key). Each key changes as writeString or deleteKey would change it, in the
// order given; a key whose edit is refused stays as it was and the others still change. True
// when every edit was made.
bool editKeys(const QString& file, const QString& section, const QList<KeyEdit>& edits,
              QString* error = nullptr);

// The file as one change of it sees it: the file as it was when the change began, with the
// change's own edits so far. Reads and edits follow getString, writeString and deleteKey; an
// edit that is refused returns false and leaves its key as it was.
class Update {
public:
    QString getString(const QString& section, const QString& key,
                      const QString& defaultValue = QString(), int maxBytes = 255) const;
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool deleteKey(const QString& section, const QString& key);

    // A point to go back to, so that a step of several edits that cannot be made whole leaves
    // no part of itself behind while the steps before it stay.
    class Mark {
        friend class Update;
        QByteArray bytes;
        bool changed = false;
    };
    Mark mark() const;
    // Drops every edit made since the mark.
    void undo(const Mark& mark);

private:
    friend bool update(const QString&, const std::function<bool(Update&)>&, QString*);
    struct State;
    explicit Update(State& state) : state_(state) {}
    State& state_;
};

// Lets `change` read and edit the file and replaces the file once with all of its edits, holding
// the folder's lock from the read to the replacement: no other writer's change lands between
// what it read and what it writes, and no reader ever sees part of it. A change that returns
// false is dropped and nothing is written. True when the change was kept and every edit of it
// made. The change must not write profile files itself: the folder is locked while it runs.
bool update(const QString& file, const std::function<bool(Update&)>& change,
            QString* error = nullptr);

} // namespace PrivateProfile
