/*
 * Packs a list of values into one row, mapping types the same way FileRows binds statement
 * parameters.
 */
#include "RowCodec.h"
#include "Dataset.h"

namespace RowCodec {
QByteArray encode(const QVariantList &values)
{
    // The packer is sized to the list, so each value fills one cell. Bool packs as 0 or 1, Float
    // widens to double, and unlisted types pack as their display text.
    Packer packer(int(values.size()));
    for (const QVariant &v : values) {
        const int id = v.metaType().id();
        if (v.isNull()) {
            packer.null();
        } else if (id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool || id == QMetaType::UInt
                   || id == QMetaType::ULongLong) {
            packer.integer(v.toLongLong());
        } else if (id == QMetaType::Double || id == QMetaType::Float) {
            packer.real(v.toDouble());
        } else if (id == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            packer.blob(b.constData(), b.size());
        } else {
            const QByteArray t = Dataset::DisplayText(v).toUtf8();
            packer.text(t.constData(), t.size());
        }
    }
    return packer.finish();
}
} // namespace RowCodec
