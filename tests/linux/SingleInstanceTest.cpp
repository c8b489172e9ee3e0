#include "linux/SingleInstance.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
// What the running instance saw when it was asked to come forward: the activation token in
// its environment at that moment (where the window's activation takes it from), and the
// documents it was handed.
struct Seen {
    int activations = 0;
    QByteArray token;
    QStringList opened;
};

Seen request(const QVariantMap& platformData, const QStringList& uris)
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
    SingleInstance instance(QStringLiteral("org.platterly.Test"));
    Seen seen;
    instance.activate = [&seen] {
        ++seen.activations;
        seen.token = qgetenv("XDG_ACTIVATION_TOKEN");
    };
    instance.openFile = [&seen](const QString& path) { seen.opened << path; };
    auto* adaptor = instance.findChild<ApplicationAdaptor*>();
    if (uris.isEmpty())
        adaptor->Activate(platformData);
    else
        adaptor->Open(uris, platformData);
    // Carried out from the event loop, not within the call.
    EXPECT_EQ(seen.activations, 0);
    QCoreApplication::processEvents();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    return seen;
}
} // namespace

TEST(SingleInstance, TheLaunchsActivationTokenIsPresentedWhenTheWindowComesForward)
{
    const QVariantMap withToken{{QStringLiteral("activation-token"), QStringLiteral("t-1")}};
    // clang-format off
    struct Case {
        const char* what;
        QVariantMap platformData;
        QStringList uris;
        QByteArray token;
        QStringList opened;
    } cases[] = {
        {.what = "open with a token", .platformData = withToken,
         .uris = {QStringLiteral("file:///music/A%20B.album")}, .token = "t-1",
         .opened = {QStringLiteral("/music/A B.album")}},
        {.what = "activate with a token", .platformData = withToken, .uris = {}, .token = "t-1",
         .opened = {}},
        // A launch from a terminal has none: the environment is left as it was.
        {.what = "activate without one", .platformData = {}, .uris = {}, .token = "", .opened = {}},
        {.what = "an empty token",
         .platformData = {{QStringLiteral("activation-token"), QString()}}, .uris = {},
         .token = "", .opened = {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Seen seen = request(c.platformData, c.uris);
        EXPECT_EQ(seen.activations, 1) << c.what;
        EXPECT_EQ(seen.token, c.token) << c.what;
        EXPECT_EQ(seen.opened, c.opened) << c.what;
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
            << c.what << ": not left for the programs the player starts";
    }
}
