/*
 * Plays the desktop's part in tests without showing anything. Sheets go on a stack together with
 * their completion callbacks, and finishing one takes the newest off and calls back with the
 * test's answer. The other fakes keep what they were given in public fields, which a test fills
 * beforehand or reads afterwards.
 */
#include "support/FakeDesktop.h"

void FakeSheets::beginAlert(const Alert& alert, std::function<void(int)> completion)
{
    ++begun;
    // An alert has no path to report, so its one-argument callback is wrapped to fit the shared
    // slot.
    open_.append({alert, [completion](int code, const QString&) { completion(code); }, {}});
}

void FakeSheets::beginSavePanel(const SavePanel& panel,
                                std::function<void(int, const QString&)> completion)
{
    ++begun;
    open_.append({panel, std::move(completion), {}});
}

void FakeSheets::beginOpenPanel(const OpenPanel& panel,
                                std::function<void(int, const QString&)> completion)
{
    ++begun;
    open_.append({panel, std::move(completion), {}});
}

void FakeSheets::beginAddPanel(const AddPanel& panel,
                               std::function<void(int, const QStringList&)> completion)
{
    ++begun;
    // Only an add panel fills the third slot; finish() relies on that to choose the callback.
    open_.append({panel, {}, std::move(completion)});
}

const Alert* FakeSheets::alert() const
{
    // Null also when the newest sheet is of another kind, even if an alert is open beneath it. The
    // pointer leads into the list, so do not keep it past the next begin or finish.
    return open_.isEmpty() ? nullptr : std::get_if<Alert>(&open_.last().sheet);
}

const SavePanel* FakeSheets::savePanel() const
{
    return open_.isEmpty() ? nullptr : std::get_if<SavePanel>(&open_.last().sheet);
}

const OpenPanel* FakeSheets::openPanel() const
{
    return open_.isEmpty() ? nullptr : std::get_if<OpenPanel>(&open_.last().sheet);
}

void FakeSheets::finish(int code, const QString& path)
{
    Q_ASSERT(!open_.isEmpty());
    // The sheet leaves the stack before its callback runs, so the callback can begin another sheet
    // without disturbing this one.
    const Open sheet = open_.takeLast();
    if (sheet.addCompletion)
        sheet.addCompletion(code, path.isEmpty() ? QStringList() : QStringList{path});
    else
        sheet.completion(code, path);
}

void FakeSheets::finishAdd(int code, const QStringList& paths)
{
    Q_ASSERT(!open_.isEmpty() && open_.last().addCompletion);
    const Open sheet = open_.takeLast();
    sheet.addCompletion(code, paths);
}

const AddPanel* FakeSheets::addPanel() const
{
    return open_.isEmpty() ? nullptr : std::get_if<AddPanel>(&open_.last().sheet);
}

QString FakeLocalizer::text(const char* english) const
{
    const QString key = QString::fromUtf8(english);
    asked << key;
    return translations.value(key, key);
}

void FakeCoverView::setImage(const QImage& image)
{
    image_ = image;
    name.clear();
    ++changes;
}

void FakeCoverView::setImageNamed(const QString& imageName)
{
    // A small non-null image stands for the named one, with the name also stored in its text.
    QImage placeholder(8, 8, QImage::Format_ARGB32);
    placeholder.fill(Qt::darkGray);
    placeholder.setText(QStringLiteral("name"), imageName);
    image_ = placeholder;
    name = imageName;
    ++changes;
}

void FakeFileIcons::setIcon(const QImage& image, const QString& path)
{
    setCalls << path;
    // A null image means "remove the custom icon"; customIcon() then returns a null image for that
    // path.
    if (image.isNull())
        icons.remove(path);
    else
        icons.insert(path, image);
}

QImage FakeFileIcons::customIcon(const QString& path) const
{
    return icons.value(path);
}

void FakeTrash::recycle(const QStringList& paths, std::function<void(bool)> completion)
{
    // The callback runs before recycle() returns, so set the answer beforehand.
    requests << paths;
    if (completion)
        completion(answer);
}
