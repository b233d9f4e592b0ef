#include "personinitials.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{
// The first letter of @p word with the marks that belong to it, or nothing
// when the word does not begin with a letter.
QString leadingLetter(const QString &word)
{
    if (word.isEmpty()) {
        return QString();
    }
    const char32_t first =
        word.at(0).isHighSurrogate() && word.size() > 1 ? QChar::surrogateToUcs4(word.at(0), word.at(1)) : word.at(0).unicode();
    if (!QChar::isLetter(first)) {
        return QString();
    }
    qsizetype end = QChar::requiresSurrogates(first) ? 2 : 1;
    while (end < word.size() && word.at(end).isMark()) {
        ++end;
    }
    return word.left(end);
}
}

QString PersonInitials::of(const QString &name)
{
    // Composed first, so "E" and a combining accent count as one letter.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.normalized(QString::NormalizationForm_C).split(blanks, Qt::SkipEmptyParts);
    QStringList letters;
    for (const QString &word : words) {
        const QString letter = leadingLetter(word);
        if (!letter.isEmpty()) {
            letters << letter;
        }
    }
    if (letters.isEmpty()) {
        return QString();
    }
    QString initials = letters.constFirst();
    if (letters.size() > 1) {
        initials += letters.constLast();
    }
    return initials.toUpper();
}
