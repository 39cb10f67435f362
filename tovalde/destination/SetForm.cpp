/*
 * Builds and runs the forwarding destination dialog, whose chosen type in ComboPort decides which
 * address box, caption and route row are visible. buildControls creates every control and connects
 * the slots only after ComboPort is filled, and chainTabOrder must run after it because it reads
 * the pointers it sets. ComboPort_Click shows the box of the chosen type. For fax at engine level
 * 2 or above it also rebuilds the route list, and ComboRoute_Change then shows or hides the fax
 * number from the route text. CommandEntry_Click checks that a printer or pager value is set, sets
 * tag_ and accepts, leaving the values in the controls for the caller.
 */
#include "SetForm.h"

#include "DestinationHints.h"
#include "FormControls.h"
#include "HelpTopic.h"
#include "IfaxProfiles.h"
#include "Main.h"
#include "MessageBox.h"
#include "PortEncoding.h"
#include "RouteList.h"
#include "Twips.h"
#include "WidgetItemList.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <iterator>

namespace {

// The client size is in twips, the unit Twips::toPixels converts.
constexpr int kClientWidth = 6645;
constexpr int kClientHeight = 2400;

// These captions also feed RouteList::missingValueMessage through LabelAddress, which drops their
// trailing colon.
const QString kFaxNumberCaption = QStringLiteral("FAX番号：");
const QString kPrinterCaption = QStringLiteral("プリンタ名：");
const QString kTitleCaption = QStringLiteral("タイトル：");

using FormControls::named;
using FormControls::place;

// A combo box with an edit field as the dialog's: what is typed is never added to the list, and
// nothing is completed from it behind the user's back.
QComboBox* editableBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    return box;
}

// A selection list that stays without a selection when it is filled, so an unset or vanished
// destination shows as none instead of as the first entry. (A combo box only picks its first
// entry by itself when it has no placeholder.)
QComboBox* selectionBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setPlaceholderText(QStringLiteral(" "));
    return box;
}

} // namespace

SetForm::SetForm(int engineLevel, QWidget* parent) : QDialog(parent), engineLevel_(engineLevel) {
    setObjectName(QStringLiteral("SetForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setWindowTitle(QStringLiteral("転送先の設定"));
    HelpTopic::set(this, QStringLiteral("destination"));
    setFixedSize(Twips::toPixels(kClientWidth), Twips::toPixels(kClientHeight));
    buildControls();
    chainTabOrder();
    CommandEntry->setFocus();
}

void SetForm::buildControls() {
    Image1 = named(new QFrame(this), QStringLiteral("Image1"));
    place(Image1, 180, 180, 6225, 1635);
    Image1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    LabelPort = named(new QLabel(QStringLiteral("転送種別："), this), QStringLiteral("LabelPort"));
    place(LabelPort, 400, 450, 885, 255);
    ComboPort = named(new QComboBox(this), QStringLiteral("ComboPort"));
    place(ComboPort, 1305, 405, 2310, 300);
    // The port table reaches ComboPort through the ComboBoxItems adapter. From then on the dialog
    // compares ComboPort's index with the PortEncoding type constants.
    PortEncoding::PortTable portTable;
    ComboBoxItems portItems(ComboPort);
    PortEncoding::INS_InitPortList(portTable, &portItems);
    // No type is chosen at the start. ComboPort_Click is not connected yet, so neither the filling
    // nor this reset runs it.
    ComboPort->setCurrentIndex(-1);

    LabelRoute =
        named(new QLabel(QStringLiteral("通信経路："), this), QStringLiteral("LabelRoute"));
    place(LabelRoute, 400, 885, 885, 255);
    ComboRoute = named(editableBox(this), QStringLiteral("ComboRoute"));
    place(ComboRoute, 1320, 840, 3060, 300);
    // The route row is shown only by ComboPort_Click, for fax at engine level 2 or above.
    LabelRoute->hide();
    ComboRoute->hide();

    LabelAddress = named(new QLabel(kFaxNumberCaption, this), QStringLiteral("LabelAddress"));
    place(LabelAddress, 400, 1365, 870, 255);
    for (int i = 0; i < static_cast<int>(ComboAddress.size()); ++i) {
        // Boxes up to PortFax take typed text, and the later ones only pick from a list, placed 15
        // twips further left.
        const bool hasEditField = i <= PortEncoding::PortFax;
        ComboAddress[i] = named(hasEditField ? editableBox(this) : selectionBox(this),
                                QStringLiteral("ComboAddress%1").arg(i));
        place(ComboAddress[i], hasEditField ? 1320 : 1305, 1320, 4920, 300);
        ComboAddress[i]->hide();
    }
    // The number is stored in front of the route separator; one typed into it would move the
    // rest of the number into the route when the rule is read back.
    ComboAddress[PortEncoding::PortFax]->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^>＞]*")), ComboAddress[PortEncoding::PortFax]));

    CommandHint =
        named(new QPushButton(QStringLiteral("ヒント"), this), QStringLiteral("CommandHint"));
    place(CommandHint, 180, 1920, 1140, 300);
    CommandEntry =
        named(new QPushButton(QStringLiteral("登録"), this), QStringLiteral("CommandEntry"));
    place(CommandEntry, 4050, 1920, 1140, 300);
    CommandCan =
        named(new QPushButton(QStringLiteral("キャンセル"), this), QStringLiteral("CommandCan"));
    place(CommandCan, 5280, 1920, 1140, 300);
    // No button is the default, so Enter on a button presses that button; Enter in a box
    // presses "登録".
    for (QPushButton* button : {CommandHint, CommandEntry, CommandCan})
        FormControls::makeCommandButton(button);
    FormControls::pressOnEnter(CommandEntry, {ComboPort, ComboRoute, ComboAddress[0],
                                              ComboAddress[1], ComboAddress[2], ComboAddress[3]});

    // Typing in ComboRoute and picking from its list both end in ComboRoute_Change.
    connect(ComboPort, &QComboBox::currentIndexChanged, this, &SetForm::ComboPort_Click);
    connect(ComboRoute, &QComboBox::editTextChanged, this, &SetForm::ComboRoute_Change);
    connect(ComboRoute, &QComboBox::activated, this, &SetForm::ComboRoute_Click);
    connect(CommandEntry, &QPushButton::clicked, this, &SetForm::CommandEntry_Click);
    connect(CommandCan, &QPushButton::clicked, this, &SetForm::CommandCan_Click);
    connect(CommandHint, &QPushButton::clicked, this, &SetForm::CommandHint_Click);
}

void SetForm::chainTabOrder() {
    QWidget* const order[] = {CommandEntry,    CommandCan,      ComboPort,
                              ComboRoute,      ComboAddress[0], ComboAddress[1],
                              ComboAddress[2], ComboAddress[3], CommandHint};
    // The loop stops before the last entry, which has no successor, so the 9 controls give 8
    // links.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Only an exact, case-sensitive match with a listed route counts, so text that merely resembles a
// route gives false.
bool SetForm::INS_bCheckAdr(const QString& adr) const {
    for (int i = 0; i < ComboRoute->count(); ++i) {
        if (ComboRoute->itemText(i) == adr)
            return true;
    }
    return false;
}

// The paths are read from the environment anew each time, and INS_GetIfaxProfile reads
// strIfaxProfPath from them.
void SetForm::INS_varGetInfName() {
    const IfaxProfiles::SuitePaths paths = IfaxProfiles::suitePathsFromEnvironment();
    strSuiteIniPath = paths.strSuiteIniPath;
    strSuiteDir = paths.strSuiteDir;
    strIfaxProfPath = paths.strIfaxProfPath;
}

void SetForm::INS_GetIfaxProfile(ItemList& varLstObj) {
    IfaxProfiles::appendNames(varLstObj, strIfaxProfPath);
}

// The dialog's own rebuilding is no route choice of the user: the route text just ends empty.
void SetForm::emptyRouteList() {
    // Without the blocker, clearing would run ComboRoute_Change and change the number box and its
    // caption.
    const QSignalBlocker blocker(ComboRoute);
    ComboRoute->clear();
    ComboRoute->setCurrentIndex(-1);
    ComboRoute->clearEditText();
}

// The paths must be read first because the profile names are read from strIfaxProfPath. The fixed
// routes come before the profiles.
void SetForm::INS_SetRouteList() {
    INS_varGetInfName();
    emptyRouteList();
    // A second blocker is needed because emptyRouteList's blocker ends with its scope.
    const QSignalBlocker blocker(ComboRoute);
    ComboRoute->addItems(RouteList::fixedRoutes());
    ComboBoxItems routes(ComboRoute);
    INS_GetIfaxProfile(routes);
    // Adding items to an empty combo box selects the first one, so the route is reset here to
    // start as none.
    ComboRoute->setCurrentIndex(-1);
    ComboRoute->clearEditText();
}

void SetForm::ComboPort_Click() {
    const int t = ComboPort->currentIndex();
    // Only the box of the chosen type is shown. For PortNone, or an index of -1 that matches no
    // box, every box stays hidden.
    for (int i = 0; i < static_cast<int>(ComboAddress.size()); ++i)
        ComboAddress[i]->setVisible(i == t && t != PortEncoding::PortNone);
    LabelRoute->hide();
    ComboRoute->hide();
    // The route list is emptied on every change of type and rebuilt only for fax, so a route does
    // not survive a switch of type.
    emptyRouteList();
    CommandHint->setVisible(t != PortEncoding::PortNone);

    switch (t) {
    case PortEncoding::PortNone:
        LabelAddress->clear();
        break;
    case PortEncoding::PortFax:
        LabelAddress->setText(kFaxNumberCaption);
        if (engineLevel_ >= 2) {
            INS_SetRouteList();
            LabelRoute->show();
            ComboRoute->show();
        }
        break;
    case PortEncoding::PortPrinter:
        LabelAddress->setText(kPrinterCaption);
        break;
    case PortEncoding::PortPager: {
        LabelAddress->setText(kTitleCaption);
        // Once the titles are filled in, an empty box means no pager entry exists to choose from.
        ComboBoxItems titles(ComboAddress[PortEncoding::PortPager]);
        Main::SetBellTitleListNoTemplate(titles);
        if (ComboAddress[PortEncoding::PortPager]->count() == 0)
            offerPagerRegistration();
        break;
    }
    default:
        break;
    }
}

// The pager dialog opens modally only on Yes, with the callers given through setPagerCallers.
void SetForm::offerPagerRegistration() {
    const MessageBox::Answer answer = MessageBox::show(
        this,
        QStringLiteral("ポケベル呼び出しの登録がありません。\r\n\r\nポケベルの登録をしますか？"),
        windowTitle(), MessageBox::Icon::Question, MessageBox::Buttons::YesNo);
    if (answer != MessageBox::Answer::Yes)
        return;
    KmBell dialog(this, pagerCallers_);
    dialog.exec();
}

// A listed route other than direct mail shows the number box. Picking direct mail replaces the
// route text with the mail prompt. Any other text, such as a typed address, hides the number.
void SetForm::ComboRoute_Change() {
    const QString r = ComboRoute->currentText();
    const bool f = INS_bCheckAdr(r);
    QComboBox* numberBox = ComboAddress[PortEncoding::PortFax];
    if (f && r != RouteList::kDirectMailRoute) {
        LabelAddress->setText(kFaxNumberCaption);
        numberBox->show();
        return;
    }
    if (f) {
        // setEditText emits editTextChanged, so this method runs again with the prompt as its text
        // before the lines below.
        ComboRoute->setEditText(PortEncoding::kMailPrompt);
        // Selected, so the address the user types replaces the prompt instead of joining it.
        ComboRoute->lineEdit()->selectAll();
    }
    LabelAddress->clear();
    numberBox->hide();
    // The box is emptied as well as hidden, so no earlier number stays in the box the caller reads
    // for fax.
    numberBox->clearEditText();
}

// activated also fires when the same entry is picked again, where the text does not change and
// ComboRoute_Change would not otherwise run.
void SetForm::ComboRoute_Click() {
    ComboRoute_Change();
}

void SetForm::CommandEntry_Click() {
    // The prompt is never part of a route, also where an address was typed beside it.
    const QString route = ComboRoute->currentText();
    if (route.contains(PortEncoding::kMailPrompt))
        ComboRoute->setEditText(PortEncoding::withoutMailPrompt(route));
    const int t = ComboPort->currentIndex();
    // Only printer and pager must not be empty. A fax number or route may be left blank.
    if ((t == PortEncoding::PortPrinter || t == PortEncoding::PortPager) &&
        ComboAddress[t]->currentText().isEmpty()) {
        // The caption is the one ComboPort_Click set for this type, so the message names the
        // missing field.
        MessageBox::show(this, RouteList::missingValueMessage(LabelAddress->text()), windowTitle(),
                         MessageBox::Icon::Exclamation);
        return;
    }
    // The caller reads tag_ after exec() returns, and accept() hides the dialog.
    tag_ = QStringLiteral("Entry");
    accept();
}

void SetForm::CommandCan_Click() {
    tag_ = QStringLiteral("Cancel");
    reject();
}

void SetForm::CommandHint_Click() {
    const auto hint = DestinationHints::hintFor(ComboPort->currentIndex());
    // When hintFor gives no hint for the type, nothing is shown.
    if (hint)
        MessageBox::show(this, hint->text, hint->title, MessageBox::Icon::None);
}
