#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: stopping on a broken invariant, splitting an input into fields,
// and a private Windows world for the targets that work on files.
namespace Fuzz {

// Ends the run with the condition, the detail and the input that broke it: libFuzzer keeps the
// input as a finding, the corpus replay fails.
[[noreturn]] void fail(const char* file, int line, const char* condition, const QString& detail);

// The name of the input being run, for the failure report (set by the replay).
void setInputName(const QString& name);

// The input cut into `count` fields at the byte 0x1F (the last field keeps whatever follows,
// separators included); missing fields are empty. Seeds stay readable: "S\x1Fk\x1Fv\x1F<file>".
QList<QByteArray> fields(const uint8_t* data, size_t size, int count);

// A private $WINEPREFIX with drive_c/windows, a program directory and private XDG folders,
// made once per process and used by every input; the environment points at it from then on.
class ScratchWorld {
public:
    static const ScratchWorld& instance();

    QString root() const { return root_; }
    QString windowsDirectory() const { return root_ + QStringLiteral("/wine/drive_c/windows"); }
    QString programDirectory() const { return root_ + QStringLiteral("/program"); }

    // Puts `bytes` at `path` as a new file (a new inode each time), as another program
    // replacing it would.
    static void put(const QString& path, const QByteArray& bytes);
    static QByteArray content(const QString& path);

private:
    ScratchWorld();
    QTemporaryDir dir_;
    QString root_;
};

} // namespace Fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::Fuzz::fail(__FILE__, __LINE__, #condition, (detail));                                \
    } while (false)
