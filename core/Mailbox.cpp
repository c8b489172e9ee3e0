#include "core/Mailbox.h"

#include <QCoreApplication>
#include <QMetaObject>

Mailbox::Mailbox() : receiver_(std::make_unique<QObject>()) {}

Mailbox::~Mailbox()
{
    // Possibly inside one of its own deliveries: the receiver goes once that has returned, and
    // nothing still queued to it runs.
    QCoreApplication::removePostedEvents(receiver_.get());
    receiver_.release()->deleteLater();
}

void Mailbox::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(receiver_.get(), std::move(call), Qt::QueuedConnection);
}

void Mailbox::postFor(unsigned request, std::function<void()> call)
{
    post([this, request, call = std::move(call)] {
        if (request == current_.load())
            call();
    });
}
