#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The whole numbers the update check compares, and the name forms the update server uses.
// Pure functions: every input, however malformed, gives a defined answer. Values too large
// for the integer type saturate instead of overflowing.
namespace update {

// The text's leading decimal integer: leading white space skipped, an optional sign, then
// the digits up to the first other character; 0 without digits ("12b3" gives 12).
std::int64_t leadingInteger(QStringView text);

// The source with every literal, case-sensitive occurrence of `remove` taken out; none for none.
std::optional<QString> pullFrom(const QString& remove, const std::optional<QString>& source);

// A version text with its dots taken out, read as one integer ("1.2.3" gives 123); 0 for none.
std::int64_t versionNumber(const std::optional<QString>& version);

// Major x 100 + minor of a "dots" text, pieces after the second dot ignored; 0 for none.
// Unsigned on purpose: a negative result turns into a huge minimum that no system reaches.
std::uint64_t minimumSystemNumber(const std::optional<QString>& dots);

// Major x 100 + minor of a release text such as a kernel release ("6.1.0-18-amd64" gives 601).
std::uint64_t systemNumber(const QString& release);

// The name in lower case without " " and "'" ("Ann's Deck" gives "annsdeck").
QString flatName(const QString& name);

// Whether the feed offers this application an update: the first element whose "name" equals
// the bundle name decides, by minimum system (at least) and version (strictly newer). A feed
// that is not an array, elements that are not objects and values that are not strings count
// as nothing there.
bool offersUpdate(const QJsonValue& feed, const std::optional<QString>& bundleName,
                  std::int64_t installedVersion, std::uint64_t system);

} // namespace update
