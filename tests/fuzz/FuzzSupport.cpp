/*
 * Gives the fuzz targets three shared services: a stop that reports a broken check together with
 * the current input's name, a splitter that cuts an input into fields at 0x1F, and one scratch
 * folder tree per process. ScratchWorld is built lazily by instance(); its constructor makes the
 * temporary tree, silences Qt warnings and exports WINEPREFIX, TOVALDE_PROGRAM_DIR and the XDG
 * variables, so code run after the first instance() call sees those paths. g_inputName is written
 * by setInputName and read only by fail.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {
namespace {
// Stays empty until setInputName is called; fail leaves out the input line while it is empty.
QString g_inputName;
}

void fail(const char* file, int line, const char* condition, const QString& detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n  %s\n", file, line, condition,
                 detail.toLocal8Bit().constData());
    if (!g_inputName.isEmpty())
        std::fprintf(stderr, "  input: %s\n", QFile::encodeName(g_inputName).constData());
    std::fflush(stderr);
    std::abort();
}

void setInputName(const QString& name) {
    g_inputName = name;
}

// Example with count 3: "a\x1Fb\x1Fc\x1Fd" gives "a", "b", "c\x1Fd"; plain "a" gives "a", "", "".
// With count 1 or less the loop never runs and the whole input is one field.
QList<QByteArray> fields(const uint8_t* data, size_t size, int count) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> out;
    qsizetype from = 0;
    // Stops one field short so that the last field takes the rest, separators included.
    while (out.size() < count - 1) {
        const qsizetype separator = input.indexOf('\x1F', from);
        if (separator < 0)
            break;
        out.append(input.mid(from, separator - from));
        from = separator + 1;
    }
    out.append(input.mid(from));
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

// A function-local static is built on the first call only, so the constructor's folders and
// environment changes happen once per process.
const ScratchWorld& ScratchWorld::instance() {
    static const ScratchWorld world;
    return world;
}

ScratchWorld::ScratchWorld() {
    if (!dir_.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::abort();
    }
    // dir_ must live as long as the object, since QTemporaryDir removes its folder when destroyed.
    root_ = dir_.path();
    // Refused edits are what the fuzzer tries most: their warnings would only slow it down.
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    const QDir root(root_);
    for (const char* folder :
         {"wine/drive_c/windows", "wine/dosdevices", "program", "config", "data", "runtime"})
        root.mkpath(QString::fromLatin1(folder));
    // The relative target resolves from wine/dosdevices, so "c:" points at wine/drive_c; a failed
    // link is ignored.
    QFile::link(QStringLiteral("../drive_c"), root.filePath(QStringLiteral("wine/dosdevices/c:")));
    qputenv("WINEPREFIX", QFile::encodeName(root.filePath(QStringLiteral("wine"))));
    // programDirectory() reads root_, so this must come after root_ is set.
    qputenv("TOVALDE_PROGRAM_DIR", QFile::encodeName(programDirectory()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
}

void ScratchWorld::put(const QString& path, const QByteArray& bytes) {
    const QString next = path + QStringLiteral(".next");
    QFile file(next);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(next).constData());
        std::abort();
    }
    file.close();
    // QFile::rename refuses to overwrite an existing file, so the old one is removed first.
    QFile::remove(path);
    if (!QFile::rename(next, path)) {
        std::fprintf(stderr, "cannot replace %s\n", QFile::encodeName(path).constData());
        std::abort();
    }
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray ScratchWorld::content(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace Fuzz
