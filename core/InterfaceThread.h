#pragma once

// Methods that belong to the interface thread say so with this check. It is compiled into debug
// and sanitizer builds only, where a call from another thread stops the program with the
// method's name.
#if !defined(NDEBUG) || defined(PLATTERLY_THREAD_CHECKS)
#include <QCoreApplication>
#include <QThread>
#define PLATTERLY_ASSERT_INTERFACE_THREAD()                                                        \
    do {                                                                                           \
        if (QCoreApplication* app = QCoreApplication::instance();                                  \
            app && QThread::currentThread() != app->thread())                                      \
            qFatal("%s called off the interface thread", Q_FUNC_INFO);                             \
    } while (false)
#else
#define PLATTERLY_ASSERT_INTERFACE_THREAD() static_cast<void>(0)
#endif
