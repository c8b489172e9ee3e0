/*
 * Builds the help as a list of styled pieces from a fixed table of English texts. composeHelp()
 * looks each text up through the localizer and picks its font from its place and its last
 * character, so the table holds no style of its own. The order of the table is the order on
 * screen.
 */
#include "window/HelpText.h"

#include "core/DesktopServices.h"

#include <iterator>

namespace {
// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the English in place,
// which then serves as the lookup key. Changing a text here therefore also changes the key its
// translations are found by. Keep the title first, and end paragraphs, but not headings, with a
// full stop.
const char* const helpTexts[] = {
    QT_TRANSLATE_NOOP("Platterly", "Summary"),
    QT_TRANSLATE_NOOP("Platterly",
                      "Album-based lightweight audio player. Big music applications take too long "
                      "to launch, and some bring up a store instead of your music library. Wasted "
                      "time. To prevent this, Platterly is made to start playing within a second "
                      "after the launch."),
    QT_TRANSLATE_NOOP("Platterly", "Controls"),
    QT_TRANSLATE_NOOP("Platterly",
                      "Drop audio files (MP3, AAC/M4A, WAV, AIFF, FLAC, Ogg Vorbis, Opus, WavPack "
                      "and Monkey's Audio) or folders with audio inside onto the window to add "
                      "tracks to the album. You can drop them from the file manager, or choose "
                      "them with Add Music in the Album menu (Ctrl+Shift+O). Artwork embedded in "
                      "an audio file is displayed automatically. To change it, drop a PNG or JPEG "
                      "image onto the main window."),
    QT_TRANSLATE_NOOP("Platterly",
                      "You can control playback with the keyboard: Space to play/pause, Ctrl+Left "
                      "for the previous track and Ctrl+Right for the next track."),
    QT_TRANSLATE_NOOP("Platterly",
                      "Press Ctrl+I to see the contents of the album. Drag tracks to reorder them "
                      "and remove them with the Delete key. Press Esc to close."),
    QT_TRANSLATE_NOOP("Platterly", "Album document"),
    QT_TRANSLATE_NOOP("Platterly",
                      "An album can be saved as an album document. Its artwork automatically "
                      "becomes the document's icon. You can just double-click an album document "
                      "in the file manager to open it. You can turn an existing album into an "
                      "album document, or make your own compilation."),
    QT_TRANSLATE_NOOP("Platterly",
                      "An album document does not contain any audio, it only holds information "
                      "about the audio. So if you move or delete the original tracks, this player "
                      "can no longer play them. You can open only one album at one time."),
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
            // Tested on the translated text, so a translation must keep the rule too: "Controls"
            // has no stop and becomes a bold heading, while a paragraph translated without its
            // final stop would turn bold as well. 0x3002 is the ideographic full stop.
            const bool paragraph = piece.text.endsWith(u'.') || piece.text.endsWith(QChar(0x3002));
            piece.bold = !paragraph;
        }
        pieces << piece;
    }
    return pieces;
}
