/*
 * Converts between text and int without reporting failure: text without a leading number gives 0,
 * and a negative length counts as 0.
 */
#include "platform/files/Text.h"

#include <climits>

int ToInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // One past INT_MAX is still let through, since "-2147483648" needs it; stopping beyond
        // that keeps long digit runs from overflowing value.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

QString ToText(int value)
{
    return QString::number(value);
}

QString LeftText(const QString& text, int n)
{
    return text.left(n < 0 ? 0 : n);
}
