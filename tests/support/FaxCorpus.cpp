/*
 * Builds a corpus of real TIFF faxes by running Ghostscript, libtiff's tools, efix and ImageMagick
 * as child processes in one folder, and measures the test square on pictures read back from
 * printed PDFs. The constructor calls make(), which writes one PostScript page and then runs an
 * ordered table of steps. Each step makes one file, and earlier files feed later steps. Only steps
 * carrying a CorpusFax record join faxes_. Every tool runs through run(), which reports failure as
 * text, and the first failure stops make(). Two steps damage a finished file in place, finding a
 * page's coded bytes with libtiff.
 */
#include "FaxCorpus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <tiffio.h>

namespace {

constexpr double millimetresPerInch = 25.4;
// Paper lengths in inches, from which CorpusFax::expectedLines derives line counts: A4 is 297 /
// 25.4 ≈ 11.69 in, so at standard resolution it has 11.69 × 98 ≈ 1146 lines.
constexpr double a4Length = 297 / millimetresPerInch;
constexpr double b4Length = 353 / millimetresPerInch; // ISO B4, Ghostscript's "b4"
constexpr double a3Length = 420 / millimetresPerInch;
constexpr double legalLength = 14;
// The bitmap Ghostscript draws for efix and ImageMagick: A4 at fine resolution, 1728 dots wide.
constexpr int pbmLines = 2292;
// 2292 / 196 ≈ 11.69 in, the paper length of every fax made from fine.pbm.
constexpr double pbmLength = pbmLines / 196.0;

// The square, and writing below the search area. Ghostscript's -dPages=N asks for N such pages.
// Filled dots are those whose centre is inside the square, so it measures 40 mm to within half a
// dot at any resolution.
const char* const pagePostScript = R"(%!PS
/Pages where { pop } { /Pages 1 def } ifelse
0 0 .setfilladjust2
/mm { 72 mul 25.4 div } def
1 1 Pages {
  /page exch def
  currentpagedevice /PageSize get aload pop /height exch def pop
  newpath 20 mm height 70 mm sub moveto 40 mm 0 rlineto 0 40 mm rlineto -40 mm 0 rlineto
  closepath fill
  /Helvetica findfont 14 scalefont setfont
  20 mm height 100 mm sub moveto (A 40 mm square, page ) show page 3 string cvs show
  20 mm height 180 mm sub moveto (Received by fax) show
  showpage
} for
)";

// Where the coded data of page `page` (1-based) of a good file lies.
bool stripOf(const QString& path, int page, quint64* offset, quint64* count) {
    // A file libtiff cannot open counts as not found.
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    // Directories are 0-based, so page 1 is directory 0. Only the page's first strip (or tile) is
    // reported.
    const bool found = TIFFSetDirectory(tiff, tdir_t(page - 1)) == 1;
    if (found) {
        *offset = TIFFGetStrileOffset(tiff, 0);
        *count = TIFFGetStrileByteCount(tiff, 0);
    }
    TIFFClose(tiff);
    // A first strip with no bytes also counts as not found, so damage() never works on an empty
    // range.
    return found && *count > 0;
}

// Changes the bytes of the first strip of `page` from `fraction` of its way on.
QString damage(const QString& path, int page, double fraction,
               const std::function<void(QByteArray&)>& change, qint64 length) {
    quint64 offset = 0, count = 0;
    if (!stripOf(path, page, &offset, &count))
        return QStringLiteral("cannot find the data of page %1 of %2").arg(page).arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
    // The first changed byte lies `fraction` of the way through the strip: for a 10000-byte strip
    // and 1281/2292 it is offset + 5589.
    const qint64 at = qint64(offset) + qint64(double(count) * fraction);
    // At most `length` bytes, cut off at the strip's end so the change stays inside the strip.
    const qint64 size = std::min<qint64>(length, qint64(offset + count) - at);
    file.seek(at);
    QByteArray bytes = file.read(size);
    change(bytes);
    file.seek(at);
    // Empty text means success, the same convention run() and the makers in make() use.
    return file.write(bytes) == bytes.size() ? QString() : file.errorString();
}

} // namespace

FaxCorpus::FaxCorpus(const QString& folder) : folder_(folder) {
    // make()'s error text, empty on success, becomes failure().
    failure_ = make();
    // A failure part-way through leaves faxes_ holding the steps already done, so it is cleared:
    // callers see either the whole corpus or none of it.
    if (!failure_.isEmpty())
        faxes_.clear();
}

// Function-local statics are built on the first call. The folder is declared first, so it outlives
// the corpus and is removed after it at exit.
const FaxCorpus& FaxCorpus::shared() {
    static const QTemporaryDir folder;
    static const FaxCorpus corpus(folder.path());
    return corpus;
}

QString FaxCorpus::run(const QString& program, const QStringList& arguments,
                       const QString& standardOutput) {
    QProcess process;
    // Steps name files bare, such as page.ps, fine.pbm and fine.g3, and those names resolve in the
    // corpus folder.
    process.setWorkingDirectory(folder_);
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    process.start(program, arguments);
    // A program that does not start within 10 seconds is reported as not installed.
    if (!process.waitForStarted(10000))
        return QStringLiteral("%1 is not installed (scripts/packages.txt lists its package)")
            .arg(program);
    // A crash, a two-minute timeout or a non-zero exit code each count as failure, and the message
    // carries the tool's standard error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3")
            .arg(program, arguments.join(' '),
                 QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

QString FaxCorpus::ghostscript(const QString& out, const QString& device, const QString& resolution,
                               const QStringList& options) {
    // The resolution is horizontal x vertical: 204x98 means 204 dots per inch across and 98 lines
    // per inch down. page.ps is read from the working folder.
    return run(QStringLiteral("gs"), QStringList{"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                                 "-sDEVICE=" + device, "-r" + resolution} +
                                         options + QStringList{"-o", out, "page.ps"});
}

QString FaxCorpus::make() {
    // The page takes its height from the page device, so the square keeps its distance from the
    // top on every paper size.
    QFile source(QDir(folder_).filePath(QStringLiteral("page.ps")));
    if (!source.open(QIODevice::WriteOnly) || source.write(pagePostScript) < 0)
        return QStringLiteral("cannot write the corpus's page in %1").arg(folder_);
    source.close();

    // The steps run in order; some only make a file that later steps start from.
    struct Step {
        const char* file;
        // Makes the file at the given path and returns empty text or the reason it failed.
        std::function<QString(const QString& path)> make;
        // Empty for intermediate files, which later steps read but which are not faxes of the
        // corpus.
        std::optional<CorpusFax> fax;
    };
    // Defaults describe one page that decodes in full.
    const auto fax = [](const char* name, int width, double length, double dpi, double lpi,
                        int pages = 1, int undecodable = 0) {
        CorpusFax made;
        made.name = QString::fromUtf8(name);
        made.width = width;
        made.paperLength = length;
        made.dotsPerInch = dpi;
        made.linesPerInch = lpi;
        made.pages = pages;
        made.undecodablePage = undecodable;
        return made;
    };
    // The gs, tiffcp, withoutResolution, efix and convert helpers each return a maker bound to its
    // options, so the step table reads as data. They copy their arguments and `this`, and they run
    // only in the loop below.
    const auto gs = [this](const char* device, const char* resolution, QStringList options) {
        return [=](const QString& path) {
            return ghostscript(path, QString::fromLatin1(device), QString::fromLatin1(resolution),
                               options);
        };
    };
    const auto tiffcp = [this](QStringList options, const char* from) {
        return [=](const QString& path) {
            return run(QStringLiteral("tiffcp"),
                       options + QStringList{QString::fromLatin1(from), path});
        };
    };
    // A copy of `from` whose resolution tags are taken away.
    const auto withoutResolution = [this](const char* from) {
        return [=](const QString& path) {
            // QFile::copy does not overwrite an existing file, so any earlier file at the path is
            // removed first.
            QFile::remove(path);
            if (!QFile::copy(QDir(folder_).filePath(QString::fromLatin1(from)), path))
                return QStringLiteral("cannot copy %1").arg(from);
            // tiffset -u removes one tag per run, and the first failure ends the step.
            for (const char* tag : {"282", "283", "296"}) {
                const QString failed =
                    run(QStringLiteral("tiffset"), {QStringLiteral("-u"), tag, path});
                if (!failed.isEmpty())
                    return failed;
            }
            return QString();
        };
    };
    const auto efix = [this](const char* format) {
        return [=](const QString& path) {
            // efix reads fine.pbm and writes to standard output, which run() redirects into the
            // step's path.
            return run(QStringLiteral("efix"),
                       {"-v", "e", "-i", "pbm", "-o", QString::fromLatin1(format), "fine.pbm"},
                       path);
        };
    };
    const auto convert = [this](QStringList options) {
        return [=](const QString& path) {
            return run(QStringLiteral("convert"),
                       QStringList{"fine.pbm"} + options + QStringList{path});
        };
    };
    // A PBM file carries no resolution, so ImageMagick is told the fine resolution to write into
    // its TIFFs.
    const QStringList fineDensity = {"-density", "204x196", "-units", "PixelsPerInch"};
    const QStringList a4 = {"-sPAPERSIZE=a4"};

    // Order matters. fine.tif precedes its tiffcp copies, standard.tif and mh.tif precede the
    // untagged copies, fine.pbm precedes efix and ImageMagick, and fine.g3 precedes fax2tiff.
    const Step steps[] = {
        {"standard.tif", gs("tiffg3", "204x98", a4),
         fax("standard 204x98, G3 1-D (Ghostscript tiffg3)", 1728, a4Length, 204, 98)},
        {"fine.tif", gs("tiffg32d", "204x196", a4 + QStringList{"-dPages=2"}),
         fax("fine 204x196, G3 2-D, two pages (Ghostscript tiffg32d)", 1728, a4Length, 204, 196,
             2)},
        {"superfine.tif", gs("tiffg4", "204x391", a4),
         fax("superfine 204x391, G4 (Ghostscript tiffg4)", 1728, a4Length, 204, 391)},
        {"300x300.tif", gs("tiffg4", "300x300", a4),
         fax("300x300, G4 (Ghostscript tiffg4)", 2479, a4Length, 300, 300)},
        {"408x391.tif", gs("tiffg4", "408x391", a4),
         fax("408x391, G4 (Ghostscript tiffg4)", 3372, a4Length, 408, 391)},
        {"b4.tif", gs("tiffg32d", "204x196", {"-sPAPERSIZE=b4"}),
         fax("B4 width, fine, G3 2-D (Ghostscript tiffg32d)", 2048, b4Length, 204, 196)},
        {"a3.tif", gs("tiffg4", "204x196", {"-sPAPERSIZE=a3", "-dAdjustWidth=2432"}),
         fax("A3 width, fine, G4 (Ghostscript tiffg4)", 2432, a3Length, 204, 196)},
        {"legal.tif", gs("tiffg32d", "204x196", {"-sPAPERSIZE=legal"}),
         fax("legal length, fine, G3 2-D (Ghostscript tiffg32d)", 1728, legalLength, 204, 196)},
        {"mh.tif", gs("tiffcrle", "204x196", a4),
         fax("fine, modified Huffman (Ghostscript tiffcrle)", 1728, a4Length, 204, 196)},
        {"strips.tif", gs("tiffg3", "204x196", a4 + QStringList{"-dMaxStripSize=2000"}),
         fax("fine, G3 1-D in many strips (Ghostscript tiffg3)", 1728, a4Length, 204, 196)},
        {"g4-fill2.tif", tiffcp({"-c", "g4", "-f", "lsb2msb"}, "fine.tif"),
         fax("fine, G4, FillOrder 2, two pages (tiffcp)", 1728, a4Length, 204, 196, 2)},
        {"uncompressed.tif", tiffcp({"-c", "none"}, "fine.tif"),
         fax("fine, uncompressed, two pages (tiffcp)", 1728, a4Length, 204, 196, 2)},
        {"tiled.tif", tiffcp({"-t", "-w", "256", "-l", "256", "-c", "g4"}, "fine.tif"),
         fax("fine, tiled G4, two pages (tiffcp)", 1728, a4Length, 204, 196, 2)},
        {"untagged-standard.tif", withoutResolution("standard.tif"),
         fax("standard without resolution tags (tiffset)", 1728, a4Length, 204, 98)},
        {"untagged-fine.tif", withoutResolution("mh.tif"),
         fax("fine without resolution tags (tiffset)", 1728, a4Length, 204, 196)},
        {"fine.pbm",
         [this](const QString& path) {
             // -g fixes the bitmap at 1728 x 2292 dots, and -dFIXEDMEDIA keeps the PostScript from
             // changing that size.
             return ghostscript(path, QStringLiteral("pbmraw"), QStringLiteral("204x196"),
                                {QStringLiteral("-g1728x%1").arg(pbmLines), "-dFIXEDMEDIA"});
         },
         std::nullopt},
        {"fine.g3", efix("fax"), std::nullopt},
        {"fax2tiff.tif",
         [this](const QString& path) {
             // Wraps fine.g3, the raw fax that efix made in the step before, in a TIFF at the
             // step's path.
             return run(QStringLiteral("fax2tiff"), {"-M", "-R", "196", "-o", path, "fine.g3"});
         },
         fax("fine, G3 2-D, FillOrder 2 (fax2tiff from efix's raw fax)", 1728, pbmLength, 204,
             196)},
        {"efix-g3.tif", efix("tiffg3"), fax("fine, G3 (efix)", 1728, pbmLength, 204, 196)},
        {"efix-raw.tif", efix("tiffraw"),
         fax("fine, uncompressed, header claims twice its rows (efix)", 1728, pbmLength, 204, 196)},
        {"im-g4.tif", convert(fineDensity + QStringList{"-compress", "Group4"}),
         fax("fine, G4 (ImageMagick)", 1728, pbmLength, 204, 196)},
        {"im-minisblack.tif",
         convert(fineDensity +
                 QStringList{"-define", "quantum:polarity=min-is-black", "-compress", "None"}),
         fax("fine, MinIsBlack, uncompressed (ImageMagick)", 1728, pbmLength, 204, 196)},
        {"im-grey.tif",
         convert(fineDensity + QStringList{"-blur", "0x1", "-colorspace", "Gray", "-type",
                                           "Grayscale", "-depth", "8", "-compress", "LZW"}),
         fax("fine, 8-bit grey (ImageMagick)", 1728, pbmLength, 204, 196)},
        {"im-cm.tif",
         convert({"-units", "PixelsPerCentimeter", "-density", "80.31x77.17", "-compress", "Fax"}),
         fax("fine, resolution per centimetre, G3 (ImageMagick)", 1728, pbmLength, 80.31 * 2.54,
             77.17 * 2.54)},
        // Three bytes flipped in the middle of the coded data: libtiff only warns of damaged
        // lines, and the page decodes with them.
        {"damaged-lines.tif",
         [=](const QString& path) {
             const QString failed = gs("tiffg3", "204x196", a4)(path);
             if (!failed.isEmpty())
                 return failed;
             // Inverting every bit makes sure each byte actually changes.
             const auto flip = [](QByteArray& bytes) {
                 for (char& byte : bytes)
                     byte = char(~byte);
             };
             return damage(path, 1, 1281.0 / 2292, flip, 3);
         },
         fax("fine, G3 1-D, three bytes flipped at line 1281 (Ghostscript tiffg3)", 1728, a4Length,
             204, 196)},
        // The coded data of page 2 overwritten with zeros: no line of it decodes.
        {"undecodable.tif",
         [=](const QString& path) {
             // Two pages, so page 1 stays intact and only page 2 is destroyed.
             const QString failed = gs("tiffg4", "204x196", a4 + QStringList{"-dPages=2"})(path);
             if (!failed.isEmpty())
                 return failed;
             // 1 << 30 is only a cap: the length is cut to the end of page 2's first strip, so
             // that whole strip becomes zeros from its start.
             return damage(
                 path, 2, 0, [](QByteArray& bytes) { bytes.fill('\0'); }, 1 << 30);
         },
         fax("fine, G4, page 2 of 2 beyond decoding (Ghostscript tiffg4)", 1728, a4Length, 204, 196,
             2, 2)},
    };

    // The first error text ends make(), and no later file is made.
    for (const Step& step : steps) {
        const QString path = QDir(folder_).filePath(QString::fromLatin1(step.file));
        const QString failed = step.make(path);
        if (!failed.isEmpty())
            return failed;
        if (step.fax) {
            faxes_.append(*step.fax);
            faxes_.last().path = path;
        }
    }
    return {};
}

QRect FaxCorpus::squareIn(const QImage& picture, double dotsPerInch, double linesPerInch) {
    // Converting to 8-bit grey lets one threshold serve bilevel, MinIsBlack and grey pictures
    // alike.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // The search area spans 80 mm each way at the picture's own resolution, cut to the picture's
    // size: 80 / 25.4 × 204 ≈ 642 columns, and at 98 lines per inch about 308 rows.
    const int columns =
        std::min(grey.width(), int(searchMillimetres / millimetresPerInch * dotsPerInch));
    const int rows =
        std::min(grey.height(), int(searchMillimetres / millimetresPerInch * linesPerInch));
    int left = columns, right = -1, top = rows, bottom = -1;
    for (int y = 0; y < rows; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < columns; ++x) {
            // Grey 128 or lighter counts as white.
            if (line[x] >= 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // right stays -1 when no dark dot is found, which gives a null rectangle. Otherwise the
    // corners are inclusive, so width() is right − left + 1.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QSizeF FaxCorpus::printedSquare(const CorpusFax& fax, const QString& pdf,
                                const PrintedPicture& printed, const QString& scratchFolder) {
    // The fax's resolution sizes the search area, while the printed picture's resolution converts
    // the measured pixels.
    const QRect square = squareIn(pictureOnPage(pdf, printed.page, scratchFolder), fax.dotsPerInch,
                                  fax.linesPerInch);
    // Pixels divided by pixels per inch give inches, then millimetres: 321 pixels at 204 ppi is
    // 321 / 204 × 25.4 ≈ 39.97 mm.
    return QSizeF(square.width() / printed.xPpi, square.height() / printed.yPpi) *
           millimetresPerInch;
}
