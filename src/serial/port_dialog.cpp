/*
 * Builds the port dialog and turns its radio buttons into line settings and back. Each group is a
 * list whose positions are the index codes of LineSettings, so the order of the buttons is what
 * gives a choice its meaning. showPorts() labels the ports and records which ones other windows
 * hold; OK checks the choice against that record and either warns or emits it. The dialog opens no
 * line and does not close itself on OK, while Esc and the close request both end in a click on
 * Cancel.
 */
#include "serial/port_dialog.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <array>

#include "serial/line_speeds.h"
#include "ui/message_box.h"
#include "ui/plain_tool_tip.h"
#include "ui/twips.h"
#include "ui/window_look.h"

namespace tavolin {

namespace {

// Twips the port frame has beyond the "COM n:" captions, for the device each port opens.
constexpr int PortTextRoom = 3000;

// Position and width are twips inside the group's frame; the height is the same for all buttons
// and set in addOption().
struct OptionSpec {
    const char* caption;
    int left, top, width;
};

QRadioButton* addOption(QGroupBox* box, const QString& caption, int left, int top, int width) {
    // The box as parent makes the choice exclusive per group: radio buttons with the same parent
    // uncheck each other, and those in other boxes are left alone.
    auto* button = new QRadioButton(caption, box);
    button->setGeometry(twips(left, top, width, 255));
    return button;
}

// The returned list keeps the order of `options`, and that order becomes the index code: the third
// entry is code 2. Reordering the entries changes what a stored setting selects.
QList<QRadioButton*> addGroup(QWidget* dialog, const QString& title, QRect frame,
                              std::initializer_list<OptionSpec> options) {
    auto* box = new QGroupBox(title, dialog);
    box->setGeometry(frame);
    QList<QRadioButton*> buttons;
    for (const OptionSpec& option : options) {
        buttons.append(addOption(box, QString::fromLatin1(option.caption), option.left, option.top,
                                 option.width));
    }
    return buttons;
}

// The speeds as the line knows them, one under the other, each button as wide as its caption.
QList<QRadioButton*> addSpeedGroup(QWidget* dialog, QRect frame) {
    // Sized by LineSpeeds, so a speed added there needs a width here too; a missing one would be
    // filled in as 0.
    constexpr std::array<int, LineSpeeds.size()> Widths = {615, 735, 735, 735, 855};
    auto* box = new QGroupBox(QStringLiteral(" &Speed "), dialog);
    box->setGeometry(frame);
    const QStringList captions = lineSpeedNames();
    QList<QRadioButton*> buttons;
    for (std::size_t i = 0; i < Widths.size(); ++i) {
        // Rows count from 1 to leave room for the frame's title: index 3, 9600, sits at 300 * 4 =
        // 1200 twips.
        const int row = static_cast<int>(i) + 1;
        buttons.append(
            addOption(box, captions[static_cast<qsizetype>(i)], 240, 300 * row, Widths[i]));
    }
    return buttons;
}

// The position of the checked button, or `fallback` when the group has none checked.
int checkedIndex(const QList<QRadioButton*>& buttons, int fallback) {
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return fallback;
}

// An index outside the group changes nothing, so the earlier choice stays. Checking one button
// unchecks its neighbours.
void check(const QList<QRadioButton*>& buttons, int index) {
    if (index >= 0 && index < buttons.size()) {
        buttons[index]->setChecked(true);
    }
}

}  // namespace

Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Initialize Port"));
    // Left only with OK or Cancel: no close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The port frame is wide enough to say which device each port opens.
    setFixedSize(pixels(4110 + PortTextRoom), pixels(2805));
    move(screenPlace(645, 1950));
    useDialogFont(*this);
    useGreyBackground(*this);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setGeometry(twips(2760 + PortTextRoom, 1800, 1215, 435));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Cancel"), this);
    Command2->setGeometry(twips(2760 + PortTextRoom, 2280, 1215, 435));

    // The extra room widens the port buttons and their frame, and moves everything to the right of
    // them by the same amount: the frame ends at 120 + 4215 = 4335 twips, and the speeds start at
    // 4440.
    constexpr int PortWidth = 915 + PortTextRoom;
    Option1 = addGroup(this, QStringLiteral(" &Port "), twips(120, 0, 1215 + PortTextRoom, 1815),
                       {{"COM 1:", 180, 300, PortWidth},
                        {"COM 2:", 180, 600, PortWidth},
                        {"COM 3:", 180, 900, PortWidth},
                        {"COM 4:", 180, 1200, PortWidth}});
    Option2 = addSpeedGroup(this, twips(1440 + PortTextRoom, 0, 1215, 1815));
    Option3 = addGroup(this, QStringLiteral("Pa&rity"), twips(2760 + PortTextRoom, 0, 1215, 1215),
                       {{"Off", 120, 300, 855}, {"Even", 120, 600, 855}, {"Odd", 120, 900, 855}});
    // The hidden first button has to stay in the list: without it "8 Bits" would move to position
    // 1, the code of 7 data bits.
    Option4 =
        addGroup(this, QStringLiteral("&Data Bits"), twips(120, 1800, 1215, 915),
                 {{"6 Bits", 120, 300, 855}, {"7 Bits", 120, 300, 855}, {"8 Bits", 120, 600, 855}});
    // "6 Bits" lies under "7 Bits": only 7 and 8 data bits can be chosen.
    Option4[0]->hide();
    Option5 = addGroup(this, QStringLiteral("S&top Bits"), twips(1440, 1800, 1215, 915),
                       {{"1 Bit", 120, 300, 735}, {"2 Bits", 120, 600, 795}});
    // Comes after all five groups are filled, since check() does nothing on an empty list. The
    // defaults select COM 2, 9600, no parity, 8 data bits and one stop bit.
    setSettings(LineSettings{});

    connect(Command1, &QPushButton::clicked, this, &Form2::okPressed);
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

LineSettings Form2::settings() const {
    const LineSettings initial;
    return {checkedIndex(Option1, initial.portIndex), checkedIndex(Option2, initial.speedIndex),
            checkedIndex(Option3, initial.parityIndex),
            checkedIndex(Option4, initial.dataBitsIndex),
            checkedIndex(Option5, initial.stopBitsIndex)};
}

void Form2::setSettings(const LineSettings& settings) {
    check(Option1, settings.portIndex);
    check(Option2, settings.speedIndex);
    check(Option3, settings.parityIndex);
    check(Option4, settings.dataBitsIndex);
    check(Option5, settings.stopBitsIndex);
}

QString Form2::inUseMark() {
    return QStringLiteral("in use by another window");
}

void Form2::showPorts(const QList<PortDescription>& ports, const QSet<int>& inUseElsewhere) {
    // Replaces the earlier set as a whole, so a call without the second argument frees all ports
    // again for okPressed().
    inUseElsewhere_ = inUseElsewhere;
    for (qsizetype i = 0; i < std::min(ports.size(), Option1.size()); ++i) {
        const PortDescription& port = ports[i];
        // Being in use elsewhere takes precedence over the port's own problem; only one of them is
        // shown.
        const QString problem =
            inUseElsewhere.contains(static_cast<int>(i)) ? inUseMark() : port.problem;
        const QString mark = problem.isEmpty() ? QString() : u" (" + problem + u')';
        QRadioButton* button = Option1[i];
        // A long device path loses its middle, never the mark after it; the whole text is the
        // tool tip and what a screen reader reads.
        const QFontMetrics metrics = button->fontMetrics();
        // What is left for the caption after the indicator, a margin of 120 twips and the mark.
        // With 300 pixels, 30 for indicator and margin and 150 for the mark, the caption gets 120.
        // A long mark can make this negative, hence the lower bound of 0 below.
        const int room =
            button->width() -
            button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) -
            pixels(120) - metrics.horizontalAdvance(mark);
        button->setText(metrics.elidedText(port.caption, Qt::ElideMiddle, std::max(room, 0)) +
                        mark);
        setPlainToolTip(*button, port.caption + mark);
        button->setAccessibleName(port.caption + mark);
    }
}

void Form2::okPressed() {
    const LineSettings chosen = settings();
    if (inUseElsewhere_.contains(chosen.portIndex)) {
        // The dialog stays with the user's choice, so another port can be tried.
        openMessageBox(QMessageBox::Warning, QString(),
                       QStringLiteral("COM %1 is %2. Choose another port.")
                           .arg(chosen.portIndex + 1)
                           .arg(inUseMark()),
                       QMessageBox::Ok, this);
        return;
    }
    // The dialog stays open here, so that the receiver can leave it up when the line does not
    // open.
    emit openRequested(chosen);
}

void Form2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc takes the same way as a click on Cancel, so whatever is connected to that button
        // hears of it too.
        Command2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form2::closeEvent(QCloseEvent* event) {
    // The window manager may still offer to close it: treat that as Cancel.
    event->ignore();
    // With the event ignored, it is this click, through reject(), that hides the dialog.
    Command2->click();
}

}  // namespace tavolin
