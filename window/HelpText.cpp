#include "window/HelpText.h"

#include "app/DesktopServices.h"

#include <iterator>

namespace {
const char* const helpTexts[] = {
    QT_TRANSLATE_NOOP("Platterly", "Summary"),
    QT_TRANSLATE_NOOP("Platterly",
                      "Album-based lightweight audio player. iTunes takes too long to launch and "
                      "sometimes he brings us to the iTunes Store, not a music library. Wasted "
                      "time. To prevent this, made a player that can start playing within a "
                      "second after the launch."),
    QT_TRANSLATE_NOOP("Platterly", "Controls"),
    QT_TRANSLATE_NOOP("Platterly",
                      "Drop audio file (MP3, AAC, WAV and AIFF) or folder with audio inside to the "
                      "window to add tracks to an album. You can drop from Finder and iTunes. An "
                      "artwork embedded inside an audio file will be automatically displayed. To "
                      "change it, drop PNG or JPEG onto the main window."),
    QT_TRANSLATE_NOOP("Platterly",
                      "You can control playbacks with keyboard. Space to play/pause, command+left "
                      "arrow to previous track and command+right arrow to next track."),
    QT_TRANSLATE_NOOP("Platterly",
                      "You can see the contents of the album by command+I. Drag any tracks to "
                      "reorder and remove them with delete-key. Hit esc-key to close."),
    QT_TRANSLATE_NOOP("Platterly", "Album document"),
    QT_TRANSLATE_NOOP("Platterly",
                      "Album can be saved as an album document. Artwork will be pasted "
                      "automatically as a custom icon.You can just double click an album document "
                      "in Finder to open it. You can turn the exiting album into the album "
                      "document, or make your own compilation."),
    QT_TRANSLATE_NOOP("Platterly",
                      "Album document does not contain any audio sources, only holds the audio "
                      "informations. So moving or deleting the original tracks will force this "
                      "app to be unable to play them. You can open only one album at one time."),
};
} // namespace

QList<HelpPiece> composeHelp(const Localizer& text)
{
    QList<HelpPiece> pieces;
    for (std::size_t i = 0; i < std::size(helpTexts); ++i) {
        HelpPiece piece{text.text(helpTexts[i])};
        if (i == 0) {
            piece.bold = true;
            piece.pointSize = 14;
        } else {
            const bool paragraph = piece.text.endsWith(u'.') || piece.text.endsWith(QChar(0x3002));
            piece.bold = !paragraph;
        }
        pieces << piece;
    }
    return pieces;
}
