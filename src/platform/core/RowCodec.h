#pragma once
#include <QByteArray>
#include <QVariant>
#include <QVector>
#include <cstring>

// A data set's row kept packed in one buffer: (n+1) uint32 cell offsets, then per cell one
// tag byte and its payload (integers and reals in 8 bytes, text in UTF-8). A large register
// costs a fraction of what one QVariant per cell would. Rows read either way (a value or
// its text) pack alike, so packed rows compare for equality.
namespace RowCodec {
enum Tag : char { TagNull = 0, TagInt = 1, TagReal = 2, TagText = 3, TagBlob = 4 };

QByteArray encode(const QVariantList &values);

// The cell col of a packed row; inline, as grids read every visible cell through it.
inline QVariant decode(const QByteArray &row, int col)
{
    quint32 from, to;
    memcpy(&from, row.constData() + col * 4, 4);
    memcpy(&to, row.constData() + (col + 1) * 4, 4);
    const char *p = row.constData() + from;
    const qsizetype len = qsizetype(to - from) - 1;
    switch (Tag(*p)) {
    case TagInt: {
        qint64 x;
        memcpy(&x, p + 1, 8);
        return QVariant(qlonglong(x));
    }
    case TagReal: {
        double x;
        memcpy(&x, p + 1, 8);
        return QVariant(x);
    }
    case TagText:
        return QVariant(QString::fromUtf8(p + 1, len));
    case TagBlob:
        return QVariant(QByteArray(p + 1, len));
    default:
        return QVariant();
    }
}

// Packs rows of a fixed number of cells as a reader gets them, cell by cell in column
// order; each finished row is allocated once at its size.
class Packer {
public:
    explicit Packer(int columns) : m_columns(columns), m_offsets(columns + 1) {}

    void null() { begin(TagNull); }
    void integer(qint64 x)
    {
        begin(TagInt);
        m_payload.append(reinterpret_cast<const char *>(&x), 8);
    }
    void real(double x)
    {
        begin(TagReal);
        m_payload.append(reinterpret_cast<const char *>(&x), 8);
    }
    void text(const char *p, qsizetype n)
    {
        begin(TagText);
        m_payload.append(p, n);
    }
    void blob(const char *p, qsizetype n)
    {
        begin(TagBlob);
        m_payload.append(p, n);
    }

    QByteArray finish()
    {
        const qsizetype head = qsizetype(m_columns + 1) * 4;
        m_offsets[m_columns] = quint32(head + m_payload.size());
        QByteArray row(head + m_payload.size(), Qt::Uninitialized);
        memcpy(row.data(), m_offsets.constData(), size_t(head));
        memcpy(row.data() + head, m_payload.constData(), size_t(m_payload.size()));
        m_payload.clear();
        m_cell = 0;
        return row;
    }

private:
    void begin(Tag tag)
    {
        m_offsets[m_cell++] = quint32((m_columns + 1) * 4 + m_payload.size());
        m_payload.append(tag);
    }

    int m_columns;
    int m_cell = 0;
    QVector<quint32> m_offsets;
    QByteArray m_payload;
};
} // namespace RowCodec
