// A second process that drags files, as a file manager does: a small window that starts an
// XDND drag of the files named on its command line when a button is pressed on it. Tests move
// the real pointer (XTest) onto it, press, move onto the player and release.
//
//   platterly-drag-source [--x X --y Y] FILE...
// Prints "ready" once its window is shown, "hover" at the first pointer motion over it (a
// compositor may map a window before it takes input there), then "dropped" or "refused" at the
// release; stays to serve the data to the target, and exits 0 for a drop taken, 1 for one
// refused.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
constexpr int ServeMs = 30000;

class Source : public QWidget {
public:
    explicit Source(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag-source"));
        setFixedSize(80, 80);
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent*) override
    {
        if (hovered_)
            return;
        hovered_ = true;
        std::printf("hover\n");
        std::fflush(stdout);
    }

    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", done == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
        // The target asks for the data after the release: serve it a while before going.
        QTimer::singleShot(ServeMs, qApp, [done] { QApplication::exit(done == Qt::IgnoreAction); });
    }

private:
    QList<QUrl> urls_;
    bool hovered_ = false;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // From the bytes of the arguments: Qt's list of them would lose a name that is not UTF-8.
    int x = 0, y = 0;
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--x" && i + 1 < argc)
            x = QByteArray(argv[++i]).toInt();
        else if (arg == "--y" && i + 1 < argc)
            y = QByteArray(argv[++i]).toInt();
        else
            urls << QUrl::fromEncoded("file://" + arg.toPercentEncoding("/"));
    }
    Source source(urls);
    source.move(x, y);
    source.show();
    QMetaObject::invokeMethod(
        &app,
        [] {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
    return app.exec();
}
