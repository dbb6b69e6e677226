#include "data/MainDataModuleUnit.h"

#include "shell/AppError.h"

#include <QStringList>

TMainDataModule *MainDataModule = nullptr;

namespace {

QString lines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *part : parts)
        list.append(QString::fromLatin1(part));
    return list.join(u'\n');
}

} // namespace

// clang-format off
const QString TMainDataModule::ListStatement = lines({
    "select",
    "cast(", "b.series ||", "case", "when b.block_no < 10 then '0' || b.block_no", "else b.block_no", "end",
    "|| '.' || a.disease_id ||", "case when a.adsign is NULL then '' else a.adsign end", "as varchar(10))",
    "as complete_code,",
    "cast(", "b.series ||", "case", "when b.block_no < 10 then '0' || b.block_no", "else b.block_no", "end",
    "|| a.disease_id ||", "case when a.adsign is NULL then '' else a.adsign end", "as varchar(10))",
    "as plain_code,",
    "a.name,", "a.block as block",
    "from diseases a", "join blocks b on a.block = b.id",
    "union",
    "select",
    "cast(", "series ||", "case", "when block_no < 10 then '0' || block_no", "else block_no", "end",
    "as varchar(10))", ",",
    "cast(", "series ||", "case", "when block_no < 10 then '0' || block_no", "else block_no", "end",
    "as varchar(10))", ",",
    "title,", "id",
    "from blocks", "where", "series is not null", "and", "id not in (select block from diseases)",
    "order by 1",
});
// clang-format on

const QString TMainDataModule::TreeStatement =
    QStringLiteral("select complete_diseases_tree.*, 0 as img_idx from complete_diseases_tree order by "
                   "order_field, original_id "
                   "nulls first");

const QString TMainDataModule::ChildrenStatement =
    QStringLiteral("select oid from getchildrenblocks(:selected_item)");

TMainDataModule::TMainDataModule(QObject *parent)
    : QObject(parent), ReadTransaction(Database.transaction()), Query(Database, this),
      BlocksTree(Database, this), QueryChildren(Database, this)
{
    Database.setDBName(QStringLiteral("nosolex.gdb"));
    Database.setConnectParams(QStringLiteral("SYSDBA"), QStringLiteral("quillbarn"), 1);
    Database.AfterConnect = [this] { DatabaseAfterConnect(); };
    Database.BeforeDisconnect = [this] {
        Query.close();
        BlocksTree.close();
        QueryChildren.close();
    };

    Query.setSelectSQL(ListStatement);
    Query.setRecordFilter(
        [this](const FbDataSet &dataSet, int row, bool &accept) { QueryFilterRecord(dataSet, row, accept); });
    BlocksTree.setSelectSQL(TreeStatement);
    QueryChildren.setSelectSQL(ChildrenStatement);
}

TMainDataModule::~TMainDataModule()
{
    if (MainDataModule == this)
        MainDataModule = nullptr;
}

void TMainDataModule::DatabaseAfterConnect()
{
    ReadTransaction.start(true);
    Query.open();
    BlocksTree.open();
}

const SearchPattern &TMainDataModule::currentPattern()
{
    // The box's text is read at every evaluation; the pattern is only rebuilt when it changed. The
    // box hands out the same shared text until it is edited, so comparing where the characters lie
    // spares comparing a long paste character by character for every row.
    const QString text = m_searchText ? m_searchText() : QString();
    const QString &current = m_pattern.text();
    const bool same =
        (text.size() == current.size() && text.constData() == current.constData()) || text == current;
    if (!same)
        m_pattern = SearchPattern(text);
    return m_pattern;
}

void TMainDataModule::QueryFilterRecord(const FbDataSet &DataSet, int row, bool &Accept)
{
    const SearchPattern &pattern = currentPattern();
    const FilterRow filterRow{DataSet.asciiLowerText(row, 0), DataSet.asciiLowerText(row, 2),
                              DataSet.int32Value(row, 3)};
    Accept = recordAccepted(pattern, filterRow, FilterBlockIds);
}

void TMainDataModule::SetBlockRestriction()
{
    const QVariant id = BlocksTree.fieldByName(QStringLiteral("ID"));
    if (id.isNull() || (id.typeId() == QMetaType::QString && id.toString().isEmpty())) {
        FilterBlockIds.clear();
        return;
    }
    QueryChildren.close();
    QueryChildren.setParamInteger(QStringLiteral("selected_item"), qint32(id.toLongLong()));
    // Opening fetches every row, so an error leaves FilterBlockIds as it was.
    QueryChildren.open();
    const int oid = QueryChildren.fieldIndex(QStringLiteral("OID"));
    QList<qint32> ids;
    ids.reserve(QueryChildren.recordCount());
    for (int r = 0; r < QueryChildren.recordCount(); ++r)
        ids.append(qint32(QueryChildren.value(r, oid).toLongLong()));
    FilterBlockIds = std::move(ids);
}

void TMainDataModule::Refilter()
{
    Query.refilter();
}
