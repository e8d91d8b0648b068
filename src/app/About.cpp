/*
 * Builds a fixed-size About dialog by placing each widget at fixed coordinates: an SVG icon on the
 * left, and a 319-pixel column starting at x 90. The column holds the product name, the version, a
 * hidden web label, a read-only info box, a legal notice between two rules, and a default close
 * button. The constructor creates every widget first and only then calls FormCreate, which fills
 * the texts and reveals the web label. FormCreate dereferences those fields, so the call must stay
 * after them.
 */
#include "About.h"
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPushButton>
#include "SvgPicture.h"

namespace {
// Draws a 2-pixel sunken horizontal rule at the given place. The parent owns it, so callers need
// not keep the returned pointer.
QFrame *separator(QWidget *parent, int x, int y, int w)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(x, y, w, 2);
    return line;
}
} // namespace

TAboutBox::TAboutBox()
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    // The size is fixed before the centring below, because the centring offset comes from
    // rect().center(), which depends on the current size.
    setFixedSize(419, 291);
    // Centred on the screen, not over whichever window is active.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *picture = new SvgPicture(QStringLiteral(":/images/about.svg"), 65, 250, this);
    picture->setObjectName(QStringLiteral("ProgramIcon"));
    picture->move(10, 10);

    const int x = 90, w = 319;
    ProductName = new QLabel(this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setPixelSize(14);
    big.setBold(true);
    ProductName->setFont(big);
    ProductName->setGeometry(x, 10, w, 22);

    Version = new QLabel(QStringLiteral("版本：2009.1（Linux 版）"), this);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(x, 36, w, 18);

    LabelWeb = new QLabel(QStringLiteral("网址：https://korvel.example/"), this);
    LabelWeb->setObjectName(QStringLiteral("LabelWeb"));
    LabelWeb->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelWeb->setGeometry(x, 56, w, 18);
    LabelWeb->setVisible(false);

    auto *infoLabel = new QLabel(QStringLiteral("产品信息："), this);
    infoLabel->setGeometry(x, 82, w, 18);
    MemoInfo = new QPlainTextEdit(this);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    MemoInfo->setReadOnly(true);
    MemoInfo->setBackgroundRole(QPalette::Button);
    // The box takes the button colour as its base, so the read-only text reads as part of the
    // dialog rather than as an input field.
    QPalette pal = MemoInfo->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    MemoInfo->setPalette(pal);
    MemoInfo->setGeometry(x, 100, w, 64);
    infoLabel->setBuddy(MemoInfo);
    MemoInfo->setAccessibleName(QStringLiteral("产品信息"));

    separator(this, x, 174, w);
    auto *legal = new QLabel(QStringLiteral("本软件受著作权法和国际条约保护。\n"
                                            "未经许可，不得复制、修改或分发本软件的全部或部分。\n"
                                            "© 2009 Korvel 软件  保留所有权利。"),
                             this);
    legal->setObjectName(QStringLiteral("LabelLegal"));
    legal->setGeometry(x, 182, w, 54);
    separator(this, x, 242, w);

    OKButton = new QPushButton(QStringLiteral("关闭(&C)"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // Right-aligned with a 10-pixel margin: 419 - 10 - 84 gives x 325.
    OKButton->setGeometry(419 - 10 - 84, 253, 84, 28);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate()
{
    setWindowTitle(QStringLiteral("关于 Korvel施工企业经营管理软件"));
    ProductName->setText(QStringLiteral("Korvel施工企业经营管理软件 2009"));
    // This undoes the setVisible(false) from the constructor.
    LabelWeb->setVisible(true);
    MemoInfo->clear();
    // Three lines: empty, the version, empty.
    MemoInfo->setPlainText(QStringLiteral("\n软件版本：2009\n"));
}
