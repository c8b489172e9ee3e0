/*
 * Turns version and system texts into integers and decides from them whether a feed offers an
 * update. Both kinds of text end in leadingInteger, which builds its value with the saturating
 * helpers, so long digit runs stay ordered instead of wrapping. Missing values travel as empty
 * optionals and become 0 only at the final conversion.
 */
#include "updater/UpdateNumbers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <limits>

namespace update {
namespace {

constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? maxInt : minInt;
    return sum;
}

std::int64_t saturatingMul(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    // An overflowing product is never zero, so differing signs mean it fell below the minimum.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? minInt : maxInt;
    return product;
}

std::optional<QString> stringValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::int64_t leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Digits of a negative number are subtracted as they come: "-12" goes 0, -1, -12. This
        // reaches the minimum exactly, although its positive counterpart does not fit. Once at a
        // limit, the value stays there.
        value = saturatingAdd(saturatingMul(value, 10), negative ? -digit : digit);
    }
    return value;
}

std::optional<QString> pullFrom(const QString& remove, const std::optional<QString>& source)
{
    if (!source)
        return std::nullopt;
    QString result = *source;
    if (!remove.isEmpty())
        result.remove(remove, Qt::CaseSensitive);
    return result;
}

std::int64_t versionNumber(const std::optional<QString>& version)
{
    // Without this step the reading would stop at the first dot, and "1.2.3" would give 1.
    const std::optional<QString> digits = pullFrom(QStringLiteral("."), version);
    return digits ? leadingInteger(*digits) : 0;
}

std::uint64_t minimumSystemNumber(const std::optional<QString>& dots)
{
    if (!dots)
        return 0;
    const QStringList pieces = dots->split(u'.');
    // An empty piece counts as 0, so ".5" gives 0 x 100 + 5 = 5.
    const std::int64_t major = leadingInteger(pieces.value(0));
    const std::int64_t minor = pieces.size() > 1 ? leadingInteger(pieces.at(1)) : 0;
    // Two's-complement wrap-around, defined since C++20.
    return static_cast<std::uint64_t>(saturatingAdd(saturatingMul(major, 100), minor));
}

std::uint64_t systemNumber(const QString& release)
{
    // Sharing the feed's conversion keeps both sides of the system comparison on one scale.
    return minimumSystemNumber(release);
}

QString flatName(const QString& name)
{
    QString flat = name.toLower();
    flat.remove(u' ');
    flat.remove(u'\'');
    return flat;
}

bool offersUpdate(const QJsonValue& feed, const std::optional<QString>& bundleName,
                  std::int64_t installedVersion, std::uint64_t system)
{
    if (!feed.isArray() || !bundleName)
        return false;
    const QJsonArray elements = feed.toArray();
    for (const QJsonValue& element : elements) {
        const QJsonObject entry = element.toObject(); // empty for a non-object: no "name"
        const std::optional<QString> name = stringValue(entry, QStringLiteral("name"));
        if (!name || *name != *bundleName)
            continue;
        // The first match decides, whatever it decides.
        if (system < minimumSystemNumber(stringValue(entry, QStringLiteral("dots"))))
            return false;
        // A missing "vers" counts as 0. With 123 installed, "1.2.4" (124) is an update and "1.2.3"
        // is not.
        return installedVersion < versionNumber(stringValue(entry, QStringLiteral("vers")));
    }
    return false;
}

} // namespace update
