#include "data/FbDataSet.h"

#include "data/PrivateDatabaseCopy.h"
#include "data/RecordFilter.h"
#include "shell/AppError.h"

namespace {

// Firebird's DSQL knows only "?" placeholders: ":name" outside quotes becomes "?", and the names
// are kept in order of appearance.
QByteArray placeholdersFor(const QString &sql, QStringList &names)
{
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
        if (param == m_params.end())
            statement.setNull(i);
        else
            statement.setInteger(i, param->second);
    }
    statement.execute();

    QStringList names;
    for (int c = 0; c < statement.columnCount(); ++c)
        names.append(statement.columnName(c));
    std::vector<QVariant> values;
    size_t rows = 0;
    while (statement.fetch()) {
        for (int c = 0; c < names.size(); ++c)
            values.push_back(statement.value(c));
        ++rows;
    }

    emit aboutToReset();
    m_fieldNames = names;
    m_values = std::move(values);
    m_rowCount = rows;
    m_folded.clear();
    m_folded.resize(size_t(names.size()));
    m_integers.clear();
    m_integers.resize(size_t(names.size()));
    m_active = true;
    m_accepted = filteredRows();
    m_current = m_accepted.empty() ? -1 : 0;
    emit reset();
}

void FbDataSet::close()
{
    if (!m_active)
        return;
    emit aboutToReset();
    m_active = false;
    m_values.clear();
    m_rowCount = 0;
    m_folded.clear();
    m_integers.clear();
    m_accepted.clear();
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

QString FbDataSet::text(int row, int column) const
{
    const QVariant &v = value(row, column);
    return v.isNull() ? QString() : v.toString();
}

const QString &FbDataSet::asciiLowerText(int row, int column) const
{
    auto &cache = m_folded[size_t(column)];
    if (!cache) {
        cache = std::make_unique<std::vector<QString>>(m_rowCount);
        for (size_t r = 0; r < m_rowCount; ++r)
            (*cache)[r] = asciiLowered(text(int(r), column));
    }
    return (*cache)[size_t(row)];
}

std::vector<int> FbDataSet::filteredRows() const
{
    std::vector<int> accepted;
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

qint32 FbDataSet::int32Value(int row, int column) const
{
    auto &cache = m_integers[size_t(column)];
    if (!cache) {
        cache = std::make_unique<std::vector<qint32>>(m_rowCount);
        for (size_t r = 0; r < m_rowCount; ++r)
            (*cache)[r] = qint32(value(int(r), column).toLongLong());
    }
    return (*cache)[size_t(row)];
}

void FbDataSet::refilter()
{
    if (!m_active)
        return;
    // Filtered into a fresh list first: an error in the filter leaves the visible rows as they were.
    std::vector<int> accepted = filteredRows();
    emit aboutToReset();
    m_accepted = std::move(accepted);
    m_current = m_accepted.empty() ? -1 : 0;
    emit reset();
    emit currentChanged(m_current);
}

void FbDataSet::setCurrentIndex(int index)
{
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

void FbDatabase::setDBName(const QString &name)
{
    if (name == m_dbName)
        return;
    if (connected())
        throw AppError(QStringLiteral("Cannot perform operation -- DB is currently open."));
    m_dbName = name;
}

void FbDatabase::setConnectParams(const QString &user, const QString &password, int dialect)
{
    m_user = user;
    m_password = password;
    m_dialect = dialect;
}

void FbDatabase::setConnected(bool connected)
{
    if (connected == this->connected())
        return;
    if (connected) {
        attachPrivately(m_connection, m_dbName, m_user, m_password, m_dialect, m_role);
        if (AfterConnect)
            AfterConnect();
        return;
    }
    if (BeforeDisconnect)
        BeforeDisconnect();
    if (m_transaction->isActive())
        m_transaction->rollback();
    m_connection.detach();
}
