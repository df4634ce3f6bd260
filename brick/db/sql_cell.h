#pragma once
// One value of a mirror row as a record's field reads it: either straight
// from a statement's current row (its text as SQLite's own UTF-8 bytes,
// valid until the statement steps or rewinds) or from a QVariant (pointing
// at the QString it holds). Reading a row this way makes no QVariant, and
// no string for a value the record does not keep as text (instants and
// enumeration names are read from the bytes in place).
#include <QString>
#include <QStringView>
#include <QVariant>

namespace qrd {

struct SqlCell {
    enum class Kind { Null, Integer, Real, Text, Blob, Other };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    // Text read from a statement (UTF-8), or a blob's bytes.
    const char* utf8 = nullptr;
    qsizetype bytes = 0;
    // Text taken from a QVariant.
    const QString* utf16 = nullptr;
    // Kind::Other: the QVariant of a type SQLite does not have, to name it.
    const QVariant* variant = nullptr;

    // The text of a Text cell as a string of its own.
    QString text() const { return utf16 ? *utf16 : QString::fromUtf8(utf8, bytes); }

    // Calls f with a view of the text. Short ASCII text from a statement
    // (every stamp and stored name) is widened on the stack; anything else
    // is decoded into a string first.
    template <class F>
    decltype(auto) withText(F&& f) const {
        if (utf16) return f(QStringView(*utf16));
        constexpr qsizetype kShort = 64;
        char16_t wide[kShort];
        bool ascii = bytes <= kShort;
        for (qsizetype i = 0; ascii && i < bytes; ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x80) ascii = false;
            wide[i] = char16_t(c);
        }
        if (ascii) return f(QStringView(wide, bytes));
        const QString decoded = QString::fromUtf8(utf8, bytes);
        return f(QStringView(decoded));
    }
};

}  // namespace qrd
