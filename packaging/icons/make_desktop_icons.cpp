// Writes a program's icon into an icon theme folder at the sizes desktops look for:
//
//   make_desktop_icons THEME-FOLDER NAME SIZE[,SIZE...] SOURCE.png...
//
// makes THEME-FOLDER/<size>x<size>/apps/NAME.png for every size. Each is the source of exactly
// that size, else the smallest larger source scaled down. Icons are never scaled up: a size
// above the largest source is an error, because a blurred icon is worse than the desktop
// scaling the largest one itself. The build runs it on the offscreen platform.

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <map>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "make_desktop_icons: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: make_desktop_icons THEME-FOLDER NAME SIZE[,SIZE...] "
                             "SOURCE.png...\n");
        return 2;
    }
    const QString theme = arguments.at(1);
    const QString name = arguments.at(2);

    std::map<int, QImage> sources; // by size
    for (const QString& path : arguments.mid(4)) {
        QImage image(path);
        if (image.isNull())
            return fail(QStringLiteral("cannot read %1").arg(path));
        if (image.width() != image.height())
            return fail(QStringLiteral("%1 is not square").arg(path));
        sources[image.width()] = image.convertToFormat(QImage::Format_ARGB32);
    }

    for (const QString& text : arguments.at(3).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size <= 0)
            return fail(QStringLiteral("%1 is no size").arg(text));
        const auto source = sources.lower_bound(size);
        if (source == sources.end())
            return fail(
                QStringLiteral("no source of at least %1 pixels for %2").arg(size).arg(name));
        const QImage icon = source->first == size
                                ? source->second
                                : source->second.scaled(size, size, Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        if (!QDir().mkpath(folder) || !icon.save(file))
            return fail(QStringLiteral("cannot write %1").arg(file));
    }
    return 0;
}
