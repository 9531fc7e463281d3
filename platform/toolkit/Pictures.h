#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

// A JPEG file decoded by libjpeg into a 24-bit image (Format_RGB888) of its
// own size; a null image when the data is not a JPEG whose header and frame
// can be read. A file cut short inside its scan still decodes, the missing
// part filled in by libjpeg.
QImage DecodeJpeg(const QByteArray& data);

// The first image of an ICO file made into a bitmap of its size
// (Format_RGB32): first filled with pure white, then the icon drawn onto it
// with its transparency, so transparent pixels become white and
// half-transparent ones a blend with white, rounded to the nearest value.
// 32-bit images blend by their alpha (by the AND mask when every alpha is 0),
// images of 1, 4, 8 and 24 bits by the mask; PNG images are read too. A null
// image when the data is not an ICO file with a readable first image.
QImage IconToBitmap(const QByteArray& data);

// Every readable image of an ICO file, with its transparency, as one icon of
// several sizes; a null icon when there is none. Needs a QGuiApplication.
QIcon IconFromIco(const QByteArray& data);

// A picture recognised by its content (JPEG or ICO, whatever its name) and
// turned into a bitmap as above; a null image for anything else.
QImage LoadPicture(const QByteArray& data);
