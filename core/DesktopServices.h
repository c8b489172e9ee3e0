#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The desktop services that several subsystems share. Each is a small interface so that the
// logic can be tested without a desktop: the Linux implementations live in linux/, the test
// fakes in tests/support/. Every call is made, and every completion runs, on the interface
// thread.

// Alert codes: the first, second and third button added.
inline constexpr int AlertFirstButtonReturn = 1000;
inline constexpr int AlertSecondButtonReturn = 1001;
inline constexpr int AlertThirdButtonReturn = 1002;
// Panel codes: OK; anything else is a cancel.
inline constexpr int ModalResponseOK = 1;
inline constexpr int ModalResponseCancel = 0;

struct Alert {
    QString messageText;
    QString informativeText;
    QStringList buttons;   // in the order added: codes 1000, 1001, 1002
    int escapeButton = -1; // index of the button that Esc chooses, or -1
    QString detailedText;  // technical detail, shown when the user asks for it; may be empty
};

struct SavePanel {
    QStringList allowedFileTypes; // extensions without the dot
    bool extensionHidden = false;
    QString nameFieldStringValue;
    QString message;
};

struct OpenPanel {
    QStringList allowedFileTypes;
    QString message;
    QString accessoryText; // a hint shown with the panel, when not empty
};

// A panel that chooses any number of files and folders at once.
struct AddPanel {
    QStringList allowedFileTypes; // of the files shown; folders always show
    QString directory;            // where it starts
    QString fallback;             // where it starts instead when directory cannot be listed
    QString message;
};

// Window-modal sheets on the main window. Each begin returns at once; the completion runs
// later, once, on the interface thread, after the user has answered.
class Sheets {
public:
    virtual ~Sheets() = default;
    virtual void beginAlert(const Alert& alert, std::function<void(int code)> completion) = 0;
    // On ModalResponseOK the path is the chosen file's; otherwise it is empty.
    virtual void beginSavePanel(const SavePanel& panel,
                                std::function<void(int code, const QString& path)> completion) = 0;
    virtual void beginOpenPanel(const OpenPanel& panel,
                                std::function<void(int code, const QString& path)> completion) = 0;
    // On ModalResponseOK the chosen files and folders, in the order the panel gives them.
    virtual void
    beginAddPanel(const AddPanel& panel,
                  std::function<void(int code, const QStringList& paths)> completion) = 0;
};

// The main window's edited flag: the album's only record of unsaved edits.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    virtual void setDocumentEdited(bool edited) = 0;
    virtual bool isDocumentEdited() const = 0;
};

// User-visible texts, looked up with the English text as key; without a translation the
// English text itself is the answer. Mark literals with QT_TRANSLATE_NOOP("Platterly", ...)
// so that they are collected for translators.
class Localizer {
public:
    virtual ~Localizer() = default;
    virtual QString text(const char* english) const = 0;
};

// The application's own images that the logic shows by name.
namespace AppImage {
inline const QString Drop = QStringLiteral("drop");      // the empty player
inline const QString Document = QStringLiteral("album"); // a document without a cover
} // namespace AppImage

// The cover image view of the main window. The image is shown at 128 x 128 points; its
// pixels are kept as they are, not resampled.
class CoverView {
public:
    virtual ~CoverView() = default;
    // A null image empties the cover.
    virtual void setImage(const QImage& image) = 0;
    // One of the application's own images (AppImage).
    virtual void setImageNamed(const QString& name) = 0;
    // What the view shows, as pixels; null when it is empty.
    virtual QImage image() const = 0;
    // The application image shown; empty when the view shows a cover of its own or nothing.
    virtual QString imageName() const = 0;
};

// File icons as the file manager shows them.
class FileIcons {
public:
    virtual ~FileIcons() = default;
    // Gives the file a custom icon; a null image removes it. Failures are silent.
    virtual void setIcon(const QImage& image, const QString& path) = 0;
    // The file's custom icon at the best resolution kept for it; null when it has none.
    virtual QImage customIcon(const QString& path) const = 0;
};

class Trash {
public:
    virtual ~Trash() = default;
    // Moves the files to the user's Trash; the completion learns whether all of them went.
    virtual void recycle(const QStringList& paths, std::function<void(bool ok)> completion) = 0;
    // Puts what this Trash took from `path` back there, its folder made again if it has gone;
    // false when it cannot (never taken, gone from the Trash, or the place is taken).
    virtual bool putBack(const QString& path)
    {
        (void)path;
        return false;
    }
};

class Browser {
public:
    virtual ~Browser() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

// The desktop's list of recently used documents.
class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    virtual void noteNewRecentDocument(const QString& path) = 0;
};

// Everything above, as one bundle to hand to the subsystems. Not owned.
struct Desktop {
    Sheets& sheets;
    DocumentWindow& window;
    const Localizer& text;
    CoverView& pics;
    FileIcons& icons;
    Trash& trash;
    Browser& browser;
    RecentDocuments& recent;
};
