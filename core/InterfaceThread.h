#pragma once

// Methods that belong to the interface thread say so with this check. It is compiled into debug
// and sanitizer builds only (PLATTERLY_CHECKS_THREADS), where a call from another thread stops
// the program with the method's name; in a release build it is nothing at all.
#if !defined(NDEBUG) || defined(PLATTERLY_THREAD_CHECKS)
#define PLATTERLY_CHECKS_THREADS 1
#else
#define PLATTERLY_CHECKS_THREADS 0
#endif

#if PLATTERLY_CHECKS_THREADS
#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace interfaceThread {
// The interface thread's id once a check has run there: the views ask the album for every cell
// they draw, and reading the thread's id is one instruction where finding its QThread is two
// calls into Qt.
inline std::atomic<Qt::HANDLE> knownId{nullptr};

// True also while there is no application, which has no interface thread yet.
inline bool isCurrent()
{
    const Qt::HANDLE here = QThread::currentThreadId();
    if (here == knownId.load(std::memory_order_relaxed))
        return true;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return true;
    if (QThread::currentThread() != app->thread())
        return false;
    knownId.store(here, std::memory_order_relaxed);
    return true;
}
} // namespace interfaceThread

#define PLATTERLY_ASSERT_INTERFACE_THREAD()                                                        \
    do {                                                                                           \
        if (!interfaceThread::isCurrent())                                                         \
            qFatal("%s called off the interface thread", Q_FUNC_INFO);                             \
    } while (false)
#else
#define PLATTERLY_ASSERT_INTERFACE_THREAD() static_cast<void>(0)
#endif
