/*
 * Builds the update panel and turns its button clicks into calls to two replaceable actions. The
 * window makes no decisions: its owner supplies the actions and drives the text, indicator and
 * install button through the UpdatePanel methods.
 */
#include "updater/UpdatePanelWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdatePanelWindow::UpdatePanelWindow(const Localizer& text, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      mess_(new QLabel(
          text.text(QT_TRANSLATE_NOOP("Platterly", "A new version of Platterly is available.")))),
      spin_(new QProgressBar),
      push_(new QPushButton(text.text(QT_TRANSLATE_NOOP("Platterly", "Install")))),
      notes_(new QPushButton(text.text(QT_TRANSLATE_NOOP("Platterly", "Release Notes"))))
{
    setWindowTitle(text.text(QT_TRANSLATE_NOOP("Platterly", "Software Update")));
    mess_->setWordWrap(true);
    spin_->setRange(0, 0); // busy, without a measure
    spin_->setTextVisible(false);
    spin_->setVisible(false);
    push_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(notes_);
    buttons->addStretch();
    buttons->addWidget(push_);
    // The widgets were created without a parent; placing them in the layout of this window makes
    // them its children, which then go with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mess_);
    layout->addWidget(spin_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    // The action is looked up at each click, so setActions may come after construction or be
    // repeated. Calling an empty std::function would throw, hence the test.
    connect(push_, &QPushButton::clicked, this, [this] {
        if (install_)
            install_();
    });
    connect(notes_, &QPushButton::clicked, this, [this] {
        if (releaseNotes_)
            releaseNotes_();
    });
}

void UpdatePanelWindow::setActions(std::function<void()> install,
                                   std::function<void()> releaseNotes)
{
    install_ = std::move(install);
    releaseNotes_ = std::move(releaseNotes);
}

void UpdatePanelWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
}

void UpdatePanelWindow::setMessage(const QString& text)
{
    mess_->setText(text);
}

void UpdatePanelWindow::startSpinning()
{
    // A bar with the range 0 to 0 animates by itself, so showing it is all that starting takes.
    spin_->setVisible(true);
}

void UpdatePanelWindow::stopSpinning()
{
    spin_->setVisible(false);
}

void UpdatePanelWindow::hideInstallButton()
{
    push_->setVisible(false);
}
