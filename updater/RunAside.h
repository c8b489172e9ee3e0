#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>
#include <type_traits>
#include <utility>

// Runs blocking file work on a thread of its own and hands the result back to `context`'s
// thread, so the interface stays responsive while a bundle is hashed or copied. The
// result is dropped when the context has gone. Returns the thread, for waiting on it.
template <class Work, class Done> QPointer<QThread> runAside(QObject* context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    auto result = std::make_shared<Result>();
    QThread* thread =
        QThread::create([result, work = std::move(work)]() mutable { *result = work(); });
    QObject::connect(thread, &QThread::finished, context,
                     [result, done = std::move(done)]() mutable { done(std::move(*result)); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}
