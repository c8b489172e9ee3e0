/*
 * Runs the life of the one album: saving it to a document, replacing it from another, clearing it,
 * and asking first where edits could be lost. Sheets answer through completions that run later, so
 * a request often returns before its outcome is known. A confirmation's button code becomes an
 * answer, then a plan, which follow() carries out by saving, dropping edits or going on. When an
 * opening has to wait for a save, its path waits in pendingOpenPath_: a finished save shows it,
 * and a cancelled or failed one drops it.
 */
#include "documents/DocumentControl.h"

#include "core/AlbumList.h"
#include "core/FileKinds.h"
#include "core/InterfaceThread.h"
#include "core/NativePath.h"
#include "documents/AlbumDocument.h"
#include "documents/UnsavedEdits.h"

#include <QFileInfo>

namespace {

// The three confirmations share one shape; their buttons answer 1000, 1001, 1002.
const char* const SaveButton = QT_TRANSLATE_NOOP("Platterly", "Save");
const char* const CancelButton = QT_TRANSLATE_NOOP("Platterly", "Cancel");
const char* const DontSaveButton = QT_TRANSLATE_NOOP("Platterly", "Don't Save");

// Cancel is the default, so any code other than the first and third button keeps the edits and
// stops the request.
EditsAnswer answerOf(int code)
{
    switch (code) {
    case AlertFirstButtonReturn:
        return EditsAnswer::Save;
    case AlertThirdButtonReturn:
        return EditsAnswer::DontSave;
    default:
        return EditsAnswer::Cancel;
    }
}

// A file name has no slash; the album tag may.
QString proposedName(const QString& album)
{
    // The slash would otherwise split the name into folders: "Live/Studio" is proposed as
    // "Live-Studio".
    QString name = album;
    name.replace(u'/', u'-');
    return name;
}

QString withDocumentExtension(const QString& path)
{
    // The match is by exact letter case, so a path not recognised that way gets the extension
    // appended to whatever it already ends in.
    return FileKinds::kindOf(path, LetterCase::Exact) == FileKind::Document
               ? path
               : path + u'.' + FileKinds::DocumentExtension;
}
} // namespace

DocumentControl::DocumentControl(AlbumList& bank, EventBus& bus, Desktop& desktop,
                                 std::function<void()> terminate)
    : bank_(bank), bus_(bus), desktop_(desktop), terminate_(std::move(terminate))
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
}

void DocumentControl::confirm(const char* message, const char* informative,
                              std::function<void(int)> then)
{
    const Localizer& t = desktop_.text;
    Alert alert;
    alert.messageText = t.text(message);
    alert.informativeText = t.text(informative);
    alert.buttons = {t.text(SaveButton), t.text(CancelButton), t.text(DontSaveButton)};
    // Counted from zero in the list above, so Escape answers Cancel.
    alert.escapeButton = 1;
    desktop_.sheets.beginAlert(alert, std::move(then));
}

void DocumentControl::follow(const EditsPlan& plan, const std::function<void()>& proceed)
{
    // With a known path save() finishes here, and edited() below tells whether it worked. An
    // untitled album only gets its save panel here and is still edited, so ProceedWhenSaved stops
    // and the user has to repeat the request after saving.
    if (plan.save)
        save();
    // Must come before proceed: quitting asks applicationShouldTerminate() again, which would put
    // up the alert once more if the flag were still set.
    if (plan.dropEdits)
        desktop_.window.setDocumentEdited(false);
    using Then = EditsPlan::Then;
    if (plan.then == Then::Proceed || (plan.then == Then::ProceedWhenSaved && !edited()))
        proceed();
}

void DocumentControl::tell(const char* message, const QString& path, const DocumentFailure& failure)
{
    const Localizer& t = desktop_.text;
    // A failure that concerns one track names that track instead of the document. The message
    // shows just the file name, while the details carry the whole path.
    const QString about = failure.track.isEmpty() ? path : failure.track;
    Alert alert;
    alert.messageText = t.text(message);
    alert.informativeText = t.text(failure.reason).arg(QFileInfo(readablePath(about)).fileName());
    alert.buttons = {t.text(QT_TRANSLATE_NOOP("Platterly", "OK"))};
    alert.escapeButton = 0;
    QStringList details{about};
    if (failure.cause)
        details << t.text(failure.cause);
    if (!failure.detail.isEmpty())
        details << failure.detail;
    alert.detailedText = details.join(u'\n');
    desktop_.sheets.beginAlert(alert, [](int) {});
}

QImage DocumentControl::coverForIcon() const
{
    return desktop_.pics.imageName() == AppImage::Document ? QImage() : desktop_.pics.image();
}

bool DocumentControl::write(const QString& path)
{
    // Leaves the edited flag and the current path alone; callers update them only after a true
    // answer.
    const DocumentFailure failure = writeAlbumDocument(path, bank_.arrangedObjects());
    if (failure) {
        tell(QT_TRANSLATE_NOOP("Platterly", "The album could not be saved."), path, failure);
        return false;
    }
    return true;
}

void DocumentControl::afterSave()
{
    if (pendingOpenPath_) {
        // Copied and cleared before show(), which takes a reference and would otherwise be handed
        // a string that the reset destroys. Clearing it also keeps a later save from opening the
        // document again.
        const QString path = *pendingOpenPath_;
        pendingOpenPath_.reset();
        show(path);
    }
}

void DocumentControl::save()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // Nothing to write for an empty album or an unedited one with a document; an untitled album
    // with tracks is saved even when unedited. The waiting path goes too, or some later, unrelated
    // save would open it.
    if (bank_.count() == 0 || (hasKnownPath() && !edited())) {
        pendingOpenPath_.reset();
        return;
    }
    if (hasKnownPath()) {
        const QString path = *currentAlbumPath_;
        if (!write(path)) {
            pendingOpenPath_.reset();
            return;
        }
        desktop_.window.setDocumentEdited(false);
        // Before afterSave(), which may show another album and so replace the cover that
        // coverForIcon() reads.
        desktop_.icons.setIcon(coverForIcon(), path);
        afterSave();
        return;
    }

    SavePanel panel;
    panel.allowedFileTypes = {FileKinds::DocumentExtension};
    panel.extensionHidden = true;
    // The first track's album tag stands for the whole album; the count check above guarantees
    // that there is a first track.
    panel.nameFieldStringValue =
        proposedName(bank_.arrangedObjects().first().value(TrackKey::Album));
    desktop_.sheets.beginSavePanel(panel, [this](int code, const QString& chosen) {
        if (code != ModalResponseOK || chosen.isEmpty()) {
            pendingOpenPath_.reset();
            return;
        }
        const QString path = withDocumentExtension(chosen);
        // A write that failed leaves the album untitled, so the next save asks again.
        if (!write(path)) {
            pendingOpenPath_.reset();
            return;
        }
        currentAlbumPath_ = path;
        desktop_.window.setDocumentEdited(false);
        desktop_.recent.noteNewRecentDocument(path);
        desktop_.icons.setIcon(coverForIcon(), path);
        afterSave();
    });
}

void DocumentControl::roll()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    OpenPanel panel;
    panel.allowedFileTypes = {FileKinds::DocumentExtension};
    panel.message = desktop_.text.text(QT_TRANSLATE_NOOP(
        "Platterly", "Open an album document. To open audio, drop directly onto the main window."));
    panel.accessoryText = desktop_.text.text(QT_TRANSLATE_NOOP(
        "Platterly", "An album document lists where its tracks are: keep the audio files in "
                     "place, and the album plays them from there."));
    // Asks nothing about unsaved edits, unlike openFile(): the chosen document replaces the album
    // straight away.
    desktop_.sheets.beginOpenPanel(panel, [this](int code, const QString& path) {
        if (code == ModalResponseOK && !path.isEmpty())
            show(path);
    });
}

void DocumentControl::wipe()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!edited()) {
        kill();
        return;
    }
    confirm(QT_TRANSLATE_NOOP("Platterly", "New Album"),
            QT_TRANSLATE_NOOP("Platterly",
                              "This will replace the data you are editing. Do you want to "
                              "proceed ?"),
            [this](int code) {
                follow(planUnsavedEdits(EditsRoad::NewAlbum, hasKnownPath(), answerOf(code)),
                       [this] { kill(); });
            });
}

void DocumentControl::load(const Event& event)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    show(event.userInfo.value(QStringLiteral("path")).toString());
}

void DocumentControl::show(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    const DocumentContent content = readAlbumDocument(path);
    // The hook runs while the old tracks and the old path are both still in place; one that
    // records the album being left, as Resume::albumWillGo() does, needs the two to match.
    if (willGo_)
        willGo_();
    const TrackRecords all = bank_.arrangedObjects();
    bank_.removeObjects(all);
    bank_.addObjects(content.records);
    bank_.setSelectionIndex(0);
    // A document that could not be read leaves the player empty, and shows it so.
    if (content.failure)
        desktop_.pics.setImageNamed(AppImage::Drop);
    else if (const QImage icon = desktop_.icons.customIcon(path); !icon.isNull())
        desktop_.pics.setImage(icon);
    else
        desktop_.pics.setImageNamed(AppImage::Document);
    bus_.post(Events::Read);
    // An unreadable file is not this album's document: a later save must not overwrite it
    // without the user choosing it.
    if (content.failure) {
        currentAlbumPath_.reset();
    } else {
        currentAlbumPath_ = path;
        desktop_.recent.noteNewRecentDocument(path);
    }
    // Comes after the tracks were swapped, so a flag set during the swap does not outlast it.
    desktop_.window.setDocumentEdited(false);
    if (content.failure)
        tell(QT_TRANSLATE_NOOP("Platterly", "The album could not be opened."), path,
             content.failure);
    else if (opened_)
        opened_(path);
}

void DocumentControl::kill()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // As in show(), before the tracks and the path are cleared.
    if (willGo_)
        willGo_();
    const TrackRecords all = bank_.arrangedObjects();
    bank_.removeObjects(all);
    desktop_.pics.setImageNamed(AppImage::Drop);
    currentAlbumPath_.reset();
    desktop_.window.setDocumentEdited(false);
    bus_.post(Events::Read);
}

bool DocumentControl::openFile(const QString& path)
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    if (!edited()) {
        show(path);
        return true;
    }
    confirm(QT_TRANSLATE_NOOP("Platterly", "Open an Album"),
            QT_TRANSLATE_NOOP("Platterly",
                              "Opening an album will replace the data you are editing. Do you "
                              "want to proceed ?"),
            [this, path](int code) {
                const EditsPlan plan =
                    planUnsavedEdits(EditsRoad::Open, hasKnownPath(), answerOf(code));
                // Must be set before follow(): with a known path the save completes inside that
                // call, and afterSave() looks for the path there. For an untitled album it waits
                // until the save panel is answered.
                if (plan.then == EditsPlan::Then::ProceedAfterSaving)
                    pendingOpenPath_ = path; // shown once the save is done
                follow(plan, [this, path] { show(path); });
            });
    return true;
}

DocumentControl::TerminateReply DocumentControl::applicationShouldTerminate()
{
    PLATTERLY_ASSERT_INTERFACE_THREAD();
    // A repeated quit request while the question is up is refused without stacking a second alert.
    if (quitAlertUp_)
        return TerminateCancel;
    if (!edited())
        return TerminateNow;
    quitAlertUp_ = true;
    confirm(QT_TRANSLATE_NOOP("Platterly", "Edited Data Exists"),
            QT_TRANSLATE_NOOP("Platterly",
                              "You will lose the data you edited. Do you want to proceed ?"),
            [this](int code) {
                // Lowered before follow(), because terminate_() leads back into this method, which
                // would refuse to quit while the flag is up. With the edits saved or dropped, that
                // second pass answers TerminateNow.
                quitAlertUp_ = false;
                follow(planUnsavedEdits(EditsRoad::Quit, hasKnownPath(), answerOf(code)),
                       [this] { terminate_(); });
            });
    return TerminateCancel;
}
