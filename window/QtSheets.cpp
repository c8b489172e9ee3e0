/*
 * Opens alerts and file panels without blocking: each begin method sets up a dialog, opens it and
 * returns, and the answer reaches completion later, from the dialog's finished signal. An alert
 * answers with the number of a button; a panel answers with OK and what was chosen, or with Cancel
 * and nothing.
 */
#include "window/QtSheets.h"

#include "window/AddMusicDialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace {
QString nameFilter(const QStringList& types)
{
    // The types wav and flac give (*.wav *.flac), the bracketed form from which QFileDialog takes
    // its patterns.
    QStringList globs;
    for (const QString& type : types)
        globs << QStringLiteral("*.") + type;
    return QStringLiteral("(%1)").arg(globs.join(u' '));
}

QFileDialog* makePanel(QWidget* window, const QStringList& types)
{
    auto* dialog = new QFileDialog(window);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    // Qt puts the deletion off until control is back in the event loop, so the finished handlers
    // can still read the selection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!types.isEmpty())
        dialog->setNameFilter(nameFilter(types));
    return dialog;
}

void addNote(QFileDialog* dialog, const QString& text)
{
    if (text.isEmpty())
        return;
    // The row count is one past the last row, so each note goes below the one before it, across
    // all columns.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    auto* label = new QLabel(text, dialog);
    label->setWordWrap(true);
    if (grid)
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

void QtSheets::beginAlert(const Alert& alert, std::function<void(int)> completion)
{
    auto* box = new QMessageBox(window_);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // The texts are set before the loop over the labels, which passes over empty ones; the
    // informative label does not exist until its text is set.
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    box->setDetailedText(alert.detailedText);
    // What went wrong can be copied, to look it up or to pass it on.
    for (QLabel* label : box->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            label->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    // Kept in the order of alert.buttons, because the index is the answer; on screen QMessageBox
    // arranges the buttons by role.
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // The escape button is tested first, so it rejects even at index 0. Save, Cancel and
        // Discard with escapeButton 1 become accept, reject and destructive.
        const auto role = i == alert.escapeButton ? QMessageBox::RejectRole
                          : i == 0                ? QMessageBox::AcceptRole
                                                  : QMessageBox::DestructiveRole;
        buttons << box->addButton(alert.buttons[i], role);
    }
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (alert.escapeButton >= 0 && alert.escapeButton < buttons.size())
        box->setEscapeButton(buttons[alert.escapeButton]);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, alert, completion] {
        // The index is -1 if none of the listed buttons was clicked; the escape button then
        // answers, or the first one if there is none. The third button gives
        // AlertFirstButtonReturn + 2.
        qsizetype chosen = buttons.indexOf(box->clickedButton());
        if (chosen < 0) // closed by the window manager
            chosen = alert.escapeButton >= 0 ? alert.escapeButton : 0;
        completion(AlertFirstButtonReturn + int(chosen));
    });
    box->open();
}

void QtSheets::beginSavePanel(const SavePanel& panel,
                              std::function<void(int, const QString&)> completion)
{
    QFileDialog* dialog = makePanel(window_, panel.allowedFileTypes);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    // A name typed without a suffix gets the first type: with wav, Blue is saved as Blue.wav.
    if (!panel.allowedFileTypes.isEmpty())
        dialog->setDefaultSuffix(panel.allowedFileTypes.first());
    dialog->selectFile(panel.nameFieldStringValue);
    addNote(dialog, panel.message);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        // A cancelled dialog may still have files selected, so the result decides as well as the
        // list.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            completion(ModalResponseOK, files.first());
        else
            completion(ModalResponseCancel, {});
    });
    dialog->open();
}

void QtSheets::beginOpenPanel(const OpenPanel& panel,
                              std::function<void(int, const QString&)> completion)
{
    QFileDialog* dialog = makePanel(window_, panel.allowedFileTypes);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The message comes first because each note takes a new last row, which puts the accessory
    // text beneath it.
    addNote(dialog, panel.message);
    addNote(dialog, panel.accessoryText);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            completion(ModalResponseOK, files.first());
        else
            completion(ModalResponseCancel, {});
    });
    dialog->open();
}

void QtSheets::beginAddPanel(const AddPanel& panel,
                             std::function<void(int, const QStringList&)> completion)
{
    auto* dialog = new AddMusicDialog(window_, panel, folders_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Hands over all the chosen paths, not just the first; accepting with nothing chosen counts as
    // cancelling.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, completion](int result) {
        const QStringList chosen = dialog->chosen();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            completion(ModalResponseOK, chosen);
        else
            completion(ModalResponseCancel, {});
    });
    dialog->open();
}
