#pragma once

#include "core/DesktopServices.h"

#include <QDialog>
#include <QStringList>

class FolderModel;
class FolderReader;
struct FolderListing;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;

// Album ▸ Add Music…'s panel: a list of the player's own, because Qt's file dialog decodes
// names that are not UTF-8 lossily and so can neither show nor choose them. It lists a folder
// (on the reader's workers), its folders and the allowed files; Enter or a double click opens
// a folder, Add (Enter in the name field, or on a selection of files) takes the selection,
// folders too; a name typed in the field (quoted names for several) is taken, or opened when it
// ends in "/". What it takes are lossless paths (core/NativePath.h).
//
// Interface thread. The reader must outlive the dialog.
class AddMusicDialog : public QDialog {
    Q_OBJECT
public:
    AddMusicDialog(QWidget* parent, const AddPanel& panel, FolderReader& reader);

    // What the user took, once accepted.
    QStringList chosen() const { return chosen_; }
    QString folder() const { return folder_; }

    // Goes to folder and lists it; select names the entry to select once it is listed.
    void openFolder(const QString& folder, const QString& select = {});
    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showListing(const FolderListing& listing);
    void goUp();
    void activate();
    void take(const QStringList& paths);
    QStringList selectedPaths() const;
    void selectionChanged();
    static QString cannotRead(const QString& what, int error);
    void say(const QString& text);
    void updateButtons();

    FolderReader& reader_;
    QStringList fileTypes_;
    QString folder_;
    QString select_;
    QString fallback_; // opened instead when the first folder cannot be listed
    QString echo_;     // what the field shows of the selection
    QString looking_;  // the typed text being examined, until its answer
    QStringList chosen_;
    bool listing_ = false;
    bool closed_ = false; // accepted or cancelled: a late answer takes nothing
    FolderModel* model_;
    QToolButton* up_;
    QLineEdit* location_;
    QListView* list_;
    QLabel* status_;
    QLineEdit* name_;
    QPushButton* add_;
};
