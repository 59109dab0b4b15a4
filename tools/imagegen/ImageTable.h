#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// The list of every picture of the resource bundle: where it lives, the size
// at which the windows show it and how it is drawn. The generator draws from
// it and the resource test checks the bundle against it.
namespace imagegen {

enum class Look
{
    Shared,
    Kestrel,
    Brook,
    Tundra,
    Gtav
};

enum class Kind
{
    LoaderBackground,
    LoaderEmblem,
    TextButton,
    Cursor,
    ProgressFill,
    ProgressTrack,
    Field,
    PlayButton,
    NewsImage,
    Panel,
    Dot,
    Slider,
    Line,
    MainBackground,
    Logo,
    Icon,
    Switch,
    AppIcon,
    MessageBackground,
    Figure,
    ServerIcon,
    ShopBackground,
    BuyButton,
    Cash,
    Card,
    SmallButton,
    Header,
    SettingsBackground,
    Shadow
};

enum class Glyph
{
    None,
    Close,
    Minimize,
    Gear,
    Folder,
    Lock,
    Memory,
    Pencil,
    Chevron,
    Play,
    Wrench,
    Radio,
    Online
};

struct ImageSpec
{
    QString prefix; // resource prefix, e.g. "loader"
    QString file;   // path below the prefix, e.g. "recource/loader/img/update.png"
    QSize size;
    Kind kind;
    Look look;
    bool lit = false; // hover, active, selected or switched-on state
    Glyph glyph = Glyph::None;
    int number = 0; // server number of a server icon, variant of other kinds
    QString label;  // text drawn into the picture where the windows draw none

    QString resourcePath() const { return QStringLiteral(":/") + prefix + QLatin1Char('/') + file; }
    // Location on disk, relative to the "recource" folder itself.
    QString diskPath() const { return file.mid(file.indexOf(QLatin1Char('/')) + 1); }
};

const QVector<ImageSpec> &imageTable();

// The fonts of the bundle: the launcher's and its fallback for arrows.
QString fontPrefix();
QStringList fontFiles();

} // namespace imagegen
