#include "playback/CoverArtFile.h"

#include "core/ImageCoding.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <cerrno>
#include <limits>
#include <signal.h>

namespace {
// Our files in the folder whose names start with the prefix: matched by hand, as a wildcard
// filter would load the regular expression engine for it.
QStringList coverFiles(const QDir& folder, const QString& prefix)
{
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf(
        [&](const QString& name) { return !name.startsWith(prefix) || !name.endsWith(u".png"); });
    return names;
}

// Runs on the worker: the file's path, or empty when it could not be written.
QString writeCover(const QImage& image, const QString& folder, const QString& prefix)
{
    QImage picture = image;
    if (picture.width() > CoverArtFile::MaximumSide || picture.height() > CoverArtFile::MaximumSide)
        picture = picture.scaled(CoverArtFile::MaximumSide, CoverArtFile::MaximumSide,
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.convertTo(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < picture.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)),
                                    qsizetype(picture.width()) * 4));
    hash.addData(QByteArray::number(picture.width()) + 'x' + QByteArray::number(picture.height()));
    const QString path = QDir(folder).filePath(prefix + QLatin1String(hash.result().toHex()) +
                                               QStringLiteral(".png"));
    if (QFile::exists(path))
        return path; // the same picture, written before
    if (!QDir().mkpath(folder))
        return {};
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Written aside and renamed into place: a reader never sees half a picture, and a link
    // planted under the name is replaced, not followed.
    QSaveFile file(path);
    const QByteArray png = encodePng(picture);
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size() ||
        !file.commit())
        return {};
    return path;
}
} // namespace

CoverArtFile::CoverArtFile(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder),
      prefix_(QStringLiteral("cover-%1-").arg(QCoreApplication::applicationPid()))
{
    pool_.setMaxThreadCount(1);
    removeFilesOfEndedPlayers();
}

CoverArtFile::~CoverArtFile()
{
    pool_.waitForDone();
    // Also files whose result was still on its way to us.
    removeFilesExcept({});
}

void CoverArtFile::publish(const QImage& image)
{
    const quint64 generation = ++generation_;
    // No cover goes the same way, so that it finishes after every write begun before it.
    pool_.start([this, image, generation, folder = folder_, prefix = prefix_] {
        const QString path =
            image.isNull() || folder.isEmpty() ? QString() : writeCover(image, folder, prefix);
        QMetaObject::invokeMethod(
            this, [this, generation, path] { finish(generation, path); }, Qt::QueuedConnection);
    });
}

void CoverArtFile::publishCoverOf(const CoverView& view)
{
    publish(view.imageName().isEmpty() ? view.image() : QImage());
}

void CoverArtFile::finish(quint64 generation, const QString& path)
{
    // A newer cover was asked for meanwhile. Its result comes later, after every earlier
    // write has ended, and removes what they wrote.
    if (generation != generation_)
        return;
    removeFilesExcept(path);
    const QString url =
        path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (url == url_)
        return;
    url_ = url;
    Q_EMIT published(url_);
}

void CoverArtFile::removeFilesOfEndedPlayers() const
{
    if (folder_.isEmpty())
        return;
    const QDir folder(folder_);
    for (const QString& name : coverFiles(folder, QStringLiteral("cover-"))) {
        bool ok = false;
        const qint64 pid = name.section(u'-', 1, 1).toLongLong(&ok);
        // A process that is gone, not merely another user's (which a 0700 folder rules out).
        if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
            ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

void CoverArtFile::removeFilesExcept(const QString& keep) const
{
    if (folder_.isEmpty())
        return;
    const QDir folder(folder_);
    for (const QString& name : coverFiles(folder, prefix_)) {
        const QString path = folder.filePath(name);
        if (path != keep)
            QFile::remove(path);
    }
}
