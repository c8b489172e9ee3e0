#include "playback/CoverArtFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

CoverArtFile::CoverArtFile(const QString& folder) : folder_(folder) {}

CoverArtFile::~CoverArtFile()
{
    clear();
}

QString CoverArtFile::publish(const QImage& image)
{
    if (image.isNull() || folder_.isEmpty()) {
        clear();
        return {};
    }
    QImage picture = image;
    if (picture.width() > MaximumSide || picture.height() > MaximumSide)
        picture =
            picture.scaled(MaximumSide, MaximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.convertTo(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < picture.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(picture.constScanLine(y)),
                                    qsizetype(picture.width()) * 4));
    hash.addData(QByteArray::number(picture.width()) + 'x' + QByteArray::number(picture.height()));
    // The process id keeps two players of one session apart.
    const QString path = QDir(folder_).filePath(QStringLiteral("cover-%1-%2.png")
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(QLatin1String(hash.result().toHex())));
    if (path == path_)
        return QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded);

    clear();
    if (!QDir().mkpath(folder_))
        return {};
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Written aside and renamed into place: a reader never sees half a picture, and a link
    // planted under the name is replaced, not followed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        return {};
    path_ = path;
    return QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded);
}

void CoverArtFile::clear()
{
    if (path_.isEmpty())
        return;
    QFile::remove(path_);
    path_.clear();
}
