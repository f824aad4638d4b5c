#pragma once

// The "Option settings" notebook: six pages of options, tabs on the right.
// A check box is stored, and takes effect, the moment it is clicked; the
// text fields are stored when the notebook closes, and only when edited.
// Done, Esc on any page and closing the window all end it the same way.
// Main thread only.

#include <QDialog>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app_state.h"

class QCheckBox;
class QRadioButton;
class QLineEdit;
class QTabWidget;

namespace zv {

class MainWindow;

// What a check box does to the running program besides storing its option.
enum class SettingEffect {
    None,
    Layout,         // the client is laid out again
    Reread,         // both sides are read again
    Refill,         // both lists are refilled from what was read
    CloseWhenBusy,  // while work runs, the program may be closed anyway
};

struct SettingsCheckBox {
    int page;  // the page's dialog id
    int id;
    const char* text;
    int32_t AppState::*option;
    const char* key;
    SettingEffect effect;
};

// A choice of two, as two radio buttons after a label: the first (id)
// stores 0, the second (id + 1) stores 1.
struct SettingsChoice {
    int page;
    int id;
    const char* label;
    const char* texts[2];
    int32_t AppState::*option;
    const char* key;
    SettingEffect effect;
};

struct SettingsTextField {
    int page;
    int id;
    const char* label;
    std::string AppState::*option;
    const char* key;
};

// One tab, in tab order.
struct SettingsPage {
    const char* tab;
    const char* status;  // the line under the page
    const char* title;
    int dialogId;
    int firstControl;
};

std::span<const SettingsPage> SettingsPages();
std::span<const SettingsCheckBox> SettingsCheckBoxes();
std::span<const SettingsTextField> SettingsTextFields();
std::span<const SettingsChoice> SettingsChoices();

// Every tab has one size: the widest text plus 16, and the font's line
// height plus 12 (28 when the font could not be measured). A width of 0
// (no texts) stays 0.
struct NotebookTabSize {
    int width = 0;
    int height = 0;
};
NotebookTabSize SizeNotebookTabs(std::span<const int> textWidths, std::optional<int> lineHeight);

class SettingsNotebook : public QDialog {
    Q_OBJECT
public:
    // client receives the immediate effects (none when it is null).
    explicit SettingsNotebook(MainWindow* client, QWidget* owner = nullptr);

    QTabWidget* Notebook() const { return notebook_; }
    QCheckBox* CheckBox(int id) const;
    QRadioButton* Radio(int id) const;
    QLineEdit* Field(int id) const;
    // The current page's help: the focused control's panel, or the page's
    // own when the focus is outside the page.
    void PageHelp();

    void done(int result) override;

private:
    QWidget* BuildPage(const SettingsPage& page);
    void BoxClicked(const SettingsCheckBox& box, QCheckBox* widget);
    void ChoiceClicked(const SettingsChoice& choice, int32_t value);
    // Stores value in the option and acts on it; false (and nothing
    // changed) while a pass runs that the effect would start again.
    bool Change(int32_t AppState::*option, const char* key, SettingEffect effect, int32_t value);
    void ShowChoice(const SettingsChoice& choice);
    void Refill();

    MainWindow* client_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    std::map<int, QCheckBox*> boxes_;
    std::map<int, QRadioButton*> radios_;
    std::map<int, QLineEdit*> fields_;
    std::vector<QWidget*> firstControls_;
    bool setCloseRequested_ = false;  // CloseRequested is this notebook's doing
};

}  // namespace zv
