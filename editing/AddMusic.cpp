#include "editing/AddMusic.h"

#include "core/DesktopServices.h"
#include "core/FileKinds.h"
#include "core/InterfaceThread.h"
#include "editing/DropIntake.h"

#include <QDir>
#include <QFileInfo>

AddMusic::AddMusic(Sheets& sheets, DropIntake& intake, const Localizer& text, QString musicFolder)
    : sheets_(sheets), intake_(intake), text_(text), musicFolder_(std::move(musicFolder))
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
}

QString AddMusic::startFolder(const QString& music, const QString& home)
{
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : home;
}

void AddMusic::begin()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    AddPanel panel;
    // A CUE sheet brings the files it names, as when it is dropped alone.
    panel.allowedFileTypes =
        FileKinds::audioExtensions() + QStringList{FileKinds::CueSheetExtension};
    panel.directory = startFolder(musicFolder_, QDir::homePath());
    panel.message = text_.text(QT_TRANSLATE_NOOP(
        "Platterly", "Choose audio files or folders: they join the album as if dropped on it."));
    sheets_.beginAddPanel(panel, [this](int code, const QStringList& paths) {
        if (code == ModalResponseOK && !paths.isEmpty())
            intake_.performDragOperation(paths);
    });
}
