/*
 * Builds the shop page's widgets on a given page: six package tiles on a four-column grid, an
 * input panel with nick, server and sum fields, a buy button, navigation labels and three title
 * buttons. The row and column helpers map a package number to its tile, and buttonX and buttonY
 * derive the price button's spot from them. One QFont owned by the object is resized and copied
 * onto each widget in turn. setupUi calls retranslateUi last, because retranslateUi writes into
 * labels that setupUi creates, and the page is made the event filter of the tiles, the panel and
 * the navigation widgets.
 */
#include "Ui_donate.h"

#include "FormKit.h"
#include "Resources.h"

#include <QFont>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

// Left edges of the four tile columns, 168 pixels apart; a tile is 145 wide, which leaves 23
// pixels between neighbouring tiles.
constexpr int boxX[4] = {95, 263, 431, 599};

// Packages fill a row left to right, four per row: package 5 is column 5 % 4 = 1 of row 5 / 4 = 1.
int column(int package)
{
    return package % 4;
}

int row(int package)
{
    return package / 4;
}

} // namespace

// Only the shared font is freed here; the widgets are not deleted by this object.
Ui_donate::~Ui_donate()
{
    delete font;
}

// The price button sits 12 pixels in from its tile's left edge: for package 5 that is 263 + 12 =
// 275.
int Ui_donate::buttonX(int package)
{
    return boxX[column(package)] + 12;
}

// Upper-row buttons at y 344 lie inside tiles spanning y 183 to 388, and lower-row buttons at 556
// lie inside tiles spanning 399 to 604.
int Ui_donate::buttonY(int package)
{
    return row(package) == 0 ? 344 : 556;
}

void Ui_donate::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("kestrel_donate"));
    // The one font every sized widget takes; setFont gives each widget its own copy, so resizing
    // it later does not change widgets already set.
    font = new QFont(FormKit::fontFamily());

    const auto sized = [this](QWidget *widget, int pixels) {
        font->setPixelSize(pixels);
        widget->setFont(*font);
    };
    // Labels whose texts come from the server show them as they are.
    const auto text = [&](const QString &objectName, const QRect &rect, int pixels, const QString &style,
                          Qt::Alignment alignment) {
        auto *label = FormKit::create<QLabel>(page, objectName, rect, style);
        sized(label, pixels);
        label->setAlignment(alignment);
        label->setTextFormat(Qt::PlainText);
        return label;
    };

    main_box = FormKit::create<QLabel>(page, QStringLiteral("main_box"), QRect());
    const QString white = QStringLiteral("color: white;");
    // For package 5: column 1 gives x = 263, row 1 gives dy = 216 and dyText = 212, so its tile is
    // at (263, 399) and its name label at y 278 + 212 = 490.
    for (int k = 0; k < packages; ++k) {
        const int x = boxX[column(k)];
        // The lower row's texts sit 4 pixels higher in their box than the upper row's.
        const int dy = row(k) * 216;
        const int dyText = row(k) * 212;
        box[k] = FormKit::create<QLabel>(page, QStringLiteral("box_%1").arg(k), QRect(x, 183 + dy, 145, 205));
        button[k] = FormKit::create<QPushButton>(page, QStringLiteral("button_%1").arg(k),
                                                 QRect(buttonX(k), buttonY(k), 120, 36));
        sized(button[k], 16);
        name[k] = text(QStringLiteral("name_%1").arg(k), QRect(x, 278 + dyText, 145, 12), 12, white, Qt::AlignCenter);
        sum[k] = text(QStringLiteral("sum_%1").arg(k), QRect(x, 290 + dyText, 145, 24), 16,
                      QStringLiteral("color: green;"), Qt::AlignCenter);
        format[k] =
            text(QStringLiteral("format_%1").arg(k), QRect(x, 314 + dyText, 145, 12), 12, white, Qt::AlignCenter);
        // The picture is centred across the tile: 30 + 85 + 30 = 145.
        image[k] = FormKit::create<QLabel>(page, QStringLiteral("image_%1").arg(k), QRect(x + 30, 204 + dy, 85, 60));
        // The gift line starts 12 pixels above the tile's top (171 against 183), so it overlaps
        // the tile's upper edge.
        gift[k] = text(QStringLiteral("gift_%1").arg(k), QRect(x, 171 + dy, 145, 24), 13,
                       QStringLiteral("color: gold;"), Qt::AlignCenter);
    }

    // The input panel takes the lower row's last two columns, which six packages leave empty: it
    // spans x 432 to 745, where columns 2 and 3 (from 431 and 599, each 145 wide) would be, at the
    // lower row's y of 399.
    input_box = FormKit::create<QLabel>(page, QStringLiteral("input_box"), QRect(432, 399, 313, 205));
    nick_text = text(QStringLiteral("nick"), QRect(446, 400, 97, 19), 10, white, Qt::AlignLeft | Qt::AlignVCenter);
    server_text =
        text(QStringLiteral("server_text"), QRect(446, 460, 49, 19), 10, white, Qt::AlignLeft | Qt::AlignVCenter);
    sum_result =
        text(QStringLiteral("sum_result"), QRect(444, 585, 120, 24), 10, white, Qt::AlignRight | Qt::AlignVCenter);
    server = text(QStringLiteral("server"), QRect(444, 480, 289, 37), 18, QString(), Qt::AlignCenter);
    nick = text(QStringLiteral("nick"), QRect(444, 420, 289, 37), 18, QString(), Qt::AlignCenter);
    sum_input = FormKit::create<QLineEdit>(page, QStringLiteral("sum_input"), QRect(444, 556, 120, 36));
    sized(sum_input, 18);
    sum_input->setAlignment(Qt::AlignCenter);
    // Only whole numbers from 0 to 1000000 can be typed; the validator is parented to the field,
    // and retranslateUi puts 0 in it as the starting text.
    sum_input->setValidator(new QIntValidator(0, 1000000, sum_input));
    sum_text = text(QStringLiteral("sum_text"), QRect(446, 537, 49, 19), 10, white, Qt::AlignLeft | Qt::AlignVCenter);
    // Placed from the header's buyX and buyY, the same values a caller can use to put it back in
    // its normal spot.
    buy = FormKit::create<QPushButton>(page, QStringLiteral("buy"), QRect(buyX, buyY, 120, 36));
    sized(buy, 18);

    // createNavigation receives the shared font as it stands now, last sized to 18 pixels for buy.
    navigation = FormKit::createNavigation(page, *font);
    navigation_main = FormKit::create<QLabel>(
        page, QStringLiteral("navigation_main"), QRect(192, 144, 397, 2),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/8.navigation_main.png")));
    // The active marker sits at the rail's right end (504 + 84 = 588, the rail ending at 192 + 397
    // = 589), where the main page puts it at the left end.
    navigation_active = FormKit::create<QLabel>(
        page, QStringLiteral("navigation_active"), QRect(504, 144, 84, 2),
        Resources::borderImage(QStringLiteral(":/mainwindow/recource/mainwindow/img/8.navigation_active.png")));
    static const std::array<QString, 3> pictures = {QStringLiteral("setting"), QStringLiteral("minimize"),
                                                    QStringLiteral("close")};
    // Button i gets x 580, 600 or 620 before design scaling, all at y 108.
    for (int i = 0; i < 3; ++i)
        context[i] = FormKit::createTitleButton(page, i, pictures[i], FormKit::designScale(580 + 20 * i), 108);

    // The title buttons work through their own signals and are not watched.
    for (int k = 0; k < packages; ++k) {
        // The page becomes each tile widget's event filter, so its eventFilter receives their
        // events first.
        for (QWidget *widget :
             {static_cast<QWidget *>(box[k]), static_cast<QWidget *>(button[k]), static_cast<QWidget *>(name[k]),
              static_cast<QWidget *>(sum[k]), static_cast<QWidget *>(format[k]), static_cast<QWidget *>(image[k]),
              static_cast<QWidget *>(gift[k])})
            widget->installEventFilter(page);
    }
    main_box->installEventFilter(page);
    for (QWidget *widget :
         {static_cast<QWidget *>(nick_text), static_cast<QWidget *>(nick), static_cast<QWidget *>(server_text),
          static_cast<QWidget *>(input_box), static_cast<QWidget *>(sum_result), static_cast<QWidget *>(server),
          static_cast<QWidget *>(buy), static_cast<QWidget *>(sum_text), static_cast<QWidget *>(sum_input)})
        widget->installEventFilter(page);
    for (QLabel *label : navigation)
        label->installEventFilter(page);
    navigation_main->installEventFilter(page);
    navigation_active->installEventFilter(page);

    FormKit::dropFocusFrames(page);
    // Runs last because it writes into labels created above.
    retranslateUi(page);
}

// Sets the fixed Russian captions, the starting sum and the four navigation texts; package and
// server labels get no text here.
void Ui_donate::retranslateUi(QWidget *)
{
    nick_text->setText(QStringLiteral("Имя на сервере:"));
    server_text->setText(QStringLiteral("Сервер:"));
    sum_text->setText(QStringLiteral("Сумма:"));
    sum_input->setText(QStringLiteral("0"));
    for (int i = 0; i < 4; ++i)
        navigation[i]->setText(FormKit::navigationTexts()[i]);
}
