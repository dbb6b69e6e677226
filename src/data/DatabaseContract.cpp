#include "data/DatabaseContract.h"

#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"

namespace DatabaseContract {

QString databaseFileName()
{
    return QStringLiteral("nosolex.gdb");
}

QString builtInUser()
{
    return QStringLiteral("SYSDBA");
}

QString builtInPassword()
{
    return QStringLiteral("quillbarn");
}

QString allChaptersTitle()
{
    return QStringLiteral("Toate capitolele");
}

QString categoryTitlesStatement()
{
    return QStringLiteral("select series, block_no, title from blocks"
                          " where series is not null and id in (select block from diseases)");
}

QStringList schemaStatements()
{
    // Chapters and groups form the tree; the last node lifts the group restriction and sorts after
    // every chapter, so the first node opened at start is chapter I.
    const QString treeView =
        QStringLiteral("create view complete_diseases_tree (id, parent, title, order_field, original_id) as"
                       "  select id, coalesce(parent_id, -1), title, order_field, id from blocks"
                       "  where series is null"
                       "  union all"
                       "  select cast(null as integer), -1, cast('%1' as varchar(255)), 2147483647,"
                       "         cast(null as integer) from rdb$database")
            .arg(allChaptersTitle());
    return {
        QStringLiteral("create table blocks ("
                       "  id integer not null primary key,"
                       "  parent_id integer,"
                       "  series varchar(1),"
                       "  block_no integer,"
                       "  title varchar(255) not null,"
                       "  order_field integer not null)"),
        QStringLiteral("create index blocks_parent on blocks (parent_id)"),
        QStringLiteral("create table diseases ("
                       "  id integer not null primary key,"
                       "  block integer not null references blocks (id),"
                       "  disease_id varchar(1) not null,"
                       "  adsign varchar(9),"
                       "  name varchar(255) not null)"),
        QStringLiteral("create index diseases_block on diseases (block)"),
        treeView,
        // Every category below a node, at any depth, in code order.
        QStringLiteral("create procedure getchildrenblocks (selected_item integer) returns (oid integer) as "
                       "begin "
                       "  for with recursive below as ("
                       "        select id, series from blocks where id = :selected_item"
                       "        union all"
                       "        select b.id, b.series from blocks b join below on b.parent_id = below.id)"
                       "      select id from below where series is not null order by id"
                       "      into :oid do suspend; "
                       "end"),
    };
}

bool tableExists(FbTransaction &transaction, const char *name)
{
    FbStatement statement(transaction);
    statement.prepare(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = ?"));
    statement.setText(0, QString::fromLatin1(name));
    statement.execute();
    const bool exists = statement.fetch() && statement.value(0).toLongLong() > 0;
    statement.closeCursor();
    return exists;
}

QString digestTableStatement(const char *table)
{
    return QStringLiteral("create table %1 (digest varchar(64) not null)").arg(QLatin1String(table));
}

QStringList nodeAnswersSchemaStatements()
{
    return {
        QStringLiteral("create table %1 (node integer not null, answer varchar(32) not null)")
            .arg(QLatin1String(NodeAnswersTableName)),
        QStringLiteral("create table %1 (name varchar(63) not null, digest varchar(32) not null)")
            .arg(QLatin1String(CodeDigestTableName)),
    };
}

QStringList listTableSchemaStatements()
{
    // The columns as the list statement types them; none refuses a null, which the digest then
    // tells apart from an empty text as it does for the statement.
    return {QStringLiteral("create table %1 ("
                           "  list_row integer not null primary key,"
                           "  complete_code varchar(%2),"
                           "  plain_code varchar(%2),"
                           "  name varchar(%3),"
                           "  block integer)")
                .arg(QLatin1String(ListTableName))
                .arg(MaxCodeLength)
                .arg(MaxTitleLength)};
}

QString listTableInsert()
{
    return QStringLiteral(
               "insert into %1 (list_row, complete_code, plain_code, name, block) values (?, ?, ?, ?, ?)")
        .arg(QLatin1String(ListTableName));
}

QStringList notesSchemaStatements()
{
    // The notes' text (data/NoteText.h) cut into pieces, read whole and in order: a few large rows
    // cost the engine and the start far less than a row per rubric would.
    return {QStringLiteral("create table notes ("
                           "  piece integer not null primary key,"
                           "  content varchar(8000) not null)")};
}

int notesPieceLength()
{
    return 8000;
}

QString notesStatement()
{
    return QStringLiteral("select content from notes order by piece");
}

} // namespace DatabaseContract

namespace {

QString lines(const QStringList &parts)
{
    return parts.join(u'\n');
}

QStringList lines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *part : parts)
        list.append(QString::fromLatin1(part));
    return list;
}

// The start of a code: the cast of the series letter and the block number in two digits, of the
// blocks row the prefix names ("b." or none).
QStringList seriesAndBlockNumber(QLatin1String prefix)
{
    const QString number = prefix + QLatin1String("block_no");
    return {QStringLiteral("cast("),          prefix + QLatin1String("series ||"),
            QStringLiteral("case"),           QStringLiteral("when %1 < 10 then '0' || %1").arg(number),
            QStringLiteral("else ") + number, QStringLiteral("end")};
}

} // namespace

// Each disease's code with and without its dot, and its name; then each group that holds no
// disease, as a row of its own with its code and title.
const QString TMainDataModule::ListStatement =
    lines(lines({"select"}) + seriesAndBlockNumber(QLatin1String("b.")) +
          lines({"|| '.' || a.disease_id ||", "case when a.adsign is NULL then '' else a.adsign end",
                 "as varchar(10))", "as complete_code,"}) +
          seriesAndBlockNumber(QLatin1String("b.")) +
          lines({"|| a.disease_id ||", "case when a.adsign is NULL then '' else a.adsign end",
                 "as varchar(10))", "as plain_code,", "a.name,", "a.block as block", "from diseases a",
                 "join blocks b on a.block = b.id", "union", "select"}) +
          seriesAndBlockNumber(QLatin1String()) + lines({"as varchar(10))", ","}) +
          seriesAndBlockNumber(QLatin1String()) +
          lines({"as varchar(10))", ",", "title,", "id", "from blocks", "where", "series is not null", "and",
                 "id not in (select block from diseases)", "order by 1"}));

// The stored list's rows are read through its primary key, in the order the builder gave them.
const QString TMainDataModule::StoredListStatement =
    QStringLiteral("select complete_code, plain_code, name, block from %1 order by list_row")
        .arg(QLatin1String(DatabaseContract::ListTableName));

const QString TMainDataModule::TreeStatement =
    QStringLiteral("select complete_diseases_tree.*, 0 as img_idx from complete_diseases_tree order by "
                   "order_field, original_id "
                   "nulls first");

const QString TMainDataModule::ChildrenStatement =
    QStringLiteral("select oid from getchildrenblocks(:selected_item)");
