#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class FbDatabase;

// A read-only result set that fetches all of its rows when it opens and keeps them in statement
// order. An optional record filter decides which rows are visible; navigation and the current
// row only ever see accepted rows. Named parameters (":name") are bound by name.
class FbDataSet final : public QObject
{
    Q_OBJECT
public:
    using RecordFilter = std::function<void(const FbDataSet &dataSet, int row, bool &accept)>;

    explicit FbDataSet(FbDatabase &database, QObject *parent = nullptr);
    ~FbDataSet() override;

    void setSelectSQL(const QString &sql);
    void setParamInteger(const QString &name, qint32 value);

    void open();
    void close();
    bool active() const { return m_active; }

    // Rows fetched from the database, whatever the filter accepts.
    int recordCount() const { return int(m_rowCount); }
    int fieldCount() const { return m_fieldNames.size(); }
    QString fieldName(int column) const { return m_fieldNames.value(column); }
    // Case-insensitive lookup; -1 when no such field.
    int fieldIndex(const QString &name) const;

    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
    // The row's text where it is kept, valid until the data set closes or opens again; empty for a
    // null or a column of numbers.
    QStringView textView(int row, int column) const;
    // The row's value as a 32-bit integer (null as 0).
    qint32 int32Value(int row, int column) const;

    void setRecordFilter(RecordFilter filter) { m_filter = std::move(filter); }
    // Applies the record filter afresh to every row; the first accepted row becomes current.
    void refilter();
    // Shows these rows, in this order, instead of what the record filter accepts; the first becomes
    // current. The next refilter goes back to the filter and to statement order.
    void showRows(std::vector<int> rows);
    int acceptedCount() const { return int(m_accepted.size()); }
    int acceptedRow(int index) const { return m_accepted[size_t(index)]; }
    // Where a row of the result set stands among the accepted rows, -1 when it is not accepted.
    int acceptedIndexOf(int row) const;
    // Index of the current row among the accepted rows, -1 when none.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The current row's field by name, ignoring case; empty text without a current row.
    QVariant fieldByName(const QString &name) const;
    QString fieldText(const QString &name) const;

signals:
    void aboutToReset();
    void reset();
    void currentChanged(int index);

private:
    // The values of one column, kept compactly: a large list costs little more than its text.
    class Column
    {
    public:
        void append(const QVariant &value);
        void finish();

        QVariant value(size_t row) const;
        QStringView textView(size_t row) const;
        qint64 integer(size_t row) const;

    private:
        enum class Kind
        {
            Unknown, // nothing but nulls so far
            Text,
            Integer,
            Real,
            Other
        };
        void becomeOther();

        Kind m_kind = Kind::Unknown;
        size_t m_rows = 0;
        std::vector<bool> m_null;
        // Texts one after another in one buffer; each row keeps where its text ends.
        QString m_chars;
        std::vector<quint32> m_ends;
        std::vector<qint64> m_integers;
        std::vector<double> m_reals;
        std::vector<QVariant> m_others;
    };

    std::vector<int> filteredRows() const;

    FbDatabase &m_database;
    QString m_sql;
    QByteArray m_preparedSql;
    QStringList m_paramNames;
    std::vector<std::pair<QString, qint32>> m_params;
    bool m_active = false;
    QStringList m_fieldNames;
    std::vector<Column> m_columns;
    size_t m_rowCount = 0;
    RecordFilter m_filter;
    std::vector<int> m_accepted;
    // Whether m_accepted holds rows in another order than the statement's (showRows).
    bool m_ordered = false;
    int m_current = -1;
};
