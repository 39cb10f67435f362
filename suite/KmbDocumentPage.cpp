#include "KmbDocumentPage.h"

#include "TiffFile.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Far beyond any fax page (A3 at 400 dpi is 4864 x 6874); a header claiming more is damage.
constexpr quint32 maxDimension = 32768;

// What a fax page without resolution tags is taken to have.
constexpr double faxDotsPerInch = 204;
constexpr double fineLinesPerInch = 196;
constexpr double standardLinesPerInch = 98;

// Pages that are not plain black-and-white strips are decoded through colours a band of rows at
// a time; a band never takes more memory than this.
constexpr qsizetype maxBandBytes = 32 * 1024 * 1024;

// A resolution tag in units per inch; 0 where the page has none or one no page can have.
double perInch(TIFF* tiff, ttag_t tag, quint16 unit) {
    float value = 0;
    if (!TIFFGetField(tiff, tag, &value) || !std::isfinite(value))
        return 0;
    const double inch = unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value);
    return inch >= 1 && inch <= 100000 ? inch : 0;
}

// A 1-bit Windows bitmap with room for the page: 62-byte header with a two-colour palette, rows
// bottom-up, each row padded to four bytes. Every row starts white, so rows no decoder reaches
// stay blank paper.
class Bitmap {
public:
    Bitmap(quint32 width, quint32 height, double dotsPerInch, double linesPerInch, bool blackIsZero)
        : height_(height), stride_((width + 31) / 32 * 4),
          bytes_(headerSize + qsizetype(stride_) * height, blackIsZero ? '\xff' : '\0') {
        std::fill(bytes_.begin(), bytes_.begin() + headerSize, '\0');
        bytes_[0] = 'B';
        bytes_[1] = 'M';
        put32(2, quint32(bytes_.size()));
        put32(10, headerSize);
        put32(14, 40);
        put32(18, width);
        put32(22, height);
        put16(26, 1);
        put16(28, 1);
        put32(34, quint32(stride_ * height));
        put32(38, quint32(std::lround(dotsPerInch / 0.0254)));
        put32(42, quint32(std::lround(linesPerInch / 0.0254)));
        put32(46, 2);
        // Palette: bit value 0 first.
        const quint32 white = 0x00ffffff, black = 0;
        put32(54, blackIsZero ? black : white);
        put32(58, blackIsZero ? white : black);
    }

    qsizetype stride() const { return stride_; }
    // Row y counted from the top of the page.
    uchar* row(quint32 y) {
        return reinterpret_cast<uchar*>(bytes_.data()) + headerSize +
               qsizetype(height_ - 1 - y) * stride_;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    static constexpr int headerSize = 62;
    void put16(int at, quint16 value) { qToLittleEndian(value, bytes_.data() + at); }
    void put32(int at, quint32 value) { qToLittleEndian(value, bytes_.data() + at); }

    quint32 height_;
    qsizetype stride_;
    QByteArray bytes_;
};

// A plain black-and-white page in strips, decoded row by row straight into the bitmap. A row
// the decoder gives up on keeps what it decoded of it: a damaged line, as fax viewers show it.
// The number of rows decoded without an error.
quint32 decodeBilevelRows(TiffFile& file, quint32 height, Bitmap& bitmap) {
    TIFF* tiff = file.handle();
    if (TIFFScanlineSize(tiff) > bitmap.stride())
        return 0;
    quint32 decoded = 0;
    for (quint32 y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, bitmap.row(y), y, 0) == 1)
            ++decoded;
    }
    return decoded;
}

bool isDark(quint32 abgr) {
    if (TIFFGetA(abgr) < 128)
        return false; // transparent: the paper shows
    return 299 * TIFFGetR(abgr) + 587 * TIFFGetG(abgr) + 114 * TIFFGetB(abgr) < 128 * 1000;
}

// Any other page libtiff can turn into colours (grey, tiled, colour), a band of strips or tiles
// at a time, thresholded at half brightness. The number of rows decoded without an error.
quint32 decodeThroughColours(TiffFile& file, quint32 width, quint32 height, Bitmap& bitmap,
                             QString* why) {
    TIFF* tiff = file.handle();
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&image, tiff, 0, message)) {
        *why = QString::fromLocal8Bit(message);
        return 0;
    }
    image.req_orientation = ORIENTATION_TOPLEFT;

    // Bands follow the file's own strips or tiles, so each is decoded once.
    quint32 bandRows = height;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandRows);
    const quint32 affordable = quint32(std::max<qsizetype>(1, maxBandBytes / (4 * width)));
    bandRows = std::clamp<quint32>(bandRows, 1, std::min(height, affordable));
    std::vector<quint32> raster(size_t(width) * bandRows);

    quint32 decoded = 0;
    for (quint32 top = 0; top < height; top += bandRows) {
        const quint32 rows = std::min(bandRows, height - top);
        std::fill(raster.begin(), raster.end(), 0xffffffffu);
        image.row_offset = int(top);
        image.col_offset = 0;
        const int errorsBefore = file.errorCount();
        if (TIFFRGBAImageGet(&image, raster.data(), width, rows) &&
            file.errorCount() == errorsBefore)
            decoded += rows;
        for (quint32 y = 0; y < rows; ++y) {
            const quint32* source = raster.data() + size_t(y) * width;
            uchar* target = bitmap.row(top + y);
            for (quint32 x = 0; x < width; ++x) {
                if (isDark(source[x]))
                    target[x / 8] |= uchar(0x80 >> (x % 8));
            }
        }
    }
    TIFFRGBAImageEnd(&image);
    return decoded;
}

} // namespace

KmbDocumentPage::KmbDocumentPage(TiffFile& file) : file_(file) {
    TIFF* tiff = file.handle();
    quint32 claimedRows = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width_);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &claimedRows);
    height_ = claimedRows;
    if (width_ == 0 || claimedRows == 0 || width_ > maxDimension || claimedRows > maxDimension) {
        formatError_ = QStringLiteral("ページの大きさ（%1 x %2）がFAXのページではありません。")
                           .arg(width_)
                           .arg(claimedRows);
        return;
    }
    height_ = rowsInFile(claimedRows);
    if (height_ == 0) {
        formatError_ =
            QStringLiteral("ページの %1 行がどれもファイルにありません。").arg(claimedRows);
        return;
    }

    quint16 unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    dotsPerInch_ = perInch(tiff, TIFFTAG_XRESOLUTION, unit);
    linesPerInch_ = perInch(tiff, TIFFTAG_YRESOLUTION, unit);
    if (dotsPerInch_ == 0)
        dotsPerInch_ = faxDotsPerInch;
    if (linesPerInch_ == 0) {
        // Read as fine, a standard page would come out wider than it is tall, as no fax page is.
        const bool standard = height_ / fineLinesPerInch < width_ / dotsPerInch_;
        linesPerInch_ = standard ? standardLinesPerInch : fineLinesPerInch;
    }
}

// Rows of strips whose data lies beyond the end of the file are not there; of uncompressed
// strips, only the rows whose bytes are all there count. The page ends after the last row that
// is there; rows missing in between are decoded as well as they can be.
quint32 KmbDocumentPage::rowsInFile(quint32 claimedRows) const {
    TIFF* tiff = file_.handle();
    quint16 planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFIsTiled(tiff) || planar != PLANARCONFIG_CONTIG)
        return claimedRows;
    quint32 rowsPerStrip = claimedRows;
    quint16 compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    rowsPerStrip = std::clamp<quint32>(rowsPerStrip, 1, claimedRows);
    const quint64 rowBytes = quint64(std::max<tmsize_t>(TIFFScanlineSize(tiff), 0));
    const quint64 fileSize = quint64(std::max<qint64>(file_.size(), 0));

    quint32 rows = 0;
    const quint32 strips = TIFFNumberOfStrips(tiff);
    for (quint32 strip = 0; strip < strips; ++strip) {
        const quint64 first = quint64(strip) * rowsPerStrip;
        if (first >= claimedRows)
            break;
        int failed = 0;
        const quint64 offset = TIFFGetStrileOffsetWithErr(tiff, strip, &failed);
        const quint64 bytes = TIFFGetStrileByteCountWithErr(tiff, strip, &failed);
        if (failed || bytes == 0 || offset >= fileSize)
            continue;
        quint64 stripRows = std::min<quint64>(rowsPerStrip, claimedRows - first);
        if (compression == COMPRESSION_NONE && rowBytes > 0)
            stripRows = std::min(stripRows, std::min(bytes, fileSize - offset) / rowBytes);
        if (stripRows > 0)
            rows = quint32(first + stripRows);
    }
    return rows;
}

QByteArray KmbDocumentPage::bitmap(QString* why) const {
    why->clear();
    TIFF* tiff = file_.handle();
    quint16 bitsPerSample = 1, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool bilevelStrips =
        bitsPerSample == 1 && samplesPerPixel == 1 && !TIFFIsTiled(tiff) &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);

    // Only what this page's decoding says counts towards its reason.
    const qsizetype messagesBefore = file_.messages().size();
    Bitmap bitmap(width_, height_, dotsPerInch_, linesPerInch_,
                  bilevelStrips && photometric == PHOTOMETRIC_MINISBLACK);
    const quint32 decoded = bilevelStrips
                                ? decodeBilevelRows(file_, height_, bitmap)
                                : decodeThroughColours(file_, width_, height_, bitmap, why);
    if (decoded > 0)
        return bitmap.bytes();
    QStringList reasons = file_.messages().mid(messagesBefore, 3);
    if (!why->isEmpty())
        reasons.prepend(*why);
    *why = QStringLiteral("ページのどの行も読み取れません");
    *why += reasons.isEmpty() ? QStringLiteral("。")
                              : QStringLiteral(": ") + reasons.join(QStringLiteral("; "));
    return {};
}
