// qel3-make-character-kinds OUTPUT
//
// Writes the table of character kinds the encoding detection scores (see
// characterKindsFromConverters() in textcodec.h) as the initialiser of a C++ array, from
// the converters of the machine that builds the program.

#include "core/textcodec.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qel3-make-character-kinds OUTPUT\n");
        return 2;
    }
    const std::array<quint8, 0x10000> kinds = Qel3::characterKindsFromConverters();
    QByteArray text = "// Made by qel3-make-character-kinds; one entry per UTF-16 code unit.\n";
    for (size_t i = 0; i < kinds.size(); ++i) {
        text += QByteArray::number(kinds[i]);
        text += (i % 64 == 63) ? ",\n" : ",";
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size()) {
        std::fprintf(stderr, "qel3-make-character-kinds: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
