// Dropped audio files can come from anywhere. Each input is read as drop intake reads a file:
// the tag library's items and the first picture through the track metadata reader.
#include "core/DesktopServices.h"
#include "editing/TrackMetadataReader.h"
#include "fuzz/AudioName.h"
#include "fuzz/FuzzSupport.h"
#include "linux/TagLibMetadataSource.h"

#include <QGuiApplication>
#include <QImage>

namespace {

class Cover : public CoverView {
public:
    void setImage(const QImage& image) override { shown = image; }
    void setImageNamed(const QString&) override {}
    QImage image() const override { return shown; }
    QString imageName() const override { return {}; }
    QImage shown;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::quietQt();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept for the whole run; reachable, so not a leak.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TagLibMetadataSource source;
    const QString path = fuzz::writeInput(data, size, fuzz::audioName(data, size));
    Cover cover;
    const TrackMetadataReader reader(source, cover);
    bool artworkFlag = false;
    const TrackRecord record = reader.read(path, artworkFlag);
    if (record.value(TrackKey::Path) != path)
        fuzz::fail("the record is not of the file read");
    return 0;
}
