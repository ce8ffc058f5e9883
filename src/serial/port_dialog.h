#pragma once

#include <QDialog>
#include <QList>
#include <QSet>

#include "serial/port_descriptions.h"
#include "serial/serial_line.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tavolin {

// "Initialize Port": the user picks port, speed, parity, data and stop bits. OK hands the
// choice to whoever opens the line; Cancel only hides the dialog, keeping the choice.
class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);

    LineSettings settings() const;
    void setSettings(const LineSettings& settings);
    // Shows what each port opens, and marks one whose device cannot be opened or that another
    // window holds open (by index, 0..3): OK refuses such a port.
    void showPorts(const QList<PortDescription>& ports, const QSet<int>& inUseElsewhere = {});
    // The mark of a port another window holds.
    static QString inUseMark();

    QList<QRadioButton*> Option1;     // port
    QList<QRadioButton*> Option2;     // speed
    QList<QRadioButton*> Option3;     // parity
    QList<QRadioButton*> Option4;     // data bits
    QList<QRadioButton*> Option5;     // stop bits
    QPushButton* Command1 = nullptr;  // OK
    QPushButton* Command2 = nullptr;  // Cancel

signals:
    // OK was pressed; the receiver opens the line and, on success, calls accept().
    void openRequested(const tavolin::LineSettings& settings);

private:
    // OK: the choice is handed on, unless another window holds its port.
    void okPressed();
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QSet<int> inUseElsewhere_;
};

}  // namespace tavolin
