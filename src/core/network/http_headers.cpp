/*
 * Finds and edits header entries by name without regard to case, in a list that keeps its order.
 * The initializer-list constructor goes through set(), so the last value given for a repeated name
 * wins.
 */
#include "core/network/http_headers.h"

namespace {
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

bool HttpHeaders::contains(QByteArrayView name) const
{
    return std::any_of(_entries.cbegin(), _entries.cend(), [&](const Entry& e) { return sameName(e.first, name); });
}

QByteArray HttpHeaders::value(QByteArrayView name) const
{
    for (const Entry& entry : _entries)
        if (sameName(entry.first, name))
            return entry.second;
    return {};
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    // `at` marks the first match. Later matches are removed without advancing `i`, because the
    // next entry moves into the freed place; `at` stays valid since only entries behind it go.
    qsizetype at = -1;
    for (qsizetype i = 0; i < _entries.size();) {
        if (sameName(_entries[i].first, name)) {
            if (at < 0) {
                at = i++;
                continue;
            }
            _entries.removeAt(i);
        } else {
            ++i;
        }
    }
    if (at < 0)
        _entries.append({name, value});
    else
        _entries[at] = {name, value};
}

void HttpHeaders::remove(QByteArrayView name)
{
    _entries.removeIf([&](const Entry& e) { return sameName(e.first, name); });
}
