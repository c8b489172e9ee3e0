#pragma once

#include "core/DesktopServices.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

// The album cover as a PNG file that other programs (the desktop's media controls) can show
// by URL. The file is named by its content, because they may cache a picture by its URL, and
// by our process id, so that it is ours alone: a newer cover or none removes the older file,
// and so does the destructor, so nothing is left behind; files of players that were killed
// are removed by the next one.
//
// Scaling and encoding a large cover takes a good part of a second, so it happens on a
// worker thread; only the newest request's result is published.
//
// Call from the interface thread; published() comes on it too.
class CoverArtFile : public QObject {
    Q_OBJECT
public:
    // Files go into the folder, which is made (owner only) when first needed.
    explicit CoverArtFile(const QString& folder, QObject* parent = nullptr);
    // Waits for a write under way, then removes our files.
    ~CoverArtFile() override;

    // Starts writing the image; a null image clears the cover.
    void publish(const QImage& image);
    // The cover the view shows; an application image (the drop hint) is no cover.
    void publishCoverOf(const CoverView& view);
    // The file URL of the cover last published, empty for none.
    QString url() const { return url_; }

    // Edge of the largest picture written: more is wasted on a media widget.
    static constexpr int MaximumSide = 512;

Q_SIGNALS:
    // The cover's file URL, or empty when there is none or it could not be written.
    void published(const QString& url);

private:
    void finish(quint64 generation, const QString& path);
    // A player that was killed could not remove its file: the next one does.
    void removeFilesOfEndedPlayers() const;
    // Removes our files in the folder except the one named.
    void removeFilesExcept(const QString& keep) const;

    QString folder_;
    QString prefix_;   // file names start with it: "cover-<pid>-"
    QThreadPool pool_; // one worker, so writes finish in order
    quint64 generation_ = 0;
    QString url_;
};
