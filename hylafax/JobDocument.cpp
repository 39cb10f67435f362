/*
 * Turns a received Group 3 TIFF into the bytes a fax job hands to the server, with each page as
 * one strip whose coded rows end closed. prepare reads the file, then writeClosedPages walks its
 * pages. For each page, linePage joins the raw strips, asks lastRowIsOpen whether the final row
 * lacks an end-of-line, and appends returnToControl when it does, while copyTags carries the
 * page's description across. The rewritten temporary file replaces the read bytes only when some
 * page changed, and "g31d" is asked for when no page is two-dimensional. A rewrite that cannot be
 * made leaves the bytes as read.
 */
#include "JobDocument.h"

#include "FaxEngine.h"
#include "TiffFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcDocument, "tovalde.hylafax.document")

// An end-of-line code is eleven or more zeros and a one; no code of a row holds that many zeros.
constexpr int eolZeros = 11;
// A fax page's coded data is a few hundred kilobytes at most.
constexpr quint64 largestPage = 64 * 1024 * 1024;

// Index 0 is the first bit on the line: LSB-first reads shift 0, MSB-first reads shift 7, so byte
// 0x80 at index 0 gives 1 only MSB-first.
bool bitAt(char byte, int index, bool lsbFirst) {
    const int shift = lsbFirst ? index : 7 - index;
    return (static_cast<unsigned char>(byte) >> shift) & 1;
}

// What a page says of itself and how it was coded, taken over to the job's document.
const ttag_t kNumberTags16[] = {
    TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION,
    TIFFTAG_PHOTOMETRIC,   TIFFTAG_FILLORDER,       TIFFTAG_ORIENTATION,
    TIFFTAG_PLANARCONFIG,  TIFFTAG_RESOLUTIONUNIT,  TIFFTAG_CLEANFAXDATA};
const ttag_t kNumberTags32[] = {TIFFTAG_SUBFILETYPE, TIFFTAG_IMAGEWIDTH,
                                TIFFTAG_IMAGELENGTH, TIFFTAG_GROUP3OPTIONS,
                                TIFFTAG_BADFAXLINES, TIFFTAG_CONSECUTIVEBADFAXLINES};
const ttag_t kTextTags[] = {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,
                            TIFFTAG_MODEL,        TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME,
                            TIFFTAG_HOSTCOMPUTER, TIFFTAG_PAGENAME};

// Each tag is fetched with the value type libtiff uses for it and set only where the page has it.
// Strip layout (offsets, byte counts, rows per strip) is left to the caller, which writes a single
// strip.
void copyTags(TIFF* from, TIFF* to) {
    for (const ttag_t tag : kNumberTags16) {
        uint16_t value = 0;
        if (TIFFGetField(from, tag, &value) == 1)
            TIFFSetField(to, tag, value);
    }
    for (const ttag_t tag : kNumberTags32) {
        uint32_t value = 0;
        if (TIFFGetField(from, tag, &value) == 1)
            TIFFSetField(to, tag, value);
    }
    for (const ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION}) {
        float value = 0;
        if (TIFFGetField(from, tag, &value) == 1)
            TIFFSetField(to, tag, value);
    }
    uint16_t page = 0;
    uint16_t pages = 0;
    if (TIFFGetField(from, TIFFTAG_PAGENUMBER, &page, &pages) == 1)
        TIFFSetField(to, TIFFTAG_PAGENUMBER, page, pages);
    for (const ttag_t tag : kTextTags) {
        const char* text = nullptr;
        if (TIFFGetField(from, tag, &text) == 1 && text)
            TIFFSetField(to, tag, text);
    }
}

struct LinePage {
    QByteArray data; // empty: no Group 3 page, or its data cannot be read whole
    bool twoDimensional = false;
    bool changed = false; // not one closed strip as filed
};

// One page's coded data as it goes on the line: its strips one after the other (each starts
// at a row), closed when its last row is open.
LinePage linePage(TIFF* page) {
    uint16_t compression = COMPRESSION_NONE;
    uint32_t options = 0;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint64_t* byteCounts = nullptr;
    TIFFGetFieldDefaulted(page, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(page, TIFFTAG_GROUP3OPTIONS, &options);
    TIFFGetFieldDefaulted(page, TIFFTAG_FILLORDER, &fillOrder);
    const uint32_t strips = TIFFNumberOfStrips(page);
    // Any other compression, no strips or no byte counts gives an empty page, which
    // writeClosedPages takes as a refusal.
    if (compression != COMPRESSION_CCITTFAX3 || strips == 0 ||
        TIFFGetField(page, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) != 1)
        return {};
    LinePage result;
    for (uint32_t strip = 0; strip < strips; ++strip) {
        const quint64 size = byteCounts[strip];
        const qsizetype at = result.data.size();
        // The running total is checked before resizing, so a bad byte count cannot force a huge
        // allocation: strips of 40 MB and 30 MB stop at the second.
        if (quint64(at) + size > largestPage)
            return {};
        result.data.resize(at + qsizetype(size));
        // Raw reads copy the coded bytes undecoded, so rows keep their coding; a short read
        // empties the page.
        if (TIFFReadRawStrip(page, strip, result.data.data() + at, tmsize_t(size)) !=
            tmsize_t(size))
            return {};
    }
    result.twoDimensional = options & GROUP3OPT_2DENCODING;
    const bool lsbFirst = fillOrder == FILLORDER_LSB2MSB;
    const bool open = JobDocument::lastRowIsOpen(result.data, result.twoDimensional, lsbFirst);
    if (open)
        result.data += JobDocument::returnToControl(result.twoDimensional, lsbFirst);
    // A single strip whose last row is closed counts as unchanged; joining strips or adding the
    // sequence both count.
    result.changed = open || strips > 1;
    return result;
}

struct Rewrite {
    bool changed = false;       // a page was not one closed strip as filed
    bool oneDimensional = true; // every page is
};

// Writes the pages of `source` to `target` as one closed strip each. False with the reason in
// `why` when a page is no Group 3 page or cannot be read or written.
bool writeClosedPages(const QString& source, const QString& target, Rewrite* rewrite,
                      QString* why) {
    TiffFile in(source);
    TiffFile out(target, "w");
    if (!in.isOpen() || !out.isOpen()) {
        *why = (in.messages() + out.messages()).join(QStringLiteral("; "));
        return false;
    }
    int number = 0;
    // An opened TIFF starts on its first directory, so the first page is handled before
    // TIFFReadDirectory moves to the next; it returns other than 1 after the last page.
    do {
        ++number;
        const LinePage page = linePage(in.handle());
        if (page.data.isEmpty()) {
            *why = QStringLiteral("page %1 is no Group 3 page that can be read whole").arg(number);
            return false;
        }
        // Both flags accumulate over all pages: one changed page marks the file changed, and one
        // two-dimensional page clears oneDimensional.
        rewrite->changed = rewrite->changed || page.changed;
        rewrite->oneDimensional = rewrite->oneDimensional && !page.twoDimensional;
        uint32_t rows = 0;
        TIFFGetField(in.handle(), TIFFTAG_IMAGELENGTH, &rows);
        copyTags(in.handle(), out.handle());
        // With rows per strip equal to the image length, strip 0 covers every row of the page.
        TIFFSetField(out.handle(), TIFFTAG_ROWSPERSTRIP, rows);
        // TIFFWriteDirectory finishes this page so the next loop writes a new one.
        if (TIFFWriteRawStrip(out.handle(), 0, const_cast<char*>(page.data.constData()),
                              page.data.size()) != page.data.size() ||
            TIFFWriteDirectory(out.handle()) != 1) {
            *why = QStringLiteral("page %1 cannot be written: %2")
                       .arg(number)
                       .arg(out.messages().join(QStringLiteral("; ")));
            return false;
        }
    } while (TIFFReadDirectory(in.handle()) == 1);
    const bool written = out.close();
    // A nonzero errorCount on the input also fails the rewrite, even when every page was written.
    if (!written || in.errorCount() > 0) {
        *why = (in.messages() + out.messages()).join(QStringLiteral("; "));
        return false;
    }
    return true;
}

} // namespace

namespace JobDocument {

// Counts runs of zeros across byte boundaries: a one after 11 or more zeros is an end-of-line and
// clears rowData, any other one is row data. In two-dimensional data the bit after an end-of-line
// is the row's tag and is skipped, so a tag of 1 is not taken for row data. Data ending in eleven
// zeros and a one gives false; a row's bits followed by fill zeros give true; empty data gives
// false.
bool lastRowIsOpen(const QByteArray& data, bool twoDimensional, bool lsbFirst) {
    int zeros = 0;
    bool rowData = false;
    bool tagNext = false;
    for (const char byte : data) {
        for (int index = 0; index < 8; ++index) {
            const bool one = bitAt(byte, index, lsbFirst);
            if (tagNext) {
                tagNext = false;
                continue;
            }
            if (!one) {
                ++zeros;
                continue;
            }
            if (zeros >= eolZeros) {
                rowData = false;
                tagNext = twoDimensional;
            } else {
                rowData = true;
            }
            zeros = 0;
        }
    }
    return rowData;
}

QByteArray returnToControl(bool twoDimensional, bool lsbFirst) {
    QByteArray bytes;
    // Starting at 8 makes the first bit open a fresh byte.
    int used = 8;
    // Appends a zero byte when the current one is full, then sets bit `used` in the fill order's
    // position.
    const auto put = [&](bool bit) {
        if (used == 8) {
            bytes.append('\0');
            used = 0;
        }
        if (bit)
            bytes.back() = char(static_cast<unsigned char>(bytes.back()) |
                                (1u << (lsbFirst ? used : 7 - used)));
        ++used;
    };
    // One-dimensional: 6 × 12 = 72 bits, exactly 9 bytes. Two-dimensional: 6 × 13 = 78 bits, so 10
    // bytes whose last two bits stay zero.
    for (int eol = 0; eol < 6; ++eol) {
        for (int zero = 0; zero < eolZeros; ++zero)
            put(false);
        put(true);
        if (twoDimensional)
            put(true);
    }
    return bytes;
}

Prepared prepare(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SuiteError(QStringLiteral("%1 を読めません: %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    // The file's own bytes are the answer unless a rewrite replaces them below.
    Prepared prepared{file.readAll(), QString()};

    // The temporary file is removed when it goes out of scope on return, so the rewritten bytes
    // are read before then.
    QTemporaryFile rewritten;
    if (!rewritten.open()) {
        qCWarning(lcDocument, "%s goes as it is: no room to rewrite it (%s)", qUtf8Printable(path),
                  qUtf8Printable(rewritten.errorString()));
        return prepared;
    }
    Rewrite rewrite;
    QString why;
    if (!writeClosedPages(path, rewritten.fileName(), &rewrite, &why)) {
        qCInfo(lcDocument, "%s goes as it is: %s", qUtf8Printable(path), qUtf8Printable(why));
        return prepared;
    }
    // The coding is asked for even when no page changed.
    if (rewrite.oneDimensional)
        prepared.dataFormat = QStringLiteral("g31d");
    QFile written(rewritten.fileName());
    // If the rewritten file cannot be reopened, the bytes as read are kept.
    if (rewrite.changed && written.open(QIODevice::ReadOnly))
        prepared.bytes = written.readAll();
    return prepared;
}

} // namespace JobDocument
