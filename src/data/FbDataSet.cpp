/*
 * Keeps a whole query result in memory and decides which of its rows are visible. setSelectSQL
 * turns ":name" placeholders into "?" and remembers the names in order. setParamInteger records
 * values, and open binds them by name, fetches every row into typed columns, and only then swaps
 * them in between aboutToReset and reset. The record filter or showRows then picks the accepted
 * rows, and the current index always points into that accepted list rather than into the raw rows.
 */
#include "data/FbDataSet.h"

#include "data/FbDatabase.h"
#include "shell/AppError.h"

#include <algorithm>
#include <limits>

namespace {

// Firebird's DSQL knows only "?" placeholders: ":name" outside quotes becomes "?", and the names
// are kept in order of appearance.
QByteArray placeholdersFor(const QString &sql, QStringList &names)
{
    // Worked example: "WHERE ID = :node AND T = ':x'" becomes "WHERE ID = ? AND T = ':x'" with
    // names ["node"], because the colon inside quotes is copied as text. A doubled quote ('')
    // closes and reopens the quote, so it stays text too.
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
                ++end;
            names.append(sql.mid(i + 1, end - i - 1));
            out += u'?';
            // Skips past the name; the loop's ++i then lands on the first character after it.
            i = end - 1;
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

} // namespace

FbDataSet::FbDataSet(FbDatabase &database, QObject *parent) : QObject(parent), m_database(database) {}

FbDataSet::~FbDataSet() = default;

void FbDataSet::setSelectSQL(const QString &sql)
{
    m_sql = sql;
    m_paramNames.clear();
    // A name used twice appears twice here, so both "?" marks get the same value in open.
    m_preparedSql = placeholdersFor(sql, m_paramNames);
}

void FbDataSet::setParamInteger(const QString &name, qint32 value)
{
    for (auto &param : m_params) {
        if (param.first.compare(name, Qt::CaseInsensitive) == 0) {
            param.second = value;
            return;
        }
    }
    // Names are matched without regard to case, so setting "Node" after "node" replaces the value
    // instead of adding a second entry.
    m_params.emplace_back(name, value);
}

void FbDataSet::open()
{
    if (m_active)
        return;
    FbStatement statement(m_database.transaction());
    statement.prepare(QString::fromUtf8(m_preparedSql));
    for (int i = 0; i < m_paramNames.size(); ++i) {
        const auto param = std::find_if(m_params.begin(), m_params.end(), [&](const auto &p) {
            return p.first.compare(m_paramNames[i], Qt::CaseInsensitive) == 0;
        });
        // A placeholder whose name was never set is bound as null rather than failing.
        if (param == m_params.end())
            statement.setNull(i);
        else
            statement.setInteger(i, param->second);
    }
    statement.execute();

    // All rows are fetched before aboutToReset is emitted, so an engine error thrown here leaves
    // the previous result and the views on it untouched.
    QStringList names;
    for (int c = 0; c < statement.columnCount(); ++c)
        names.append(statement.columnName(c));
    std::vector<Column> columns(size_t(names.size()));
    size_t rows = 0;
    while (statement.fetch()) {
        for (int c = 0; c < names.size(); ++c)
            columns[size_t(c)].append(statement.value(c));
        ++rows;
    }
    for (Column &column : columns)
        column.finish();

    emit aboutToReset();
    m_fieldNames = names;
    m_columns = std::move(columns);
    m_rowCount = rows;
    m_active = true;
    m_accepted = filteredRows();
    m_ordered = false;
    // open emits reset but not currentChanged; listeners learn the new current row from reset.
    m_current = m_accepted.empty() ? -1 : 0;
    emit reset();
}

void FbDataSet::close()
{
    if (!m_active)
        return;
    emit aboutToReset();
    m_active = false;
    m_columns.clear();
    m_rowCount = 0;
    m_accepted.clear();
    m_ordered = false;
    m_current = -1;
    emit reset();
}

int FbDataSet::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant FbDataSet::value(int row, int column) const
{
    return m_columns[size_t(column)].value(size_t(row));
}

QString FbDataSet::text(int row, int column) const
{
    const QVariant v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}

QStringView FbDataSet::textView(int row, int column) const
{
    return m_columns[size_t(column)].textView(size_t(row));
}

qint32 FbDataSet::int32Value(int row, int column) const
{
    return qint32(m_columns[size_t(column)].integer(size_t(row)));
}

void FbDataSet::Column::append(const QVariant &value)
{
    // A column's kind is fixed by its first non-null value. Earlier rows, all null, get zero
    // placeholders through assign(m_rows, …), so each storage vector stays one entry per row.
    const bool null = value.isNull();
    if (m_kind == Kind::Unknown && !null) {
        switch (value.typeId()) {
        case QMetaType::QString:
            m_kind = Kind::Text;
            m_ends.assign(m_rows, 0);
            break;
        case QMetaType::LongLong:
            m_kind = Kind::Integer;
            m_integers.assign(m_rows, 0);
            break;
        case QMetaType::Double:
            m_kind = Kind::Real;
            m_reals.assign(m_rows, 0);
            break;
        default:
            m_kind = Kind::Other;
            m_others.assign(m_rows, QVariant());
            break;
        }
    }
    // A column holds values of one type; anything else is kept as it came.
    const QMetaType::Type expected = m_kind == Kind::Text      ? QMetaType::QString
                                     : m_kind == Kind::Integer ? QMetaType::LongLong
                                     : m_kind == Kind::Real    ? QMetaType::Double
                                                               : QMetaType::UnknownType;
    if (!null && expected != QMetaType::UnknownType && value.typeId() != expected)
        becomeOther();

    // m_null gets an entry for every row of every kind, so an Unknown row reads back as null from
    // value.
    m_null.push_back(null);
    switch (m_kind) {
    case Kind::Unknown:
        break;
    case Kind::Text: {
        if (!null)
            m_chars.append(value.toString());
        if (quint64(m_chars.size()) > std::numeric_limits<quint32>::max())
            throw AppError(QStringLiteral("The result holds more text than can be kept"));
        // m_ends gets an entry for null rows as well, equal to the previous end. Example: "ab",
        // null, "c" gives chars "abc" and ends [2, 2, 3], so row 1 has an empty view and row 2
        // runs from 2 to 3.
        m_ends.push_back(quint32(m_chars.size()));
        break;
    }
    case Kind::Integer:
        m_integers.push_back(null ? 0 : value.toLongLong());
        break;
    case Kind::Real:
        m_reals.push_back(null ? 0 : value.toDouble());
        break;
    case Kind::Other:
        m_others.push_back(value);
        break;
    }
    ++m_rows;
}

void FbDataSet::Column::becomeOther()
{
    // The old values are read through value(r) while m_kind still names the old storage, so the
    // copy must happen before the buffers are cleared and the kind is changed.
    std::vector<QVariant> others;
    others.reserve(m_rows + 1);
    for (size_t r = 0; r < m_rows; ++r)
        others.push_back(value(r));
    m_chars.clear();
    m_ends.clear();
    m_integers.clear();
    m_reals.clear();
    m_others = std::move(others);
    m_kind = Kind::Other;
}

void FbDataSet::Column::finish()
{
    // The buffers grew in steps while the rows came; what they kept in reserve goes back.
    m_chars.squeeze();
    m_ends.shrink_to_fit();
    m_integers.shrink_to_fit();
    m_reals.shrink_to_fit();
    m_others.shrink_to_fit();
    m_null.shrink_to_fit();
}

QVariant FbDataSet::Column::value(size_t row) const
{
    if (m_null[row])
        return {};
    switch (m_kind) {
    case Kind::Unknown:
        return {};
    case Kind::Text:
        return textView(row).toString();
    case Kind::Integer:
        return m_integers[row];
    case Kind::Real:
        return m_reals[row];
    case Kind::Other:
        return m_others[row];
    }
    return {};
}

QStringView FbDataSet::Column::textView(size_t row) const
{
    if (m_kind != Kind::Text)
        return {};
    const quint32 *ends = m_ends.data();
    // Row 0 starts at 0; every other row starts where the previous one ended.
    const quint32 begin = row == 0 ? 0 : ends[row - 1];
    return {m_chars.constData() + begin, qsizetype(ends[row] - begin)};
}

qint64 FbDataSet::Column::integer(size_t row) const
{
    switch (m_kind) {
    case Kind::Integer:
        return m_integers[row];
    case Kind::Unknown:
        return 0;
    default:
        // Text, Real and Other go through QVariant conversion, so a text that is not a number
        // gives 0 and a real is truncated.
        return value(row).toLongLong();
    }
}

std::vector<int> FbDataSet::filteredRows() const
{
    std::vector<int> accepted;
    // Rows are tested in ascending order, so m_accepted comes out sorted; acceptedIndexOf relies
    // on this when m_ordered is false.
    accepted.reserve(m_rowCount);
    for (size_t r = 0; r < m_rowCount; ++r) {
        bool accept = true;
        if (m_filter)
            m_filter(*this, int(r), accept);
        if (accept)
            accepted.push_back(int(r));
    }
    return accepted;
}

void FbDataSet::refilter()
{
    if (!m_active)
        return;
    // Filtered into a fresh list first: an error in the filter leaves the visible rows as they were.
    std::vector<int> accepted = filteredRows();
    emit aboutToReset();
    m_accepted = std::move(accepted);
    m_ordered = false;
    m_current = m_accepted.empty() ? -1 : 0;
    emit reset();
    emit currentChanged(m_current);
}

void FbDataSet::showRows(std::vector<int> rows)
{
    if (!m_active)
        return;
    // Rows outside the fetched range are dropped. Duplicates and order are kept, which is why
    // lookups then need the linear search.
    std::erase_if(rows, [this](int row) { return row < 0 || size_t(row) >= m_rowCount; });
    emit aboutToReset();
    m_accepted = std::move(rows);
    m_ordered = true;
    m_current = m_accepted.empty() ? -1 : 0;
    emit reset();
    emit currentChanged(m_current);
}

int FbDataSet::acceptedIndexOf(int row) const
{
    if (m_ordered) {
        const auto found = std::find(m_accepted.cbegin(), m_accepted.cend(), row);
        return found == m_accepted.cend() ? -1 : int(found - m_accepted.cbegin());
    }
    // Binary search is valid only for the sorted list built by filteredRows.
    const auto found = std::lower_bound(m_accepted.cbegin(), m_accepted.cend(), row);
    return found != m_accepted.cend() && *found == row ? int(found - m_accepted.cbegin()) : -1;
}

void FbDataSet::setCurrentIndex(int index)
{
    // Out-of-range indexes are clamped: with three accepted rows, 5 becomes 2 and -4 becomes 0. No
    // signal is emitted when the clamped index equals the current one.
    if (m_accepted.empty())
        index = -1;
    else
        index = std::clamp(index, 0, int(m_accepted.size()) - 1);
    if (index == m_current)
        return;
    m_current = index;
    emit currentChanged(m_current);
}

QVariant FbDataSet::fieldByName(const QString &name) const
{
    const int column = fieldIndex(name);
    // An unknown field throws even when there is no current row, so a misspelt name is reported
    // whatever the state.
    if (column < 0)
        throw AppError(QStringLiteral("Field '%1' not found").arg(name));
    if (m_current < 0)
        return QString();
    return value(m_accepted[size_t(m_current)], column);
}

QString FbDataSet::fieldText(const QString &name) const
{
    const QVariant v = fieldByName(name);
    return v.isNull() ? QString() : v.toString();
}
