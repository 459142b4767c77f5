#pragma once

#include "device_link/com1.h"
#include "device_link/device_link.h"
#include "device_link/messages.h"
#include "device_link/number_rule.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ringlatch {

class AnswerWait;
class PortDialog;
class TypingLimit;

// The program's window. Widgets keep their designer names (Text1, Command1 …)
// as object names; MSComm1 is the serial port. Clicks become operations of
// the device link; results are reported in modal boxes.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // portOption: the device --port gave for this run, or empty: COM1 is
    // then the remembered adapter or the platform's COM1. The ports the
    // window offers come from the lister.
    explicit Form1(const QString &portOption = {}, QWidget *parent = nullptr,
                   PortLister lister = systemPorts);
    ~Form1() override;

    // The length typing and pasting may give the number.
    static constexpr int kNumberLimit = ringlatch::kNumberLimit;

    // True while a store request waits for its acknowledgement.
    bool waiting() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void formLoad();
    void command1Click();
    void command2Click();
    void command3Click();
    void option1Click();
    void option2Click();

    void selectOption1();
    void onStored(const ringlatch::StoreResult &result);
    void onPortFailed(const ringlatch::PortStatus &failure);
    void reportPortError(const PortStatus &failure);
    // The dialog "Izbor porta", one at a time; its OK opens the device
    // chosen, which becomes COM1 and is kept only if it opens.
    void choosePort();
    void showPortMenu(QWidget *widget, const QPoint &position);
    // The COM1 button's tool tip and accessible description: which device COM1 is.
    void describeCom1();
    // COM1 was opened by the device link itself (the adapter came back).
    void onReopened();
    // No store waits for its answer.
    bool idle() const;
    void setText1(const QString &text);

    DeviceLink *link_ = nullptr;
    AnswerWait *wait_ = nullptr;
    TypingLimit *typingLimit_ = nullptr;
    QPointer<PortDialog> dialog_;
    bool choiceKept_ = true; // the device chosen in the dialog could be remembered

    QLineEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command3 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QWidget *Picture1 = nullptr;

    bool shown_ = false;
    std::optional<PortStatus> startupError_;
    std::optional<PortStatus> failedAfterStore_;
};

// Texts the window shows.
inline constexpr char kRightClickHint[] = "Desni klik: izbor porta.";
inline constexpr char kNoCom2Message[] = "Nepostoji COM2";
inline constexpr char kAboutTitle[] = "O programu";
inline constexpr char kContactAddress[] = "kontakt@ringlatch.example";
QString aboutMessage();

} // namespace ringlatch
