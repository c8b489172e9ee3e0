/*
 * Walks the file system one folder at a time and hands back the paths the user picks. openFolder()
 * switches to a folder at once and asks the reader for its entries, and the answer reaches
 * showListing() later, provided that folder is still the current one. The Add button runs
 * accept(), which either takes the selected rows or has the reader examine a typed name, and that
 * answer opens a folder, takes paths or shows a message. Choices that succeed end in take(), which
 * stores them and closes the dialog. Paths are built from the entry names as listed, while
 * readablePath() serves only for display.
 */
#include "window/AddMusicDialog.h"

#include "core/FileKinds.h"
#include "core/NativePath.h"
#include "editing/FolderListing.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <utility>

namespace {
// Several names in the field as Qt's own file dialog writes them, so the field reads the same.
QString fieldText(const QStringList& names)
{
    if (names.size() == 1)
        return names.first();
    // Two names a and b become "a" "b". An empty list gives an empty string, so clearing the
    // selection also empties the field.
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'"' + name + u'"';
    return quoted.join(u' ');
}
} // namespace

// A flat list in the order the listing came. It keeps each name unaltered and converts it only for
// display, so that entry() gives callers a name they can build a path from.
class FolderModel : public QAbstractListModel {
public:
    explicit FolderModel(QObject* parent) : QAbstractListModel(parent)
    {
        // Fetched once here, because data() is asked for an icon each time a row is painted.
        QFileIconProvider icons;
        folder_ = icons.icon(QAbstractFileIconProvider::Folder);
        file_ = icons.icon(QAbstractFileIconProvider::File);
        audio_ = QIcon::fromTheme(QStringLiteral("audio-x-generic"), file_);
    }

    void reset(QList<FolderEntry> entries)
    {
        // A reset also empties the view's selection and current index, and the selection model
        // emits no selectionChanged for it. Whoever resets must therefore bring the name field and
        // the Add button up to date, as openFolder() and showListing() do.
        beginResetModel();
        entries_ = std::move(entries);
        endResetModel();
    }
    // Does not check the row: callers pass one from a valid index of the current listing.
    const FolderEntry& entry(int row) const { return entries_[row]; }
    int find(const QString& name) const
    {
        // Compares the unconverted names exactly. An absent name gives -1, which showListing()
        // turns into row 0.
        for (qsizetype row = 0; row < entries_.size(); ++row)
            if (entries_[row].name == name)
                return int(row);
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(entries_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= entries_.size())
            return {};
        const FolderEntry& entry = entries_[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return readablePath(entry.name);
        case Qt::DecorationRole:
            // The folder test comes first, so a folder whose name ends like an audio file still
            // gets the folder icon.
            return entry.isFolder                                                      ? folder_
                   : FileKinds::kindOf(entry.name, LetterCase::Any) == FileKind::Audio ? audio_
                                                                                       : file_;
        case Qt::AccessibleDescriptionRole:
            // The icon is the only visible sign of a folder, and a screen reader cannot tell it,
            // so it is said in words.
            return entry.isFolder ? QCoreApplication::translate("Platterly", "Folder") : QVariant();
        default:
            return {};
        }
    }

private:
    QList<FolderEntry> entries_;
    QIcon folder_, file_, audio_;
};

// Builds and connects the widgets before opening the first folder, because openFolder() already
// writes to the field, the list, the status line and the buttons.
AddMusicDialog::AddMusicDialog(QWidget* parent, const AddPanel& panel, FolderReader& reader)
    : QDialog(parent), reader_(reader), fileTypes_(panel.allowedFileTypes),
      model_(new FolderModel(this))
{
    setWindowTitle(QCoreApplication::translate("Platterly", "Add Music"));
    setWindowModality(Qt::WindowModal);

    up_ = new QToolButton(this);
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setAccessibleName(QCoreApplication::translate("Platterly", "Enclosing Folder"));
    up_->setToolTip(QCoreApplication::translate("Platterly", "Enclosing Folder") +
                    QStringLiteral(" (Alt+Up)"));
    // Reached by Tab but not by a click, so going up with the mouse leaves the keys where they
    // were.
    up_->setFocusPolicy(Qt::TabFocus);
    up_->installEventFilter(this);
    connect(up_, &QToolButton::clicked, this, &AddMusicDialog::goUp);

    location_ = new QLineEdit(this);
    location_->setObjectName(QStringLiteral("location"));
    location_->setReadOnly(true);
    location_->setAccessibleName(QCoreApplication::translate("Platterly", "Folder"));

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("entries"));
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true); // a folder of thousands lays out at once
    list_->setAccessibleName(QCoreApplication::translate("Platterly", "Folders and Music Files"));
    list_->installEventFilter(this);
    // Acts on the entry under the pointer alone, even if other rows are selected.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const FolderEntry& entry = model_->entry(index.row());
        if (entry.isFolder)
            openFolder(childPath(folder_, entry.name));
        else
            take({childPath(folder_, entry.name)});
    });
    // Must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddMusicDialog::selectionChanged);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->hide();

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setAccessibleName(QCoreApplication::translate("Platterly", "Name"));
    name_->installEventFilter(this);
    // Fires for setText() and clear() from the code as well as for typing, so the Add button
    // follows both.
    connect(name_, &QLineEdit::textChanged, this, &AddMusicDialog::updateButtons);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    add_ = buttons->addButton(QCoreApplication::translate("Platterly", "Add"),
                              QDialogButtonBox::AcceptRole);
    add_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddMusicDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddMusicDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(up_);
    top->addWidget(location_, 1);
    auto* form = new QFormLayout;
    form->addRow(QCoreApplication::translate("Platterly", "Name:"), name_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);
    if (!panel.message.isEmpty()) {
        auto* note = new QLabel(panel.message, this);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Tab goes in the order the widgets were made, top to bottom. The field has the keys
    // first, as in Qt's own panel, and Down takes them to the list.
    name_->setFocus();

    auto* upKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(upKey, &QShortcut::activated, this, &AddMusicDialog::goUp);
    auto* nameKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(nameKey, &QShortcut::activated, this, [this] {
        name_->setFocus();
        name_->selectAll();
    });

    resize(640, 460);
    openFolder(panel.directory.isEmpty() ? QDir::homePath() : panel.directory);
    fallback_ = panel.fallback; // after openFolder, which forgets it
}

// Changes folder_ and empties the list before the reader answers. From then on, answers meant for
// the folder just left no longer match folder_ and are dropped.
void AddMusicDialog::openFolder(const QString& folder, const QString& select)
{
    fallback_.clear(); // the user has gone elsewhere before the first folder answered
    looking_.clear();  // a listing overtakes the typed name's examination: it never answers
    if (name_->text() == echo_) // the selection of the folder left, not a name typed
        name_->clear();
    echo_.clear();
    folder_ = folder;
    select_ = select;
    location_->setText(readablePath(folder));
    // Shows a long path from its beginning rather than its end.
    location_->setCursorPosition(0);
    up_->setEnabled(folder != u'/');
    model_->reset({});
    say({});
    listing_ = true;
    updateButtons();
    // Said only when the reading takes long enough to be noticed, so a quick one does not blink.
    QTimer::singleShot(300, this, [this, folder] {
        if (listing_ && folder_ == folder)
            say(QCoreApplication::translate("Platterly", "Reading the folder…"));
    });
    // The reader outlives the dialog and may answer after it is gone; the guarded pointer is null
    // by then.
    QPointer<AddMusicDialog> self(this);
    reader_.list(folder, fileTypes_, [self](const FolderListing& listing) {
        if (self && listing.folder == self->folder_)
            self->showListing(listing);
    });
}

void AddMusicDialog::showListing(const FolderListing& listing)
{
    // The start folder missing (no music folder) is no error to show: the fallback opens.
    const QString fallback = std::exchange(fallback_, {});
    // The fallback was moved out of the member, so it is tried once at most, and the local copy
    // survives openFolder() clearing fallback_. A fallback equal to the failed folder is not tried
    // again; its error is shown instead.
    if (listing.error != 0 && !fallback.isEmpty() && fallback != folder_)
        return openFolder(fallback);
    listing_ = false;
    const bool focused = list_->hasFocus();
    model_->reset(listing.entries);
    if (listing.error != 0)
        say(cannotRead(readablePath(folder_), listing.error));
    else if (listing.entries.isEmpty())
        say(QCoreApplication::translate("Platterly",
                                        "This folder holds no folders or music files."));
    else
        say({});
    if (model_->rowCount() > 0) {
        // If the entry to select is no longer there, find() gives -1 and the first row is selected
        // in its place. When the list has the focus the first row is selected too, so the keyboard
        // can go on from it.
        const int row = qMax(0, model_->find(select_));
        const QModelIndex index = model_->index(row);
        // The folder just left is selected; otherwise the first entry is only current, so that
        // the field keeps what it holds.
        list_->selectionModel()->setCurrentIndex(index, select_.isEmpty() && !focused
                                                            ? QItemSelectionModel::NoUpdate
                                                            : QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(index);
    }
    updateButtons();
}

// Opens the parent and has the folder just left selected there. "/home/ann/Music/" is cleaned to
// "/home/ann/Music", whose last slash is at 9: the parent is "/home/ann" and the entry "Music".
// For "/Music" the slash is at 0 and the parent is "/".
void AddMusicDialog::goUp()
{
    if (folder_ == u'/')
        return;
    const QString clean = QDir::cleanPath(folder_);
    const qsizetype slash = clean.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
    openFolder(parent, clean.mid(slash + 1));
}

// Enter in the list. A single selected folder is opened; several rows are taken together, folders
// among them included.
void AddMusicDialog::activate()
{
    // The row with the focus counts when none is selected (the list reached by Tab or a click
    // beside its rows): Enter acts on what the user sees marked.
    QItemSelectionModel* selection = list_->selectionModel();
    if (!selection->hasSelection() && list_->currentIndex().isValid())
        selection->select(list_->currentIndex(), QItemSelectionModel::ClearAndSelect);
    const QStringList paths = selectedPaths();
    const QModelIndexList rows = selection->selectedRows();
    if (rows.size() == 1 && model_->entry(rows.first().row()).isFolder)
        openFolder(paths.first());
    else
        take(paths);
}

// Does not close the dialog by itself: only take() does, so a typed folder or a wrong name leaves
// it open.
void AddMusicDialog::accept()
{
    const QString typed = name_->text();
    // Text equal to echo_ only mirrors the selection. The paths then come from the rows, since the
    // field holds display names that may differ from the real ones.
    if (typed.trimmed().isEmpty() || typed == echo_)
        return take(selectedPaths());
    looking_ = typed;
    // Said when the looking takes long enough to be noticed (a slow share), as for a folder.
    QTimer::singleShot(300, this, [this, typed] {
        if (looking_ == typed)
            say(QCoreApplication::translate("Platterly", "Looking for “%1”…").arg(typed.trimmed()));
    });
    QPointer<AddMusicDialog> self(this);
    // Copied, because folder_ may have changed by the time the answer comes; the answer is then
    // ignored.
    const QString folder = folder_;
    reader_.examine(typed, folder, QDir::homePath(), [self, folder](const TypedChoice& choice) {
        // A panel already closed (Esc while the name was looked at) takes nothing more.
        if (!self || self->closed_ || self->folder_ != folder)
            return;
        self->looking_.clear(); // each answer below says what it found, or closes the panel
        switch (choice.kind) {
        case TypedChoice::Open:
            // openFolder() clears the field only when it shows the selection, so the typed name
            // has to be cleared here.
            self->name_->clear();
            self->openFolder(choice.paths.first());
            break;
        case TypedChoice::Take:
            self->take(choice.paths);
            break;
        case TypedChoice::Missing:
            // An error number means the system gave a reason, which is shown; zero means that
            // nothing of that name was found.
            if (choice.error != 0)
                self->say(self->cannotRead(choice.paths.first(), choice.error));
            else
                self->say(QCoreApplication::translate("Platterly",
                                                      "There is no file or folder named “%1”.")
                              .arg(choice.paths.first()));
            break;
        }
    });
}

// Accepting and rejecting both end here. Setting closed_ stops a late examination from taking
// paths, and clearing looking_ silences its pending message.
void AddMusicDialog::done(int result)
{
    closed_ = true;
    looking_.clear();
    say({});
    QDialog::done(result);
}

// With no paths the dialog simply stays open. The base class's accept() is called on purpose: the
// override would start again with the text in the field.
void AddMusicDialog::take(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    chosen_ = paths;
    QDialog::accept();
}

QStringList AddMusicDialog::selectedPaths() const
{
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end()); // in the list's order, not the order of the clicks
    QStringList paths;
    for (const QModelIndex& row : rows)
        paths << childPath(folder_, model_->entry(row.row()).name);
    return paths;
}

// With the focus in the list, a new selection replaces even a typed name. Without it, the field
// changes only while it still shows the previous selection.
void AddMusicDialog::selectionChanged()
{
    // The field follows the selection unless it holds a name the user typed.
    if (!list_->hasFocus() && name_->text() != echo_)
        return updateButtons();
    QStringList names;
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& row : rows)
        names << readablePath(model_->entry(row.row()).name);
    // Kept exactly as shown: once the user edits a single character the text differs from echo_
    // and counts as typed.
    echo_ = fieldText(names);
    name_->setText(echo_);
    updateButtons();
}

QString AddMusicDialog::cannotRead(const QString& what, int error)
{
    // Both values go into one arg() call, so a "%2" within a file name is left as it is and not
    // replaced by the error text.
    return QCoreApplication::translate("Platterly", "“%1” cannot be read: %2.")
        .arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

// Empty words hide the line. The list carries the same text as its description, so that a screen
// reader can find it there.
void AddMusicDialog::say(const QString& words)
{
    status_->setText(words);
    status_->setVisible(!words.isEmpty());
    list_->setAccessibleDescription(words);
}

void AddMusicDialog::updateButtons()
{
    add_->setEnabled(!name_->text().trimmed().isEmpty() || list_->selectionModel()->hasSelection());
}

// Handles keys for the up button, the list and the name field before the widgets see them.
// Returning true stops a key there; others go on as usual.
bool AddMusicDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys on the numeric pad carry a modifier of their own and still count as plain.
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == up_ && enter) {
        goUp(); // a tool button ignores Enter, which the dialog's default button would take
        return true;
    }
    if (watched == list_) {
        if (enter) {
            activate(); // not the dialog's default button as well
            return true;
        }
        if (key->key() == Qt::Key_Backspace && plain) {
            goUp();
            return true;
        }
    } else if (watched == name_ && key->key() == Qt::Key_Down && plain && model_->rowCount() > 0) {
        // The focus moves first, because selectionChanged() lets a selection replace typed text
        // only when the list has it. An existing selection is kept; otherwise the current row is
        // selected, or the first one, which exists since the row count was checked.
        list_->setFocus(Qt::TabFocusReason);
        if (!list_->selectionModel()->hasSelection()) {
            const QModelIndex current = list_->currentIndex();
            list_->selectionModel()->setCurrentIndex(current.isValid() ? current : model_->index(0),
                                                     QItemSelectionModel::ClearAndSelect);
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
