/*
 * Builds the options dialog from the tables behind SettingsPages, SettingsTextFields,
 * SettingsChoices and SettingsCheckBoxes, one tab for each page row. Each control is filed in a
 * map under its control id, which is how the later steps find it again. A click on a check box or
 * radio button goes through Change, which stores the option, writes the profile and sets off the
 * effect, or refuses while a pass runs. Edited texts wait in their fields until done stores them.
 * The tab index, the row in SettingsPages and the entry in firstControls_ must stay in step.
 */
#include "ui/dialogs/settings_notebook.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/report.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "ui/dialogs/byte_limit.h"
#include "ui/help/help.h"
#include "ui/window/command_ids.h"
#include "ui/window/main_window.h"

namespace zv {

namespace {

constexpr const char* kModule = "settings";
constexpr int kNotebookId = 8400;
// Doubles as the id under which PageHelp asks for a page's general help panel.
constexpr int kHelpButtonId = 9;
constexpr int kTextLimit = 260;  // the profile record holds 261 bytes with the NUL

// Tabs on the right with their texts upright: every tab as wide as the
// widest text, so the column of tabs reads like an index.
class NotebookTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Measures all labels on each call and ignores the index, so the tabs cannot differ in size.
    // With a widest text of 90 and a line height of 18 each tab is 106 by 30.
    QSize tabSizeHint(int) const override {
        std::vector<int> widths;
        for (int i = 0; i < count(); ++i)
            widths.push_back(fontMetrics().horizontalAdvance(tabText(i)));
        const NotebookTabSize size = SizeNotebookTabs(widths, fontMetrics().height());
        return {size.width, size.height};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        // The current tab last, so that its frame lies over its neighbours'.
        auto paintTab = [&](int i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, opt);
            // Upright and centred: the style's own label would turn it on its side.
            painter.drawItemText(opt.rect, Qt::AlignCenter, opt.palette,
                                 opt.state & QStyle::State_Enabled, opt.text, QPalette::WindowText);
        };
        for (int i = 0; i < count(); ++i)
            if (i != currentIndex()) paintTab(i);
        if (currentIndex() >= 0) paintTab(currentIndex());
    }
};

// A class of its own because QTabWidget::setTabBar is protected. The bar has to be in place before
// the first addTab, hence the constructor.
class NotebookWidget : public QTabWidget {
public:
    explicit NotebookWidget(QWidget* parent) : QTabWidget(parent) {
        setTabBar(new NotebookTabBar(this));
        setTabPosition(QTabWidget::East);
    }
};

// Option texts are kept as bytes in the file system's encoding. This is the way in and
// QFile::encodeName in done is the way back; the two must stay a pair, or paths with non-ASCII
// characters would change on a round trip.
QString Text(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

SettingsNotebook::SettingsNotebook(MainWindow* client, QWidget* owner)
    : QDialog(owner ? owner : client), client_(client) {
    setObjectName(QString::number(DLG_SETTINGS));
    setWindowTitle("Option settings");
    setWindowModality(Qt::WindowModal);  // the help window stays usable beside it

    notebook_ = new NotebookWidget(this);
    notebook_->setObjectName(QString::number(kNotebookId));
    // BuildPage appends to firstControls_, so building in table order is what makes a tab's index
    // valid there and in SettingsPages.
    for (const SettingsPage& page : SettingsPages()) notebook_->addTab(BuildPage(page), page.tab);

    auto* done = new QPushButton("Done", this);
    done->setObjectName("1");
    SetControlId(done, 1);
    done->setDefault(true);
    // The local button hides the method of the same name, so the call needs "this->".
    connect(done, &QPushButton::clicked, this, [this] { this->done(0); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(done);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notebook_, 1);
    layout->addLayout(buttons);

    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f1, &QShortcut::activated, this, &SettingsNotebook::PageHelp);

    // Turning to a page puts the focus on its first control.
    connect(notebook_, &QTabWidget::currentChanged, this, [this](int index) {
        // The index is -1 when no page is current. The connection is made after the tabs were
        // added, so selecting the first one during construction does not come through here.
        if (index >= 0 && index < static_cast<int>(firstControls_.size()))
            if (client_) client_->PostSetFocus(firstControls_[index]);
    });
    notebook_->setCurrentIndex(0);
    // The first tab is already current, so setCurrentIndex(0) signals nothing and the focus has to
    // be set by hand. front() needs at least one page in the table.
    firstControls_.front()->setFocus(Qt::OtherFocusReason);
}

// Goes through the three control tables in turn and takes the rows that carry this page's dialog
// id. Text fields therefore stand above choices, and choices above check boxes, whatever their
// ids. The widget has no parent until addTab takes it over; its controls belong to it.
QWidget* SettingsNotebook::BuildPage(const SettingsPage& page) {
    auto* widget = new QWidget;
    widget->setObjectName(QString::number(page.dialogId));
    widget->setWindowTitle(page.title);
    widget->setBackgroundRole(QPalette::Base);
    widget->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(widget);
    QWidget* first = nullptr;

    auto* form = new QFormLayout;
    for (const SettingsTextField& f : SettingsTextFields()) {
        if (f.page != page.dialogId) continue;
        auto* edit = new QLineEdit(widget);
        edit->setObjectName(QString::number(f.id));
        SetControlId(edit, f.id);
        LimitBytes(edit, kTextLimit);
        edit->setText(Text(App().*f.option));
        // done stores only fields marked as modified, so the text loaded here has to count as
        // unedited.
        edit->setModified(false);
        edit->setMinimumWidth(280);
        form->addRow(f.label, edit);
        fields_[f.id] = edit;
        if (f.id == page.firstControl) first = edit;
    }
    column->addLayout(form);

    for (const SettingsChoice& c : SettingsChoices()) {
        if (c.page != page.dialogId) continue;
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(c.label, widget));
        auto* group = new QButtonGroup(widget);
        // The handlers outlive this loop and keep a pointer to the row, which holds because the
        // tables are static arrays.
        const SettingsChoice* choice = &c;
        for (int32_t value = 0; value < 2; ++value) {
            auto* radio = new QRadioButton(c.texts[value], widget);
            // For the choice with id 8156, button 8156 stores 0 and button 8157 stores 1.
            const int id = c.id + value;
            radio->setObjectName(QString::number(id));
            SetControlId(radio, id);
            group->addButton(radio);
            // clicked comes from the user's action and not from setChecked, so ShowChoice can set
            // the buttons without starting another change.
            connect(radio, &QRadioButton::clicked, this,
                    [this, choice, value] { ChoiceClicked(*choice, value); });
            row->addWidget(radio);
            radios_[id] = radio;
            if (id == page.firstControl) first = radio;
        }
        row->addStretch(1);
        column->addLayout(row);
        // Looks both buttons up in radios_, so it has to follow the loop that files them.
        ShowChoice(c);
    }

    for (const SettingsCheckBox& b : SettingsCheckBoxes()) {
        if (b.page != page.dialogId) continue;
        auto* box = new QCheckBox(b.text, widget);
        box->setObjectName(QString::number(b.id));
        SetControlId(box, b.id);
        box->setChecked(App().*b.option != 0);
        const SettingsCheckBox* row = &b;
        connect(box, &QCheckBox::clicked, this, [this, row, box] { BoxClicked(*row, box); });
        column->addWidget(box);
        boxes_[b.id] = box;
        if (b.id == page.firstControl) first = box;
    }
    column->addStretch(1);

    auto* help = new QPushButton("Help", widget);
    help->setObjectName(QString::number(kHelpButtonId));
    SetControlId(help, kHelpButtonId);
    // A mouse click on Help leaves the focus where it was, so PageHelp still sees the control the
    // user was on.
    help->setFocusPolicy(Qt::TabFocus);
    // Enter goes on to the default button, Done, even with the focus on Help.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &SettingsNotebook::PageHelp);
    auto* status = new QLabel(page.status, widget);
    status->setAlignment(Qt::AlignCenter);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(help);
    bottom->addWidget(status, 1);
    // An empty space as wide as the Help button balances it, which centres the status line on the
    // page.
    bottom->addSpacing(help->sizeHint().width());
    column->addLayout(bottom);

    // Pushed even when the row's firstControl was not met on this page, so there is one usable
    // entry for each tab.
    firstControls_.push_back(first ? first : help);
    return widget;
}

QCheckBox* SettingsNotebook::CheckBox(int id) const {
    auto it = boxes_.find(id);
    return it == boxes_.end() ? nullptr : it->second;
}

QRadioButton* SettingsNotebook::Radio(int id) const {
    auto it = radios_.find(id);
    return it == radios_.end() ? nullptr : it->second;
}

// Sets the buttons from the stored option, any value but 0 counting as 1. Both buttons must
// already be in radios_, as the lookups are not checked for null.
void SettingsNotebook::ShowChoice(const SettingsChoice& choice) {
    const int32_t value = App().*choice.option != 0 ? 1 : 0;
    for (int32_t v = 0; v < 2; ++v) {
        QRadioButton* radio = Radio(choice.id + v);
        const QSignalBlocker block(radio);
        radio->setChecked(v == value);
    }
}

// ShowChoice runs whether or not Change agreed, which puts a refused click back. With 0 stored and
// "content" clicked during a pass, the option stays 0 and "date and size" is checked again.
void SettingsNotebook::ChoiceClicked(const SettingsChoice& choice, int32_t value) {
    if (App().*choice.option == value) return;
    Change(choice.option, choice.key, choice.effect, value);
    ShowChoice(choice);
}

QLineEdit* SettingsNotebook::Field(int id) const {
    auto it = fields_.find(id);
    return it == fields_.end() ? nullptr : it->second;
}

// Qt has already flipped the box when this runs, so after a refusal it is set back from the
// option, which Change left alone.
void SettingsNotebook::BoxClicked(const SettingsCheckBox& box, QCheckBox* widget) {
    if (!Change(box.option, box.key, box.effect, widget->isChecked() ? 1 : 0)) {
        const QSignalBlocker block(widget);
        widget->setChecked(App().*box.option != 0);
    }
}

bool SettingsNotebook::Change(int32_t AppState::*option, const char* key, SettingEffect effect,
                              int32_t value) {
    AppState& app = App();
    // Only these two effects start a pass; the others go through even while one runs.
    const bool startsWork = effect == SettingEffect::Reread || effect == SettingEffect::Refill;
    // The notebook stays open while work runs, but a second pass must never
    // run beside the first: such a control refuses the change until it ends.
    if (startsWork && client_ && client_->WorkRunning()) {
        Host().Alarm(AlarmKind::Warning);
        return false;
    }
    app.*option = value;
    // Each accepted change is written once: here, or for Refill in its own case after the fill has
    // been started.
    if (effect != SettingEffect::Refill) WriteProfileInt(key, app.*option);
    switch (effect) {
        case SettingEffect::None:
            break;
        case SettingEffect::Layout:
            if (client_) client_->LayoutClient();
            break;
        case SettingEffect::Reread:
            // Both sides are flagged before the pass starts.
            for (Side s : kSides) app.S(s).Refresh = 1;
            if (client_) client_->StartProcessing();
            break;
        case SettingEffect::Refill:
            Refill();
            WriteProfileInt(key, app.*option);
            break;
        case SettingEffect::CloseWhenBusy:
            // The flag is raised only if it was down, so setCloseRequested_ marks a request made
            // here and done does not take back one that came from elsewhere.
            if (app.BusyCount.load() != 0 && app.CloseRequested.load() == 0) {
                app.CloseRequested = 1;
                setCloseRequested_ = true;
            }
            break;
    }
    return true;
}

// Without a client only the refresh flags are set. The window goes busy before the fill starts; if
// the starter returns false, the busy state is undone here and an error reported. After a
// successful start it is still on when this returns.
void SettingsNotebook::Refill() {
    AppState& app = App();
    for (Side s : kSides) app.S(s).Refresh = 1;
    if (!client_) return;
    client_->SetBusy(true, client_);
    if (!WindowPassStarters().fill()) {
        client_->SetBusy(false, client_);
        ZV_REPORT(REPORT_ERROR, 0, "");
    }
}

void SettingsNotebook::PageHelp() {
    const int index = notebook_->currentIndex();
    if (index < 0) return;
    const SettingsPage& page = SettingsPages()[index];
    QWidget* focus = QApplication::focusWidget();
    // With the focus on Done or on the tabs there is no control of the page to explain, so the
    // page's own panel is shown.
    if (focus && notebook_->widget(index)->isAncestorOf(focus))
        DialogHelp(page.dialogId, focus);
    else
        ShowHelpPanel(DialogHelpPanel(page.dialogId, kHelpButtonId));
}

// Whatever ends the notebook (Done, Esc on a page, the window's close
// button) stores the edited texts, so nothing typed is lost.
void SettingsNotebook::done(int) {
    AppState& app = App();
    for (const SettingsTextField& f : SettingsTextFields()) {
        QLineEdit* edit = Field(f.id);
        // The flag is set by the user's typing, so an untouched field leaves its option and the
        // profile alone.
        if (!edit || !edit->isModified()) continue;
        app.*f.option = QFile::encodeName(edit->text()).toStdString();
        WriteProfileString(f.key, app.*f.option);
        edit->setModified(false);
    }
    // The leave to close while busy is for the work that ran then. Left set
    // after it has ended, it would make the next message box of any kind
    // close the program.
    if (setCloseRequested_ && app.BusyCount.load() == 0) app.CloseRequested = 0;
    setCloseRequested_ = false;
    // The result is 0 however the notebook ended, so a caller cannot tell Done from Esc by it.
    QDialog::done(0);
}

}  // namespace zv
