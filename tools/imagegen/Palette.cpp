/*
 * Maps each Look to a fixed palette of colours and logo strings. Each palette is a function-local
 * static, built on the first call and returned by reference, so the reference stays valid for the
 * rest of the run.
 */
#include "Palette.h"

namespace imagegen {

const Palette &palette(Look look)
{
    // Each project keeps its own hue family: kestrel a desert sunset, brook a
    // sunny river, tundra ice and aurora, the GTA V edition neon violet.
    static const Palette kestrel{QColor(0x17, 0x0b, 0x10),  QColor(0x2a, 0x12, 0x18), QColor(0xff, 0x5a, 0x2e),
                                 QColor(0xff, 0xb3, 0x3b),  QColor(0xff, 0xe2, 0xb0), QColor(0x12, 0x07, 0x0b),
                                 QColor(0xff, 0xb2, 0x55),  QColor(0xea, 0x5d, 0x1c), QColor(0xff, 0xff, 0xff),
                                 QStringLiteral("KESTREL"), QStringLiteral("K"),      QStringLiteral("ROLE PLAY")};
    // The initialiser order follows Palette's fields: deep, base, accent, accent2, light, ink,
    // buttonTop, buttonBottom, buttonText, then name, monogram and tagline. Reordering the struct
    // would silently swap values in every palette.
    static const Palette brook{QColor(0x06, 0x17, 0x19), QColor(0x0d, 0x2c, 0x2c), QColor(0xff, 0xd4, 0x3b),
                               QColor(0x4f, 0xe0, 0xb8), QColor(0xff, 0xf6, 0xc8), QColor(0x04, 0x12, 0x13),
                               QColor(0xff, 0xf4, 0xa8), QColor(0xff, 0xcc, 0x2e), QColor(0x10, 0x10, 0x10),
                               QStringLiteral("BROOK"),  QStringLiteral("B"),      QStringLiteral("ROLE PLAY")};
    static const Palette tundra{QColor(0x05, 0x0d, 0x1c), QColor(0x0d, 0x1f, 0x3a), QColor(0x45, 0xc0, 0xff),
                                QColor(0x7c, 0xff, 0xd6), QColor(0xe4, 0xf7, 0xff), QColor(0x03, 0x09, 0x15),
                                QColor(0x5c, 0xbc, 0xff), QColor(0x1c, 0x78, 0xe0), QColor(0xff, 0xff, 0xff),
                                QStringLiteral("TUNDRA"), QStringLiteral("T"),      QStringLiteral("ROLE PLAY")};
    // This palette uses the KESTREL name with its own monogram and tagline, so its logos spell the
    // same name as Kestrel's.
    static const Palette gtav{QColor(0x0e, 0x06, 0x1c),  QColor(0x1e, 0x0d, 0x36), QColor(0xb4, 0x5c, 0xff),
                              QColor(0xff, 0x4f, 0xa8),  QColor(0xf3, 0xe0, 0xff), QColor(0x09, 0x03, 0x12),
                              QColor(0xc3, 0x7b, 0xff),  QColor(0x8a, 0x3a, 0xf0), QColor(0xff, 0xff, 0xff),
                              QStringLiteral("KESTREL"), QStringLiteral("V"),      QStringLiteral("GTA V EDITION")};
    // Shared carries the same strings as Kestrel, with colours of its own.
    static const Palette shared{QColor(0x0b, 0x0d, 0x12),  QColor(0x16, 0x19, 0x22), QColor(0xf2, 0xf5, 0xfa),
                                QColor(0xa9, 0xb8, 0xcc),  QColor(0xff, 0xff, 0xff), QColor(0x08, 0x09, 0x0d),
                                QColor(0x4a, 0xe0, 0x7a),  QColor(0x16, 0x9e, 0x4a), QColor(0xff, 0xff, 0xff),
                                QStringLiteral("KESTREL"), QStringLiteral("K"),      QStringLiteral("ROLE PLAY")};
    // Every Look is listed; Shared breaks out to the shared palette, and so would any value
    // outside the enum.
    switch (look) {
    case Look::Kestrel:
        return kestrel;
    case Look::Brook:
        return brook;
    case Look::Tundra:
        return tundra;
    case Look::Gtav:
        return gtav;
    case Look::Shared:
        break;
    }
    return shared;
}

} // namespace imagegen
