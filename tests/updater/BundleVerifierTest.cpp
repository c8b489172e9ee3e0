/*
 * Tests reading a manifest and checking a whole bundle against its signed manifest, each with a
 * table of named cases. In the bundle table every row gets a fresh bundle signed as version 2.0.0,
 * applies one change to it and hands it to a verifier for version 1.0.0, so a refusal comes from
 * that one change. The steps therefore run in a fixed order: write, sign, change, verify. The last
 * checks reuse the bundle of the intact row.
 */
#include "support/BundleFixture.h"
#include "support/TempHome.h"
#include "updater/Manifest.h"
#include "updater/SignedBundleVerifier.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char appId[] = "org.platterly.Test";
}

TEST(Manifest, StrictReading)
{
    const std::string hash(64, 'a');
    // A valid start shared by most rows, which add a single bad line to it. The accepted text
    // below shows that the start itself is not what makes them fail.
    const std::string head = "platterly-manifest 1\napp x\nversion 2\n";
    // An entry is kind, mode, hash, size and path; a folder has a dash for hash and size. The
    // entries are in path order, bin before bin/p.
    EXPECT_TRUE(manifest::parse(head + "d 0755 - - bin\nf 0755 " + hash + " 5 bin/p\n"));
    const struct {
        const char* name;
        std::string text;
    } bad[] = {
        {"no final line end", head + "d 0755 - - bin"},
        {"other header", "platterly-manifest 2\napp x\nversion 2\n"},
        {"no app", "platterly-manifest 1\nversion 2\n"},
        {"parent component", head + "f 0644 " + hash + " 5 ../x\n"},
        {"inner parent component", head + "f 0644 " + hash + " 5 a/../../x\n"},
        {"absolute", head + "f 0644 " + hash + " 5 /etc/x\n"},
        {"empty component", head + "f 0644 " + hash + " 5 a//x\n"},
        {"dot component", head + "f 0644 " + hash + " 5 ./x\n"},
        {"control character", head + "f 0644 " + hash + " 5 a\tb\n"},
        {"unsorted", head + "d 0755 - - b\nd 0755 - - a\n"},
        {"duplicate", head + "d 0755 - - a\nd 0755 - - a\n"},
        {"lists its own manifest", head + "f 0644 " + hash + " 5 MANIFEST\n"},
        {"other mode", head + "f 0777 " + hash + " 5 x\n"},
        {"folder with a hash", head + "d 0755 " + hash + " - x\n"},
        {"short hash", head + "f 0644 abc 5 x\n"},
        {"upper-case hash", head + "f 0644 " + std::string(64, 'A') + " 5 x\n"},
        {"size with a sign", head + "f 0644 " + hash + " +5 x\n"},
        {"size too large", head + "f 0644 " + hash + " 99999999999999999999 x\n"},
        {"link kind", head + "l 0644 " + hash + " 5 x\n"},
    };
    // EXPECT lets the loop go on after a failure, and the name tells which row it was.
    for (const auto& row : bad)
        EXPECT_FALSE(manifest::parse(row.text)) << row.name;
}

TEST(BundleVerifier, TamperTable)
{
    const signer::KeyPair keys = signer::makeKeyPair();
    // A proper key pair the verifier does not know, so the row that uses it has a well-formed
    // signature by the wrong key.
    const signer::KeyPair otherKeys = signer::makeKeyPair();
    QTemporaryDir outside;
    // The same text that writeBundle is given for the player, so a link to this file cannot be
    // refused for its content, only for being a link.
    fixture::writeFile(outside.filePath(QStringLiteral("player")), "new player");

    using Step = std::function<void(const QString& root)>;
    // Makes a step that signs the bundle again, so that only key, application or version differ.
    // These are captured by value because the step runs after this call has returned.
    auto resign = [&](const std::string& key, const char* id, const char* version) {
        return
            [&, key, id, version](const QString& root) { fixture::sign(root, key, id, version); };
    };
    // Makes a step that puts a link at name. Whatever file is there goes first, since symlink does
    // not replace; for a new name such as /lib/escape the removal does nothing.
    auto link = [](const QString& target, const QString& name) {
        return [target, name](const QString& root) {
            QFile::remove(root + name);
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(root + name).constData()),
                      0);
        };
    };
    const struct {
        const char* name;
        Step change; // after a good signature
        bool accepted;
    } rows[] = {
        {"intact", [](const QString&) {}, true},
        {"flipped byte",
         [](const QString& r) {
             // As long as "new player", ten bytes, so the size still matches and only the hash can
             // tell.
             fixture::writeFile(r + QStringLiteral("/bin/platterly"), "new plbyer");
         },
         false},
        {"longer file",
         [](const QString& r) {
             fixture::writeFile(r + QStringLiteral("/share/notes.txt"), "What is new.\n!");
         },
         false},
        {"extra file",
         [](const QString& r) { fixture::writeFile(r + QStringLiteral("/lib/libevil.so"), "x"); },
         false},
        {"extra hidden file",
         [](const QString& r) { fixture::writeFile(r + QStringLiteral("/.qt.conf"), "x"); }, false},
        {"extra folder", [](const QString& r) { QDir().mkpath(r + QStringLiteral("/plugins")); },
         false},
        {"missing file",
         [](const QString& r) { QFile::remove(r + QStringLiteral("/share/notes.txt")); }, false},
        {"missing folder", [](const QString& r) { QDir().rmdir(r + QStringLiteral("/lib")); },
         false},
        {"file turned into a link outside",
         link(outside.filePath(QStringLiteral("player")), QStringLiteral("/bin/platterly")), false},
        {"link to a folder outside", link(outside.path(), QStringLiteral("/lib/escape")), false},
        {"fifo",
         [](const QString& r) {
             ::mkfifo(QFile::encodeName(r + QStringLiteral("/lib/fifo")).constData(), 0644);
         },
         false},
        {"other key", resign(otherKeys.secretKey, appId, "2.0.0"), false},
        {"other application", resign(keys.secretKey, "org.example.Other", "2.0.0"), false},
        {"same version", resign(keys.secretKey, appId, "1.0.0"), false},
        {"older version", resign(keys.secretKey, appId, "0.9"), false},
        {"missing manifest",
         [](const QString& r) { QFile::remove(r + QStringLiteral("/MANIFEST")); }, false},
        {"missing signature",
         [](const QString& r) { QFile::remove(r + QStringLiteral("/MANIFEST.sig")); }, false},
        {"short signature",
         [](const QString& r) { QFile::resize(r + QStringLiteral("/MANIFEST.sig"), 63); }, false},
        {"manifest grown by a byte",
         [](const QString& r) {
             QFile f(r + QStringLiteral("/MANIFEST"));
             // The file is flushed and closed when f goes out of scope, before the verifier reads
             // it.
             f.open(QIODevice::Append);
             f.write("\n");
         },
         false},
        {"manifest is a link",
         [&](const QString& r) {
             // Copied before the link step removes the original. The link then leads to the
             // genuine manifest text, so only its being a link is wrong.
             QFile::copy(r + QStringLiteral("/MANIFEST"),
                         outside.filePath(QStringLiteral("MANIFEST")));
             link(outside.filePath(QStringLiteral("MANIFEST")), QStringLiteral("/MANIFEST"))(r);
         },
         false},
    };

    TempHome home;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a folder named after it, so no row sees what another changed.
        const QString root =
            home.file(QString::fromLatin1(row.name) + QStringLiteral("/Platterly.app"));
        fixture::writeBundle(root, "new player");
        ASSERT_TRUE(fixture::sign(root, keys.secretKey, appId, "2.0.0"));
        // Modes as an archive tool might leave them; the signed ones come back.
        QFile::setPermissions(root + QStringLiteral("/share/notes.txt"),
                              QFile::ReadOwner | QFile::WriteOwner);
        row.change(root);
        SignedBundleVerifier verifier(keys.publicKey, appId, QStringLiteral("1.0.0"));
        EXPECT_EQ(verifier.verify(root), row.accepted);
        if (row.accepted) {
            // Zeroed, so that a failed stat shows mode 0 and fails the comparison.
            struct stat status {};
            ::stat(QFile::encodeName(root + QStringLiteral("/share/notes.txt")).constData(),
                   &status);
            // The mask drops the file type bits: 0100644 becomes 0644. The file was set to 0600
            // above, so 0644 shows that verify restored the signed mode.
            EXPECT_EQ(status.st_mode & 07777, 0644u);
            ::stat(QFile::encodeName(root + QStringLiteral("/bin/platterly")).constData(), &status);
            EXPECT_EQ(status.st_mode & 07777, 0755u);
        }
    }

    // The bundle itself must be a folder, not a link to one.
    const QString real = home.file(QStringLiteral("intact/Platterly.app"));
    // Leads to the bundle the intact row had accepted, so the link is the only reason for the
    // refusal. This depends on that row's name.
    const QString linked = home.file(QStringLiteral("Linked.app"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(linked).constData()),
              0);
    EXPECT_FALSE(
        SignedBundleVerifier(keys.publicKey, appId, QStringLiteral("1.0.0")).verify(linked));
    // Without a key nothing is accepted.
    EXPECT_FALSE(SignedBundleVerifier({}, appId, QStringLiteral("1.0.0")).verify(real));
}
