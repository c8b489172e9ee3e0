#pragma once

#include "core/DesktopServices.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <variant>

// Fakes of the desktop services. They record every call; a sheet stays open until the test
// finishes it with a chosen answer, as a user would.
class FakeSheets : public Sheets {
public:
    struct Open {
        std::variant<Alert, SavePanel, OpenPanel, AddPanel> sheet;
        std::function<void(int, const QString&)> completion;
        std::function<void(int, const QStringList&)> addCompletion; // for an AddPanel
    };

    void beginAlert(const Alert& alert, std::function<void(int)> completion) override;
    void beginSavePanel(const SavePanel& panel,
                        std::function<void(int, const QString&)> completion) override;
    void beginOpenPanel(const OpenPanel& panel,
                        std::function<void(int, const QString&)> completion) override;
    void beginAddPanel(const AddPanel& panel,
                       std::function<void(int, const QStringList&)> completion) override;

    bool isOpen() const { return !open_.isEmpty(); }
    qsizetype openCount() const { return open_.size(); }
    // The sheet begun last and not finished yet; null when none is open.
    const Alert* alert() const;
    const SavePanel* savePanel() const;
    const OpenPanel* openPanel() const;
    const AddPanel* addPanel() const;
    // Finishes the last open sheet with the code (and, for a panel, the chosen path).
    void finish(int code, const QString& path = {});
    // Finishes the last open sheet, an add panel, with the code and the chosen paths.
    void finishAdd(int code, const QStringList& paths);

    int begun = 0; // sheets begun so far

private:
    QList<Open> open_;
};

class FakeDocumentWindow : public DocumentWindow {
public:
    void setDocumentEdited(bool edited) override { edited_ = edited; }
    bool isDocumentEdited() const override { return edited_; }

private:
    bool edited_ = false;
};

// Answers the English text, or the translation a test gave for it.
class FakeLocalizer : public Localizer {
public:
    QString text(const char* english) const override;
    QMap<QString, QString> translations;
    mutable QStringList asked;
};

class FakeCoverView : public CoverView {
public:
    void setImage(const QImage& image) override;
    void setImageNamed(const QString& name) override;
    QImage image() const override { return image_; }
    QString imageName() const override { return name; }

    QString name; // the application image shown, if any
    int changes = 0;

private:
    QImage image_;
};

class FakeFileIcons : public FileIcons {
public:
    void setIcon(const QImage& image, const QString& path) override;
    QImage customIcon(const QString& path) const override;

    QMap<QString, QImage> icons; // custom icons by path
    QStringList setCalls;
};

class FakeTrash : public Trash {
public:
    void recycle(const QStringList& paths, std::function<void(bool)> completion) override;
    QList<QStringList> requests;
    bool answer = true;
};

class FakeBrowser : public Browser {
public:
    void openUrl(const QUrl& url) override { opened << url; }
    QList<QUrl> opened;
};

class FakeRecentDocuments : public RecentDocuments {
public:
    void noteNewRecentDocument(const QString& path) override { noted << path; }
    QStringList noted;
};

// All fakes together, and the Desktop bundle over them.
struct FakeDesktop {
    FakeSheets sheets;
    FakeDocumentWindow window;
    FakeLocalizer text;
    FakeCoverView pics;
    FakeFileIcons icons;
    FakeTrash trash;
    FakeBrowser browser;
    FakeRecentDocuments recent;
    Desktop desktop{sheets, window, text, pics, icons, trash, browser, recent};
};
