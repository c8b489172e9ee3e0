#include "window/CoverWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>

CoverWindow::CoverWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("%1[*]").arg(QCoreApplication::applicationName()));
    resize(360, 360);
}

void CoverWindow::setDocumentEdited(bool edited)
{
    setWindowModified(edited);
}

bool CoverWindow::isDocumentEdited() const
{
    return isWindowModified();
}

void CoverWindow::closeEvent(QCloseEvent* event)
{
    if (!closeRequest_ || QCoreApplication::closingDown()) {
        event->accept();
        return;
    }
    event->ignore();
    closeRequest_();
}
