#pragma once

#include <thread>

// Reads the desktop's font configuration on a thread of its own while the application
// connects to the display. It is the slowest part of the first text a window shows, and it
// needs no display.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp() { wait(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Call before the first text is laid out: the configuration is then read once, not twice.
    void wait();

private:
    std::thread thread_;
};
