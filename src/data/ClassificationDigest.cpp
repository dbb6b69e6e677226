#include "data/ClassificationDigest.h"

#include "data/FbDataSet.h"

#include <QtEndian>

#include <array>
#include <cstring>

#include <zlib.h>

namespace {

// A CRC-32 over the values, fed from a small buffer: the check runs at every start, and a CRC is
// made for exactly this, damage by accident, at a fraction of the cost of a cryptographic hash.
class Checksum final
{
public:
    void addInteger(qint64 value)
    {
        const qint64 little = qToLittleEndian(value);
        add(&little, sizeof little);
    }

    void addTag(char tag) { add(&tag, 1); }

    void addText(const QString &text)
    {
        addInteger(text.size());
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            add(text.utf16(), size_t(text.size()) * 2);
        } else {
            for (const QChar c : text) {
                const quint16 little = qToLittleEndian(c.unicode());
                add(&little, sizeof little);
            }
        }
    }

    quint32 result()
    {
        flush();
        return quint32(m_crc);
    }

private:
    void add(const void *data, size_t size)
    {
        if (m_used + size > m_buffer.size()) {
            flush();
            if (size > m_buffer.size()) {
                m_crc = crc32_z(m_crc, static_cast<const Bytef *>(data), size);
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, data, size);
        m_used += size;
    }

    void flush()
    {
        m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(m_buffer.data()), m_used);
        m_used = 0;
    }

    std::array<char, size_t(64) * 1024> m_buffer;
    size_t m_used = 0;
    uLong m_crc = crc32_z(0, nullptr, 0);
};

void addDataSet(Checksum &checksum, const FbDataSet &dataSet)
{
    const int columns = dataSet.fieldCount();
    const int rows = dataSet.recordCount();
    checksum.addInteger(columns);
    checksum.addInteger(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QVariant &value = dataSet.value(row, column);
            // Each value carries its kind and length, so that no two different rows give the same
            // bytes by shifting characters between neighbouring values.
            if (value.isNull()) {
                checksum.addTag('N');
            } else if (value.typeId() == QMetaType::QString) {
                checksum.addTag('T');
                checksum.addText(*static_cast<const QString *>(value.constData()));
            } else {
                checksum.addTag('I');
                checksum.addInteger(value.toLongLong());
            }
        }
    }
}

} // namespace

QByteArray classificationDigest(const FbDataSet &list, const FbDataSet &tree)
{
    Checksum checksum;
    addDataSet(checksum, list);
    addDataSet(checksum, tree);
    // The counts stand in the text as well, so that a refusal can be read from the table itself.
    return QByteArray::number(list.recordCount()) + ' ' + QByteArray::number(tree.recordCount()) + ' ' +
           QByteArray::number(checksum.result(), 16).rightJustified(8, '0');
}

QString damagedDatabaseText(const QString &databaseName)
{
    return QStringLiteral("Baza de date %1 este deteriorata: datele citite nu mai sunt cele scrise la "
                          "construirea ei. Reconstruiti baza de date cu nosolex-mkdb.")
        .arg(databaseName);
}
