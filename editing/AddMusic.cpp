#include "editing/AddMusic.h"

#include "core/DesktopServices.h"
#include "core/FileKinds.h"
#include "core/InterfaceThread.h"
#include "editing/DropIntake.h"

#include <QDir>

AddMusic::AddMusic(Sheets& sheets, DropIntake& intake, const Localizer& text, QString musicFolder)
    : sheets_(sheets), intake_(intake), text_(text), musicFolder_(std::move(musicFolder))
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
}

void AddMusic::begin()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    AddPanel panel;
    // A CUE sheet brings the files it names, as when it is dropped alone.
    panel.allowedFileTypes =
        FileKinds::audioExtensions() + QStringList{FileKinds::CueSheetExtension};
    // Whether the music folder is there is the panel's listing to find out, on its threads: a
    // share gone away would hold the interface thread here.
    panel.fallback = QDir::homePath();
    panel.directory = musicFolder_.isEmpty() ? panel.fallback : musicFolder_;
    panel.message = text_.text(QT_TRANSLATE_NOOP(
        "Platterly", "Choose audio files or folders: they join the album as if dropped on it."));
    sheets_.beginAddPanel(panel, [this](int code, const QStringList& paths) {
        if (code == ModalResponseOK && !paths.isEmpty())
            intake_.performDragOperation(paths);
    });
}
