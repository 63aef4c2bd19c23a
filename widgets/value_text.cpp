/*
 * Converts field values to cell text, to the value an editor starts from, and back from what was
 * typed or picked. The field's type steers all three directions, and on the way out the kind held
 * by the value counts too. EditValue takes the cases where the editor needs more than the cell
 * shows and leaves the rest to DisplayText. ParseValue settles NULL and picked dates first, then
 * hands the text to the parser for the field's type. Text that a parser refuses ends in a
 * db::EDatabaseError and no value.
 */
#include "widgets/value_text.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <limits>

#include "db/core/errors.h"

namespace widgets {

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// `what` names the kind of value, translated in the "ValueText" context.
[[noreturn]] void rejectText(const QString& text, const char* what, const db::TFieldDef& field) {
    // The three-argument arg() fills all places in one pass, so a "%2" inside the typed text stays
    // as typed. Callers mark `what` with QT_TRANSLATE_NOOP, which leaves the literal untranslated
    // until this lookup.
    throw db::EDatabaseError(QCoreApplication::translate("ValueText", "'%1' is not a valid %2 for the field %3.")
                                 .arg(text, QCoreApplication::translate("ValueText", what), fromStd(field.Name))
                                 .toStdString());
}

// Decides which fields keep empty text as an empty string instead of NULL. An ftUnknown field
// counts as text, so its input is stored as typed.
bool isTextType(db::TFieldType t) {
    return t == db::ftString || t == db::ftMemo || t == db::ftFmtMemo || t == db::ftUnknown;
}

// Serves alignment only. ParseValue lists the same four types in its own switch, so a new integer
// type has to be added in both places, or its text would be stored as a string.
bool isIntegerType(db::TFieldType t) {
    return t == db::ftSmallint || t == db::ftInteger || t == db::ftWord || t == db::ftAutoInc;
}

QString blobLabel(const db::TFieldDef& field, std::size_t bytes) {
    return QStringLiteral("(%1, %2 bytes)").arg(QString::fromLatin1(db::FieldTypeText[field.DataType])).arg(bytes);
}

// A number typed with a point, or with the user's decimal separator.
QString normalizedNumber(QString text) {
    // With a decimal comma, "3,5" becomes "3.5". Text that already holds a point is left alone, so
    // "1.234,5" keeps its comma rather than turning into "1.234.5".
    text = text.trimmed();
    const QLocale locale;
    const QString point = locale.decimalPoint();
    if (point != QStringLiteral(".") && !text.contains(QLatin1Char('.'))) text.replace(point, QStringLiteral("."));
    return text;
}

db::Value parseInteger(const QString& text, const db::TFieldDef& field) {
    bool ok = false;
    // Parsed at 64 bits first, so that 40000 in a Smallint field gets the message with the limits.
    // Text beyond 64 bits fails here and is reported as not a valid integer.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "integer"), field);
    // The full 64-bit range stays in force for ftAutoInc, which has no narrower limits below.
    qlonglong low = std::numeric_limits<qlonglong>::min(), high = std::numeric_limits<qlonglong>::max();
    if (field.DataType == db::ftSmallint) low = -32768, high = 32767;
    if (field.DataType == db::ftWord) low = 0, high = 65535;
    if (field.DataType == db::ftInteger) low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    if (v < low || v > high)
        throw db::EDatabaseError(QCoreApplication::translate("ValueText", "'%1' is out of range for the field %2 (%3 to %4).")
                                     .arg(text, fromStd(field.Name), QString::number(low), QString::number(high))
                                     .toStdString());
    return db::Value::integer(v);
}

db::Value parseBoolean(const QString& text, const db::TFieldDef& field) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("yes") || t == QLatin1String("1"))
        return db::Value::boolean(true);
    if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("no") || t == QLatin1String("0"))
        return db::Value::boolean(false);
    // Needs no return after it, since rejectText always throws.
    rejectText(text, QT_TRANSLATE_NOOP("ValueText", "boolean"), field);
}

db::Value parseBytes(const QString& text, const db::TFieldDef& field) {
    QString hex = text.trimmed();
    // The prefix is optional: "0x0AFF" and "0aff" both give two bytes, and "0x" alone gives an
    // empty blob, not NULL.
    if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) hex = hex.mid(2);
    static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    // QByteArray::fromHex skips characters that are not hex digits, so bad input has to be refused
    // before it. The pattern also demands whole pairs: "ABC" is rejected.
    if (!kHex.match(hex).hasMatch()) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "hexadecimal byte string"), field);
    return db::Value::blob(QByteArray::fromHex(hex.toLatin1()).toStdString());
}

}  // namespace

QString NullText() { return QStringLiteral("(null)"); }

// Chooses by the kind the value holds, then refines by field type, so a value whose kind differs
// from its field's type still gets a text.
QString DisplayText(const db::Value& value, const db::TFieldDef& field) {
    using K = db::Value::Kind;
    switch (value.kind()) {
        case K::Null: return NullText();
        case K::Integer: return QString::number(value.integerValue());
        case K::Float:
            // Currency has two fixed decimals, 12.5 showing as "12.50". Infinities and NaN skip
            // both number formats and go to FormatDouble.
            if (field.DataType == db::ftCurrency && std::isfinite(value.floatValue()))
                return QString::number(value.floatValue(), 'f', 2);
            // Fifteen significant digits, as people read sums of doubles (8515.94, not
            // 8515.939999999999); editing starts from the exact text.
            if (std::isfinite(value.floatValue())) return QString::number(value.floatValue(), 'g', 15);
            return fromStd(db::FormatDouble(value.floatValue()));
        case K::Decimal: return fromStd(value.decimalValue().toString());
        case K::Boolean: return value.booleanValue() ? QStringLiteral("True") : QStringLiteral("False");
        case K::Date: return fromStd(value.dateValue().toString());
        case K::Time: return fromStd(value.timeValue().toString());
        case K::Timestamp: return fromStd(value.timestampValue().toString());
        case K::Blob: {
            const std::string& bytes = value.blobValue();
            // Up to 32 bytes of a byte field are shown in hex; longer ones, and other blob types,
            // show only type and size.
            if ((field.DataType == db::ftBytes || field.DataType == db::ftVarBytes) && bytes.size() <= 32)
                return fromStd(db::HexBytes(bytes));
            return blobLabel(field, bytes.size());
        }
        case K::String: {
            // A blob field may hold its content as a string. Only the two memo types show it as
            // text; the others get the size label.
            if (db::FieldTypeIsBlob(field.DataType) && field.DataType != db::ftMemo && field.DataType != db::ftFmtMemo)
                return blobLabel(field, value.stringValue().size());
            QString text = fromStd(value.stringValue());
            const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
            // The cut is at the first CR or LF, so "a\r\nb" shows as "a ..." and text starting
            // with a line break shows only " ...".
            if (lineEnd >= 0) text = text.left(lineEnd) + QStringLiteral(" ...");
            return text;
        }
    }
    return {};
}

// ParseValue relies on this list too, to refuse values. Memos and byte fields are not in it, so
// they stay editable.
bool IsReadOnlyInGrid(const db::TFieldDef& field) {
    switch (field.DataType) {
        case db::ftBlob:
        case db::ftGraphic:
        case db::ftParadoxOle:
        case db::ftDBaseOle:
        case db::ftTypedBinary:
        case db::ftCursor:
        case db::ftAutoInc:
            return true;
        default:
            return false;
    }
}

bool IsNumericField(const db::TFieldDef& field) {
    return isIntegerType(field.DataType) || field.DataType == db::ftFloat || field.DataType == db::ftCurrency ||
           field.DataType == db::ftBCD;
}

// Calendar fields come first because their NULL must be an invalid date, not an empty text. A date
// field holding another kind leaves the switch and is edited as text.
QVariant EditValue(const db::Value& value, const db::TFieldDef& field) {
    using K = db::Value::Kind;
    switch (field.DataType) {
        case db::ftDate:
            if (value.kind() == K::Date) {
                const db::Date& d = value.dateValue();
                return QDate(d.year, d.month, d.day);
            }
            if (value.isNull()) return QDate();
            break;
        case db::ftDateTime:
            if (value.kind() == K::Timestamp) {
                const db::Timestamp& t = value.timestampValue();
                // The value counts microseconds and QTime milliseconds, so 250000 becomes 250;
                // ParseValue multiplies by 1000 on the way back.
                return QDateTime(QDate(t.date.year, t.date.month, t.date.day),
                                 QTime(t.time.hour(), t.time.minute(), t.time.second(), t.time.microsecond() / 1000));
            }
            if (value.isNull()) return QDateTime();
            break;
        default:
            break;
    }
    if (value.isNull()) return QString();
    if (value.kind() == K::String) return fromStd(value.stringValue());  // memos whole, not their first line
    if (value.kind() == K::Blob) return fromStd(db::HexBytes(value.blobValue()));
    if (value.kind() == K::Boolean) return value.booleanValue() ? QStringLiteral("true") : QStringLiteral("false");
    // Gives FormatDouble's text instead of the fifteen digits of the cell, so opening an editor
    // does not shorten the number.
    if (value.kind() == K::Float && field.DataType != db::ftCurrency) return fromStd(db::FormatDouble(value.floatValue()));
    return DisplayText(value, field);
}

db::Value ParseValue(const QVariant& input, const db::TFieldDef& field) {
    if (!input.isValid() || input.isNull()) {
        // An editor with nothing picked (a cleared date) stands for NULL; an empty QString is
        // null too, but text fields keep it as an empty string.
        if (isTextType(field.DataType) && input.typeId() == QMetaType::QString) return db::Value::string(std::string());
        return db::Value();
    }
    // Counters are read-only in the grid, yet a value given for one is still parsed as an integer.
    // The other read-only types throw.
    if (IsReadOnlyInGrid(field) && field.DataType != db::ftAutoInc)
        throw db::EDatabaseError(QCoreApplication::translate("ValueText", "The field %1 cannot be edited in the grid.")
                                     .arg(fromStd(field.Name))
                                     .toStdString());
    switch (input.typeId()) {
        case QMetaType::Bool:
            // For another field type the flag goes on as the text "true" or "false" and meets that
            // type's parser, so an integer field rejects it.
            if (field.DataType == db::ftBoolean) return db::Value::boolean(input.toBool());
            break;
        case QMetaType::QDate: {
            const QDate d = input.toDate();
            // A picked date is taken by its own type, without looking at the field's; an invalid
            // one means NULL.
            if (!d.isValid()) return db::Value();
            return db::Value::date(db::Date{d.year(), static_cast<std::uint8_t>(d.month()), static_cast<std::uint8_t>(d.day())});
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = input.toDateTime();
            if (!dt.isValid()) return db::Value();
            const QDate d = dt.date();
            const QTime t = dt.time();
            return db::Value::timestamp(
                db::Timestamp{db::Date{d.year(), static_cast<std::uint8_t>(d.month()), static_cast<std::uint8_t>(d.day())},
                              db::Time::fromParts(t.hour(), t.minute(), t.second(), t.msec() * 1000)});
        }
        default:
            break;
    }
    const QString text = input.toString();
    // Must precede the empty test below: a text field keeps "" and "  " exactly as typed, while in
    // other fields both become NULL.
    if (isTextType(field.DataType)) return db::Value::string(text.toStdString());
    if (text.trimmed().isEmpty()) return db::Value();
    switch (field.DataType) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc:
            return parseInteger(text, field);
        case db::ftFloat:
        case db::ftCurrency: {
            bool ok = false;
            const double v = QLocale::c().toDouble(normalizedNumber(text), &ok);
            if (!ok || !std::isfinite(v)) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "number"), field);
            return db::Value::real(v);
        }
        case db::ftBCD: {
            auto d = db::Decimal::parse(normalizedNumber(text).toStdString());
            if (!d) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "number"), field);
            // Size is the number of decimals allowed, and 0 or less turns the check off. With Size
            // 2, "1.500" loses only a zero and is stored as 1.50, while "1.505" would change and
            // is refused.
            if (field.Size > 0 && d->scale() > field.Size) {
                // Rounding would change what the user typed; refuse it instead.
                db::Decimal rounded = d->rescaled(field.Size);
                if (!(rounded == *d))
                    throw db::EDatabaseError(
                        QCoreApplication::translate("ValueText", "'%1' has more than %2 decimals for the field %3.")
                            .arg(text, QString::number(field.Size), fromStd(field.Name))
                            .toStdString());
                d = rounded;
            }
            return db::Value::decimal(*d);
        }
        case db::ftBoolean:
            return parseBoolean(text, field);
        case db::ftDate: {
            auto d = db::Date::parse(text.trimmed().toStdString());
            if (!d || !d->isValid()) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "date (YYYY-MM-DD)"), field);
            return db::Value::date(*d);
        }
        case db::ftTime: {
            QString t = text.trimmed();
            // Seconds may be left out: "14:30" has one colon and is read as "14:30:00".
            if (t.count(QLatin1Char(':')) == 1) t += QStringLiteral(":00");
            auto v = db::Time::parse(t.toStdString());
            if (!v) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "time (HH:MM:SS)"), field);
            return db::Value::time(*v);
        }
        case db::ftDateTime: {
            auto v = db::Timestamp::parse(text.trimmed().toStdString());
            if (!v) rejectText(text, QT_TRANSLATE_NOOP("ValueText", "date and time (YYYY-MM-DD HH:MM:SS)"), field);
            return db::Value::timestamp(*v);
        }
        case db::ftBytes:
        case db::ftVarBytes:
            return parseBytes(text, field);
        default:
            // Types without a parser above keep the text as a string, untrimmed.
            return db::Value::string(text.toStdString());
    }
}

}  // namespace widgets
