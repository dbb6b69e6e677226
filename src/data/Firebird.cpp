#include "data/Firebird.h"

#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"
#include "shell/PrivateDirectory.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes 0x80..0xFF of code page 1250; U+FFFD where the code page leaves a byte undefined.
constexpr char16_t Cp1250High[128] = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, 0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr short CharsetNone = 0;
constexpr short CharsetOctets = 1;

// The embedded engine keeps its lock files in /tmp/firebird by default, a shared place where
// another user could hold or redirect them: the program keeps them in the user's private
// directory unless FIREBIRD_LOCK says otherwise. Without such a directory the engine is not
// started at all, and the reason is the connection's error.
void prepareLockDirectory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
            return;
        const PrivateDirectory locks = PrivateDirectory::state().subdirectory(QStringLiteral("firebird"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(locks.path()));
    });
}

// The engine turns a database's name into the bytes of the file's path with iconv, from UTF-8 to
// the character set of the process's locale as it is at the engine's first attachment. Our file
// names are UTF-8 bytes whatever the locale (QFile::encodeName), so the conversion must be UTF-8 to
// UTF-8: under the C locale of a service or cron job ("ANSI_X3.4-1968") a name beyond ASCII fails
// with "Cannot transliterate character between character sets", and under a Latin-2 one it would
// name another file. Any other locale is left as the user set it.
void prepareFileNameCharacterSet()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *codeset = nl_langinfo(CODESET);
        if (codeset && (qstricmp(codeset, "UTF-8") == 0 || qstricmp(codeset, "UTF8") == 0))
            return;
        // C.UTF-8 is built into the C library on every Debian release we build for.
        setlocale(LC_CTYPE, "C.UTF-8");
    });
}

void addDpbString(QByteArray &dpb, char tag, const QByteArray &value)
{
    // Checked by attach(): a longer value would wrap its one-byte length.
    Q_ASSERT(value.size() <= FbConnection::MaxParameterBytes);
    dpb.append(tag);
    dpb.append(char(value.size()));
    dpb.append(value);
}

void addDpbByte(QByteArray &dpb, char tag, char value)
{
    dpb.append(tag);
    dpb.append(char(1));
    dpb.append(value);
}

void addDpbInteger(QByteArray &dpb, char tag, quint32 value)
{
    dpb.append(tag);
    dpb.append(char(4));
    for (int shift = 0; shift < 32; shift += 8)
        dpb.append(char((value >> shift) & 0xFF));
}

// The engine's page cache for a local file that is attached, in pages of 8 KiB: 64 instead of
// the 2,048 (16 MiB) that the embedded engine takes by default. The program reads the list, the
// tree and the notes once into its own memory and afterwards asks only for a node's blocks, a few
// pages of one table and one index; a larger cache would only keep pages read once, the 4 MiB a
// start reads. It is a setting of the one database, as an entry of databases.conf would give it;
// a server's database keeps the server's.
constexpr int LocalPageCache = 64;

// The parameters every attachment and creation of ours has: the account, UTF-8 on the wire, the
// database's name in UTF-8, the dialect, and for a local file the one engine it is opened with and,
// when pageCache is given, the size of its page cache.
QByteArray baseDpb(const QString &databaseName, const QString &user, const QString &password, int dialect,
                   int pageCache = 0)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    // Without this flag the client reads the name in the locale's character set: under the C
    // locale of a service or cron job a path beyond ASCII ("/srv/cod sursă") cannot be spelt, and
    // the attachment fails with "Cannot transliterate character between character sets".
    dpb.append(char(isc_dpb_utf8_filename));
    dpb.append(char(0));
    addDpbString(dpb, isc_dpb_user_name, user.toUtf8());
    addDpbString(dpb, isc_dpb_password, password.toUtf8());
    addDpbString(dpb, isc_dpb_lc_ctype, "UTF8");
    addDpbByte(dpb, isc_dpb_sql_dialect, char(dialect));
    if (isServerDatabaseName(databaseName))
        return dpb;
    QByteArrayList settings;
    if (const QString engine = embeddedEngineProvider(); !engine.isEmpty())
        settings.append("Providers=" + engine.toLatin1());
    if (pageCache > 0)
        settings.append("DefaultDbCachePages=" + QByteArray::number(pageCache));
    if (!settings.isEmpty())
        addDpbString(dpb, isc_dpb_config, settings.join('\n'));
    return dpb;
}

// Every line of the status vector's text.
QStringList errorLines(const ISC_STATUS *status)
{
    QStringList lines;
    const ISC_STATUS *vector = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0)
        lines.append(QString::fromLocal8Bit(buffer));
    if (lines.isEmpty())
        lines.append(QStringLiteral("Firebird error %1").arg(status[1]));
    return lines;
}

// As throwIfFirebirdError, for attaching to or creating a database: a local file's one engine that
// could not be loaded is named with its package.
void throwIfAttachError(const ISC_STATUS *status, const QString &databaseName)
{
    if (status[0] == 1 && status[1] == isc_unavailable && !embeddedEngineProvider().isEmpty() &&
        !isServerDatabaseName(databaseName))
        throw AppError((errorLines(status) << missingEngineText()).join(QStringLiteral("\r\n")));
    throwIfFirebirdError(status);
}

// The arguments of the first error of a status vector: its texts and its numbers, in order. A text
// lies elsewhere: its slot in the vector holds the text's address.
void errorArguments(const ISC_STATUS *status, QStringList &texts, QList<qint64> &numbers)
{
    for (const ISC_STATUS *item = status + 2; *item != isc_arg_end;) {
        switch (item[0]) {
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state:
            texts.append(QString::fromLocal8Bit(std::bit_cast<const char *>(item[1])));
            item += 2;
            break;
        case isc_arg_cstring:
            texts.append(QString::fromLocal8Bit(std::bit_cast<const char *>(item[2]), int(item[1])));
            item += 3;
            break;
        case isc_arg_number:
            numbers.append(qint64(item[1]));
            item += 2;
            break;
        default:
            // The next error or a warning: the first error's arguments end here.
            return;
        }
    }
}

// The client reads a name up to its first NUL and a parameter's length from one byte: what does
// not fit would reach it as another name or a broken buffer.
void checkedLength(const QString &what, const QByteArray &value, int limit)
{
    if (value.size() > limit)
        throw AppError(QStringLiteral("The %1 is %2 bytes long; the Firebird client takes at most %3 bytes.")
                           .arg(what)
                           .arg(value.size())
                           .arg(limit));
    if (value.contains('\0'))
        throw AppError(
            QStringLiteral("The %1 holds a NUL character, which the Firebird client cannot take.").arg(what));
}

void freeSqlda(XSQLDA *sqlda)
{
    std::free(sqlda);
}

XSQLDA *allocSqlda(int columns)
{
    auto *sqlda = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(columns)));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = short(columns);
    return sqlda;
}

} // namespace

void prepareEmbeddedEngine()
{
    prepareLockDirectory();
    prepareFileNameCharacterSet();
}

void throwIfFirebirdError(const ISC_STATUS *status)
{
    if (!(status[0] == 1 && status[1] != 0))
        return;
    QStringList lines = errorLines(status);
    if (status[1] == isc_wrong_ods) {
        // "unsupported on-disk structure for file @1; found @2.@3, support @4.@5"
        QStringList texts;
        QList<qint64> numbers;
        errorArguments(status, texts, numbers);
        if (texts.size() == 1 && numbers.size() == 4)
            lines.append(otherOnDiskStructureText(texts[0], {int(numbers[0]), int(numbers[1])},
                                                  {int(numbers[2]), int(numbers[3])}));
    }
    // The error numbers, up to the warnings that may follow them.
    QList<qint64> codes;
    for (const ISC_STATUS *item = status; *item != isc_arg_end && *item != isc_arg_warning;) {
        const ISC_STATUS type = *item++;
        if (type == isc_arg_gds)
            codes.append(*item);
        item += type == isc_arg_cstring ? 2 : 1;
    }
    throw AppError(lines.join(QStringLiteral("\r\n")), codes);
}

bool isConnectionError(const AppError &error)
{
    static const qint64 connection[] = {
        isc_network_error,  isc_net_connect_err,     isc_net_connect_listen_err,
        isc_net_read_err,   isc_net_write_err,       isc_net_lookup_err,
        isc_net_init_error, isc_net_server_shutdown, isc_lost_db_connection,
        isc_conn_lost,      isc_att_shutdown,        isc_shutdown,
        isc_shutinprog,     isc_unavailable,         isc_no_priv,
    };
    for (const qint64 code : error.clientCodes()) {
        if (std::find(std::begin(connection), std::end(connection), code) != std::end(connection))
            return true;
    }
    return false;
}

QString decodeWindows1250(const char *bytes, int length)
{
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    for (int i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte < 0x80 ? QChar(byte) : QChar(Cp1250High[byte - 0x80]);
    }
    return text;
}

FbConnection::~FbConnection()
{
    ISC_STATUS_ARRAY status;
    if (m_handle)
        isc_detach_database(status, &m_handle);
}

void FbConnection::attach(const QString &databaseName, const QString &user, const QString &password,
                          int dialect, bool setReadOnly, const QString &role)
{
    const QByteArray name = databaseName.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray roleBytes = role.toUtf8();
    checkedLength(QStringLiteral("database name"), name, MaxDatabaseNameBytes);
    checkedLength(QStringLiteral("user name"), userBytes, MaxParameterBytes);
    checkedLength(QStringLiteral("password"), passwordBytes, MaxParameterBytes);
    checkedLength(QStringLiteral("role"), roleBytes, MaxParameterBytes);
    prepareEmbeddedEngine();
    QByteArray dpb = baseDpb(databaseName, user, password, dialect, LocalPageCache);
    if (setReadOnly)
        addDpbByte(dpb, isc_dpb_set_db_readonly, 1);
    if (!role.isEmpty())
        addDpbString(dpb, isc_dpb_sql_role_name, roleBytes);

    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_attach_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData());
    throwIfAttachError(status, databaseName);
    m_handle = handle;
    m_dialect = dialect;
}

void FbConnection::create(const QString &databaseName, const QString &user, const QString &password,
                          int dialect, const QString &defaultCharset)
{
    prepareEmbeddedEngine();
    QByteArray dpb = baseDpb(databaseName, user, password, dialect);
    addDpbInteger(dpb, isc_dpb_page_size, 8192);
    addDpbString(dpb, isc_dpb_set_db_charset, defaultCharset.toLatin1());
    const QByteArray name = databaseName.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_create_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData(), 0);
    throwIfAttachError(status, databaseName);
    m_handle = handle;
    m_dialect = dialect;
}

void FbConnection::detach()
{
    if (!m_handle)
        return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &m_handle);
    m_handle = 0;
    throwIfFirebirdError(status);
}

QString FbConnection::engineVersion()
{
    static const char items[] = {isc_info_firebird_version, isc_info_end};
    char info[1024] = {};
    ISC_STATUS_ARRAY status;
    isc_database_info(status, &m_handle, sizeof items, items, sizeof info, info);
    throwIfFirebirdError(status);
    // The item, its length, the count of version lines, then each line with its length before it:
    // the engine's first, then those of the network layers between it and the client.
    if (info[0] != isc_info_firebird_version || isc_vax_integer(info + 1, 2) < 2)
        return {};
    const int length = static_cast<unsigned char>(info[4]);
    return engineVersionText(QString::fromLatin1(info + 5, qMin(length, int(sizeof info) - 5)));
}

OnDiskStructure FbConnection::onDiskStructure()
{
    static const char items[] = {isc_info_ods_version, isc_info_ods_minor_version, isc_info_end};
    char info[64] = {};
    ISC_STATUS_ARRAY status;
    isc_database_info(status, &m_handle, sizeof items, items, sizeof info, info);
    throwIfFirebirdError(status);
    OnDiskStructure ods;
    for (const char *item = info; item < info + sizeof info - 3 && *item != isc_info_end;) {
        const short length = short(isc_vax_integer(item + 1, 2));
        if (length < 0 || item + 3 + length > info + sizeof info)
            break;
        const int value = int(isc_vax_integer(item + 3, length));
        if (*item == isc_info_ods_version)
            ods.major = value;
        else if (*item == isc_info_ods_minor_version)
            ods.minor = value;
        item += 3 + length;
    }
    return ods;
}

FbTransaction::~FbTransaction()
{
    ISC_STATUS_ARRAY status;
    if (m_handle)
        isc_rollback_transaction(status, &m_handle);
}

void FbTransaction::start(bool readOnly)
{
    static const char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    static const char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
    ISC_STATUS_ARRAY status;
    isc_tr_handle handle = 0;
    const char *tpb = readOnly ? readTpb : writeTpb;
    isc_start_transaction(status, &handle, 1, m_connection.handle(),
                          short(readOnly ? sizeof readTpb : sizeof writeTpb), tpb);
    throwIfFirebirdError(status);
    m_handle = handle;
}

void FbTransaction::commit()
{
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &m_handle);
    throwIfFirebirdError(status);
    m_handle = 0;
}

void FbTransaction::rollback()
{
    if (!m_handle)
        return;
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &m_handle);
    m_handle = 0;
    throwIfFirebirdError(status);
}

void FbTransaction::executeImmediate(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_dsql_execute_immediate(status, m_connection.handle(), &m_handle, 0, text.constData(),
                               m_connection.dialect(), nullptr);
    throwIfFirebirdError(status);
}

FbStatement::FbStatement(FbTransaction &transaction)
    : m_transaction(transaction), m_out(allocSqlda(1), freeSqlda), m_in(allocSqlda(1), freeSqlda)
{
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, transaction.connection().handle(), &m_handle);
    throwIfFirebirdError(status);
}

FbStatement::~FbStatement()
{
    ISC_STATUS_ARRAY status;
    if (m_handle)
        isc_dsql_free_statement(status, &m_handle, DSQL_drop);
}

void FbStatement::prepare(const QString &sql)
{
    closeCursor();
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    isc_dsql_prepare(status, m_transaction.handle(), &m_handle, 0, text.constData(),
                     m_transaction.connection().dialect(), m_out.get());
    throwIfFirebirdError(status);

    static const char typeItem[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    isc_dsql_sql_info(status, &m_handle, sizeof typeItem, typeItem, sizeof info, info);
    throwIfFirebirdError(status);
    const int length = isc_vax_integer(info + 1, 2);
    m_isSelect = isc_vax_integer(info + 3, short(length)) == isc_info_sql_stmt_select ||
                 isc_vax_integer(info + 3, short(length)) == isc_info_sql_stmt_select_for_upd;

    describe(false);
    describe(true);
}

void FbStatement::describe(bool input)
{
    auto &sqlda = input ? m_in : m_out;
    ISC_STATUS_ARRAY status;
    if (input)
        isc_dsql_describe_bind(status, &m_handle, 1, sqlda.get());
    else
        isc_dsql_describe(status, &m_handle, 1, sqlda.get());
    throwIfFirebirdError(status);
    if (sqlda->sqld > sqlda->sqln) {
        sqlda.reset(allocSqlda(sqlda->sqld));
        if (input)
            isc_dsql_describe_bind(status, &m_handle, 1, sqlda.get());
        else
            isc_dsql_describe(status, &m_handle, 1, sqlda.get());
        throwIfFirebirdError(status);
    }

    auto &data = input ? m_inData : m_outData;
    auto &nulls = input ? m_inNull : m_outNull;
    data.assign(sqlda->sqld, QByteArray());
    nulls.assign(sqlda->sqld, 0);
    for (int i = 0; i < sqlda->sqld; ++i) {
        XSQLVAR &var = sqlda->sqlvar[i];
        const int type = var.sqltype & ~1;
        int size = var.sqllen;
        if (type == SQL_VARYING)
            size += int(sizeof(short));
        data[i] = QByteArray(size, '\0');
        var.sqldata = data[i].data();
        var.sqltype = short(type | 1); // every column may carry a null indicator
        var.sqlind = &nulls[i];
    }
}

void FbStatement::setInteger(int index, qint32 value)
{
    XSQLVAR &var = m_in->sqlvar[index];
    m_inData[index] = QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
    var.sqltype = SQL_LONG | 1;
    var.sqlscale = 0;
    var.sqllen = sizeof value;
    var.sqldata = m_inData[index].data();
    m_inNull[index] = 0;
}

void FbStatement::setText(int index, const QString &value)
{
    XSQLVAR &var = m_in->sqlvar[index];
    m_inData[index] = value.toUtf8();
    var.sqltype = SQL_TEXT | 1;
    var.sqllen = short(m_inData[index].size());
    var.sqldata = m_inData[index].data();
    m_inNull[index] = 0;
}

void FbStatement::setNull(int index)
{
    m_inNull[index] = -1;
}

void FbStatement::execute()
{
    closeCursor();
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, m_transaction.handle(), &m_handle, 1, m_in->sqld ? m_in.get() : nullptr);
    throwIfFirebirdError(status);
    m_cursorOpen = m_isSelect;
}

bool FbStatement::fetch()
{
    if (!m_cursorOpen)
        return false;
    ISC_STATUS_ARRAY status;
    const ISC_STATUS result = isc_dsql_fetch(status, &m_handle, 1, m_out.get());
    if (result == 100) {
        closeCursor();
        return false;
    }
    throwIfFirebirdError(status);
    return true;
}

void FbStatement::closeCursor()
{
    if (!m_cursorOpen)
        return;
    ISC_STATUS_ARRAY status;
    isc_dsql_free_statement(status, &m_handle, DSQL_close);
    m_cursorOpen = false;
}

int FbStatement::columnCount() const
{
    return m_out->sqld;
}

QString FbStatement::columnName(int column) const
{
    const XSQLVAR &var = m_out->sqlvar[column];
    return QString::fromUtf8(var.aliasname, var.aliasname_length);
}

bool FbStatement::isNull(int column) const
{
    return m_outNull[column] < 0;
}

QString FbStatement::text(int column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

QByteArray FbStatement::blob(int column)
{
    if (isNull(column))
        return {};
    ISC_QUAD id;
    std::memcpy(&id, m_out->sqlvar[column].sqldata, sizeof id);
    ISC_STATUS_ARRAY status;
    isc_blob_handle handle = 0;
    isc_open_blob2(status, m_transaction.connection().handle(), m_transaction.handle(), &handle, &id, 0,
                   nullptr);
    throwIfFirebirdError(status);
    QByteArray bytes;
    char segment[8192];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result = isc_get_segment(status, &handle, &length, sizeof segment, segment);
        if (result != 0 && result != isc_segment)
            break;
        bytes.append(segment, length);
    }
    ISC_STATUS_ARRAY closing;
    isc_close_blob(closing, &handle);
    if (status[1] != isc_segstr_eof)
        throwIfFirebirdError(status);
    return bytes;
}

QVariant FbStatement::value(int column) const
{
    if (isNull(column))
        return {};
    const XSQLVAR &var = m_out->sqlvar[column];
    const char *data = var.sqldata;
    const short charset = short(var.sqlsubtype & 0xFF);
    auto decode = [charset](const char *bytes, int length) {
        return charset == CharsetNone || charset == CharsetOctets ? decodeWindows1250(bytes, length)
                                                                  : QString::fromUtf8(bytes, length);
    };
    auto scaled = [&var](qint64 raw) -> QVariant {
        if (var.sqlscale == 0)
            return raw;
        double v = double(raw);
        for (int i = 0; i < -var.sqlscale; ++i)
            v /= 10;
        return v;
    };
    switch (var.sqltype & ~1) {
    case SQL_VARYING: {
        short length;
        std::memcpy(&length, data, sizeof length);
        return decode(data + sizeof length, length);
    }
    case SQL_TEXT: {
        // CHAR columns arrive padded with blanks to their full width.
        int length = var.sqllen;
        while (length > 0 && data[length - 1] == ' ')
            --length;
        return decode(data, length);
    }
    case SQL_SHORT: {
        short v;
        std::memcpy(&v, data, sizeof v);
        return scaled(v);
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, data, sizeof v);
        return scaled(v);
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, data, sizeof v);
        return scaled(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    case SQL_BOOLEAN:
        return bool(*data);
    default:
        return QStringLiteral("<unsupported type %1>").arg(var.sqltype & ~1);
    }
}
