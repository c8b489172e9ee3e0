#pragma once

#include <QImage>
#include <QString>

// The album cover as a PNG file that other programs (the desktop's media controls) can show
// by URL. The file is named by its content, because they may cache a picture by its URL; it
// is ours alone: replacing the cover or clearing it removes the file before, and so does the
// destructor, so nothing is left behind.
//
// Interface thread only.
class CoverArtFile {
public:
    // Files go into the folder, which is made (owner only) when first needed.
    explicit CoverArtFile(const QString& folder);
    ~CoverArtFile();
    CoverArtFile(const CoverArtFile&) = delete;
    CoverArtFile& operator=(const CoverArtFile&) = delete;

    // Writes the image and answers its file URL; a null image, or a failed write, clears the
    // cover and answers an empty string. The same picture again keeps the same file.
    QString publish(const QImage& image);
    void clear();

    // Edge of the largest picture written: more is wasted on a media widget.
    static constexpr int MaximumSide = 512;

private:
    QString folder_;
    QString path_; // the file written, empty for none
};
