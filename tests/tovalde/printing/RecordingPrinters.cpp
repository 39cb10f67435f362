/*
 * A Printers double. select logs "select NAME TITLE" and returns a RecordingPrinter bound to its
 * owner. Each printer call formats its arguments and passes through record, which either throws
 * PrintError or appends one line to the owner's calls. The printer holds a reference, so the owner
 * must outlive every printer it hands out.
 */
#include "RecordingPrinters.h"

#include "PrintError.h"

namespace {

// Up to 10 significant digits with no trailing zeros, so 2.5 prints "2.5" and 11906 prints
// "11906".
QString number(double value) {
    return QString::number(value, 'g', 10);
}

class RecordingPrinter : public Printer {
public:
    explicit RecordingPrinter(RecordingPrinters& owner) : owner_(owner) {}

    QSize printableArea() const override { return owner_.printable; }

    void setUserScale(double unitsAcross, double unitsDown) override {
        record(QStringLiteral("scale"), number(unitsAcross) + " x " + number(unitsDown));
    }

    void drawPicture(const QImage& picture, const QRectF& target) override {
        record(QStringLiteral("draw"), QStringLiteral("%1x%2-picture at %3,%4 %5x%6")
                                           .arg(picture.width())
                                           .arg(picture.height())
                                           .arg(number(target.x()), number(target.y()),
                                                number(target.width()), number(target.height())));
    }

    void newPage() override { record(QStringLiteral("newpage")); }
    void endDocument() override { record(QStringLiteral("end")); }
    void abortDocument() override { record(QStringLiteral("abort")); }

private:
    // The failing list is checked before logging, so a failed call leaves no line. A call with
    // empty arguments logs its bare name.
    void record(const QString& call, const QString& arguments = {}) {
        if (owner_.failing.contains(call))
            throw PrintError(QStringLiteral("%1 failed on purpose").arg(call));
        owner_.calls << (arguments.isEmpty() ? call : call + ' ' + arguments);
    }

    RecordingPrinters& owner_;
};

} // namespace

std::unique_ptr<Printer> RecordingPrinters::select(const QString& deviceName,
                                                   const QString& jobTitle) {
    calls << QStringLiteral("select %1 %2").arg(deviceName, jobTitle);
    return std::make_unique<RecordingPrinter>(*this);
}
