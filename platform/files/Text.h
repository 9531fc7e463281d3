#pragma once

#include <QString>

// Text to integer as the toolkit converts it: leading blanks, an optional
// sign and decimal digits; anything else gives 0. Saturates at the limits of
// a 32-bit integer.
int ToInteger(const QString& text);

// Decimal text of an integer.
QString ToText(int value);

// The first n characters of a text (all of it when it is shorter).
QString LeftText(const QString& text, int n);
