// The update feed is whatever the update server, or anything between it and the player,
// sends. It goes through the update view's own check, and its text through the version
// arithmetic, which must give a defined answer for any text.
#include "core/DesktopServices.h"
#include "fuzz/FuzzSupport.h"
#include "updater/MendView.h"
#include "updater/UpdateNumbers.h"

#include <QCoreApplication>
#include <QDir>

namespace {

class FeedFetcher : public WebFetcher {
public:
    void fetch(const QUrl&, const FetchLimits&,
               std::function<void(std::optional<QByteArray>)> completion) override
    {
        completion(body);
    }
    void download(const QUrl&, const QString&, const FetchLimits&,
                  std::function<void(bool)> completion) override
    {
        completion(false);
    }
    QByteArray body;
};

class Panel : public UpdatePanel {
public:
    void makeKeyAndOrderFront() override { ++fronted; }
    void setMessage(const QString&) override {}
    void startSpinning() override {}
    void stopSpinning() override {}
    void hideInstallButton() override {}
    int fronted = 0;
};

class NoUnpacker : public Unpacker {
public:
    void unzip(const QString&, const QString&, std::function<void()> completion) override
    {
        completion();
    }
};

class NoVerifier : public BundleVerifier {
public:
    bool verify(const QString&) const override { return false; }
};

class NoTrash : public Trash {
public:
    void recycle(const QStringList&, std::function<void(bool)> completion) override
    {
        completion(false);
    }
};

class NoBrowser : public Browser {
public:
    void openUrl(const QUrl&) override {}
};

class English : public Localizer {
public:
    QString text(const char* english) const override { return QString::fromUtf8(english); }
};

struct Rig {
    Rig() { settings.server = QStringLiteral("https://updates.invalid/"); }

    // One check of the fetched feed by a view of the application at that version and system.
    bool offered(const std::optional<QString>& version, std::uint64_t system)
    {
        Panel panel;
        MendView view(
            BundleInfo{QStringLiteral("Platterly"), version, std::nullopt}, system,
            MendView::Services{settings, panel, web, unpacker, verifier, trash, browser, text});
        int finished = 0;
        QObject::connect(&view, &MendView::checkFinished, [&finished] { ++finished; });
        view.VQVers();
        if (finished != 1)
            fuzz::fail("the check did not finish exactly once");
        return panel.fronted > 0;
    }

    UpdateSettings settings;
    FeedFetcher web;
    NoUnpacker unpacker;
    NoVerifier verifier;
    NoTrash trash;
    NoBrowser browser;
    English text;
};

Rig* rig = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::quietQt();
    // Kept for the whole run; reachable, so not a leak.
    new QCoreApplication(*argc, *argv);
    rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rig->web.body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(rig->web.body);

    // The arithmetic on the raw text, as it meets the feed's strings.
    update::leadingInteger(text);
    update::versionNumber(text);
    update::minimumSystemNumber(text);
    const std::uint64_t system = update::systemNumber(text);
    update::flatName(text);
    update::pullFrom(QStringLiteral("."), text);

    rig->offered(QStringLiteral("1.2.3"), 601);
    rig->offered(text, system);
    rig->offered(std::nullopt, 0);

    // An update is never offered to a version at least as new as any the feed could name.
    if (rig->offered(QStringLiteral("99999999999999999999999"), 601))
        fuzz::fail("an update offered to the newest possible version");
    return 0;
}
