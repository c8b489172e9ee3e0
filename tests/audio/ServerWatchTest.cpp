// Where the sound server's socket is watched for, from the variables that libpulse reads.
#include "audio/pulse/ServerWatch.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* pulseServer; // null: unset
    const char* runtimeDir;  // null: unset
    const char* socket;      // empty: nothing to watch
};

// clang-format off
const Case cases[] = {
    {"the per-user socket by default", nullptr, "/run/user/1000", "/run/user/1000/pulse/native"},
    {"an empty PULSE_SERVER counts as unset", "", "/run/user/1000", "/run/user/1000/pulse/native"},
    {"no runtime folder, no socket", nullptr, nullptr, ""},
    {"a unix: server", "unix:/tmp/p/native", "/run/user/1000", "/tmp/p/native"},
    {"a bare path", "/tmp/p/native", nullptr, "/tmp/p/native"},
    {"the first local one of a list", "tcp:host:4713 {abc}unix:/tmp/a /tmp/b", nullptr, "/tmp/a"},
    {"a machine id before the path", "{0123abcd}/tmp/p/native", nullptr, "/tmp/p/native"},
    {"network servers only", "tcp:host:4713 otherhost", "/run/user/1000", ""},
    {"an unclosed machine id", "{0123abcd/tmp/p", nullptr, ""},
};
// clang-format on

TEST(ServerWatch, WatchesTheSocketThatTheClientWouldUse)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pulse::serverSocketPath(c.pulseServer, c.runtimeDir), c.socket);
    }
}

} // namespace
