/*
 * Writes a PDF of black-and-white pictures, each stored as its own image object and compressed as
 * CCITT Group 4 by libtiff writing into memory. Objects go to the file as soon as they are made,
 * and their byte offsets are noted in objectOffsets_. Numbers 1 and 2 are held back for the
 * catalogue and the page tree, which finish writes once every sheet is known. Calls go: the
 * constructor, then for each sheet beginSheet, drawPicture any number of times and endSheet, and
 * last finish, which adds the info dictionary, the cross-reference table and the trailer. A
 * failure to code or write throws PrintError.
 */
#include "BilevelPdfWriter.h"

#include "PrintError.h"

#include <QStringList>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace {

// Fixed notation with four decimals, so no exponent form appears in the page description; for
// example, 841.89 becomes "841.8900".
QByteArray number(double value) {
    return QByteArray::number(value, 'f', 4);
}

// A TIFF held in memory, for libtiff's fax coder.
struct MemoryTiff {
    QByteArray bytes;
    // May be moved past the end by seek; a later write grows bytes to reach it.
    qint64 position = 0;
    QStringList complaints;

    static tmsize_t read(thandle_t self, void* buffer, tmsize_t size) {
        auto* tiff = static_cast<MemoryTiff*>(self);
        // Copies only what remains: with 100 bytes held, position 90 and 20 asked for, 10 are
        // copied; from past the end, none.
        const qint64 count = std::clamp<qint64>(tiff->bytes.size() - tiff->position, 0, size);
        std::memcpy(buffer, tiff->bytes.constData() + tiff->position, size_t(count));
        tiff->position += count;
        return tmsize_t(count);
    }
    static tmsize_t write(thandle_t self, void* buffer, tmsize_t size) {
        auto* tiff = static_cast<MemoryTiff*>(self);
        // Writing beyond the end grows the buffer first, so libtiff can seek past the end and
        // write there.
        if (tiff->position + size > tiff->bytes.size())
            tiff->bytes.resize(tiff->position + size);
        std::memcpy(tiff->bytes.data() + tiff->position, buffer, size_t(size));
        tiff->position += size;
        return size;
    }
    static toff_t seek(thandle_t self, toff_t offset, int whence) {
        auto* tiff = static_cast<MemoryTiff*>(self);
        // SEEK_SET, and any other value, measures from the start.
        const qint64 base = whence == SEEK_CUR   ? tiff->position
                            : whence == SEEK_END ? tiff->bytes.size()
                                                 : 0;
        tiff->position = base + qint64(offset);
        return toff_t(tiff->position);
    }
    // Does nothing: the bytes stay in memory so faxCoded can take the strip after TIFFClose.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t self) {
        return toff_t(static_cast<MemoryTiff*>(self)->bytes.size());
    }
    // Offers no mapping, so libtiff reads through read.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
    // Collects libtiff's error and warning texts for the PrintError message; a text longer than
    // 511 characters is cut.
    static int complain(TIFF*, void* self, const char* module, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        static_cast<MemoryTiff*>(self)->complaints << QStringLiteral("%1: %2").arg(
            QString::fromLocal8Bit(module ? module : ""), QString::fromLocal8Bit(text));
        return 1;
    }
};

// `picture` in black and white, one bit a dot with 1 for black, as the fax coder wants it.
QImage blackBitsOf(const QImage& picture) {
    // A picture already in Format_Mono is kept; any other picture is thresholded, not dithered.
    QImage bits = picture.format() == QImage::Format_Mono
                      ? picture
                      : picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // A Format_Mono colour table may put black at either index. When index 0 is darker, inverting
    // makes bit 1 black, as PHOTOMETRIC_MINISWHITE below declares.
    const bool zeroIsBlack = bits.colorCount() == 2 && qGray(bits.color(0)) < qGray(bits.color(1));
    if (zeroIsBlack)
        bits.invertPixels();
    return bits;
}

// The picture's dots coded as CCITT Group 4, the way PDF's CCITTFaxDecode reads them: a fax page
// in a few kilobytes. One-dimensional Group 3 codes a little faster, but makes jobs five times
// larger for no gain in the print service.
QByteArray faxCoded(const QImage& picture) {
    const QImage bits = blackBitsOf(picture);
    MemoryTiff memory;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &MemoryTiff::complain, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &MemoryTiff::complain, &memory);
    TIFF* tiff = TIFFClientOpenExt("picture", "w", &memory, &MemoryTiff::read, &MemoryTiff::write,
                                   &MemoryTiff::seek, &MemoryTiff::close, &MemoryTiff::size,
                                   &MemoryTiff::map, &MemoryTiff::unmap, options);
    TIFFOpenOptionsFree(options);
    // Opening fails only with the collected complaints to report.
    if (!tiff)
        throw PrintError(QStringLiteral("画像を印刷用に変換できませんでした: %1")
                             .arg(memory.complaints.join(QStringLiteral("; "))));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, quint32(bits.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, quint32(bits.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip for the whole picture keeps the Group 4 data in one contiguous run, which becomes
    // the PDF stream as it is.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, quint32(bits.height()));
    bool coded = true;
    // Stops at the first scanline that libtiff refuses.
    for (int y = 0; coded && y < bits.height(); ++y)
        coded =
            TIFFWriteScanline(tiff, const_cast<uchar*>(bits.constScanLine(y)), quint32(y), 0) == 1;
    coded = coded && TIFFFlushData(tiff) == 1;
    // The strip's place in the buffer is read before TIFFClose; the TIFF header and directory
    // around it are dropped by the mid() below.
    const quint64 offset = TIFFGetStrileOffset(tiff, 0);
    const quint64 count = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    // An empty strip, or one reaching past the buffer, counts as a failure too.
    if (!coded || count == 0 || offset + count > quint64(memory.bytes.size()))
        throw PrintError(QStringLiteral("画像を印刷用に変換できませんでした: %1")
                             .arg(memory.complaints.join(QStringLiteral("; "))));
    return memory.bytes.mid(qsizetype(offset), qsizetype(count));
}

// A PDF text string that holds any characters: UTF-16 with a byte-order mark, in hex.
QByteArray pdfText(const QString& text) {
    // For example, "A" becomes <FEFF0041>; characters outside the BMP go as their two UTF-16
    // surrogate units.
    QByteArray utf16("\xfe\xff", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xff));
    }
    return '<' + utf16.toHex() + '>';
}

} // namespace

// Truncate empties an existing file at the same path.
BilevelPdfWriter::BilevelPdfWriter(const QString& path) : file_(path) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PrintError(
            QStringLiteral("印刷用のファイルを作成できませんでした: %1").arg(file_.errorString()));
    // The binary comment tells programs that sniff the file that it holds binary data.
    write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Objects 1 and 2 keep offset 0 until finish; newObject then hands out 3, 4 and so on.
    objectOffsets_ = {0, 0}; // the catalogue and the page tree come last
}

void BilevelPdfWriter::write(const QByteArray& bytes) {
    if (file_.write(bytes) != bytes.size())
        throw PrintError(
            QStringLiteral("印刷用のファイルに書き込めませんでした: %1").arg(file_.errorString()));
}

// Object numbers start at 1: the number is the list's new size, and its offset lives at index
// number - 1.
int BilevelPdfWriter::newObject() {
    objectOffsets_.append(0);
    return int(objectOffsets_.size());
}

void BilevelPdfWriter::beginObject(int number) {
    // The offset is the object's first byte, as the cross-reference table needs.
    objectOffsets_[number - 1] = file_.pos();
    write(QByteArray::number(number) + " 0 obj\n");
}

// contents_ and pictures_ hold one sheet only, so each sheet starts them empty.
void BilevelPdfWriter::beginSheet(const QSizeF& paperPoints) {
    paper_ = paperPoints;
    contents_.clear();
    pictures_.clear();
}

void BilevelPdfWriter::drawPicture(const QImage& picture, const QRectF& target) {
    if (picture.isNull())
        return;
    const QByteArray coded = faxCoded(picture);
    const int image = newObject();
    beginObject(image);
    const QByteArray width = QByteArray::number(picture.width());
    const QByteArray height = QByteArray::number(picture.height());
    // /K -1 selects Group 4, matching the coder. BlackIs1 left at its default makes the decoder
    // give 0 for black dots, which DeviceGray shows as black.
    write("<< /Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms "
          "<< /K -1 /Columns " +
          width + " /Rows " + height + " >> /Length " + QByteArray::number(coded.size()) +
          " >>\nstream\n");
    write(coded);
    write("\nendstream\nendobj\n");
    // PDF measures from the bottom of the sheet; an image fills the unit square, first row up.
    contents_ += "q " + number(target.width()) + " 0 0 " + number(target.height()) + ' ' +
                 number(target.left()) + ' ' + number(paper_.height() - target.bottom()) +
                 " cm /Im" + QByteArray::number(pictures_.size()) + " Do Q\n";
    pictures_.append(image);
}

void BilevelPdfWriter::endSheet() {
    // The content stream is written before the page object, which refers to it by number.
    const int contents = newObject();
    beginObject(contents);
    write("<< /Length " + QByteArray::number(contents_.size()) + " >>\nstream\n" + contents_ +
          "endstream\nendobj\n");
    QByteArray resources;
    for (int i = 0; i < pictures_.size(); ++i)
        resources +=
            " /Im" + QByteArray::number(i) + ' ' + QByteArray::number(pictures_[i]) + " 0 R";
    const int sheet = newObject();
    beginObject(sheet);
    // /Parent 2 points at the page tree that finish writes under its reserved number.
    write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(paper_.width()) + ' ' +
          number(paper_.height()) + "] /Resources << /XObject <<" + resources +
          " >> >> /Contents " + QByteArray::number(contents) + " 0 R >>\nendobj\n");
    sheets_.append(sheet);
}

void BilevelPdfWriter::finish(const QString& title) {
    // The catalogue and the page tree are written last but fill the reserved numbers 1 and 2,
    // whose offsets are noted now.
    beginObject(1);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    QByteArray kids;
    for (const int sheet : std::as_const(sheets_))
        kids += QByteArray::number(sheet) + " 0 R ";
    beginObject(2);
    write("<< /Type /Pages /Kids [ " + kids + "] /Count " + QByteArray::number(sheets_.size()) +
          " >>\nendobj\n");
    const int info = newObject();
    beginObject(info);
    write("<< /Title " + pdfText(title) + " /Creator (Tovalde) >>\nendobj\n");

    const qint64 table = file_.pos();
    // The count includes the free object 0, so 5 objects give "0 6". Each entry is a ten-digit
    // offset, the generation and "n".
    QByteArray xref =
        "xref\n0 " + QByteArray::number(objectOffsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : std::as_const(objectOffsets_))
        xref += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte where the cross-reference table begins.
    write(xref + "trailer\n<< /Size " + QByteArray::number(objectOffsets_.size() + 1) +
          " /Root 1 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" +
          QByteArray::number(table) + "\n%%EOF\n");
    // A failed flush throws before close, so the caller never takes an incomplete file as
    // finished.
    if (!file_.flush())
        throw PrintError(
            QStringLiteral("印刷用のファイルに書き込めませんでした: %1").arg(file_.errorString()));
    file_.close();
}
