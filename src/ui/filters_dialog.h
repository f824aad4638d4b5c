#pragma once

// The Filters dialog: the hidden/system switch and the name masks (they act
// when a directory is read), the include-list file and the category filter
// (they act when the lists are filled). OK stores what changed and ends with
// a result that tells the caller how much work the change needs. Main
// thread only.

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zv {

// What the dialog's result asks of its caller.
enum FiltersResult : int {
    kFiltersNothing = 0,     // Cancel, or nothing changed
    kFiltersAttributes = 1,  // hidden/system switch or include masks: read both sides again
    kFiltersExclude = 2,     // exclude masks: read both sides again
    kFiltersCategory = 3,    // the category: refill from what was read
};

// Control ids.
enum : int {
    DID_FILTER_HIDDEN = 8040,
    DID_FILTER_DIRS = 8041,
    DID_FILTER_INCLUDE = 8042,
    DID_FILTER_EXCLUDE = 8044,
    DID_FILTER_FIND = 8046,
    DID_FILTER_LIST = 8048,
    DID_FILTER_ALL = 8050,  // 8050 + 2 * FilterMode
    DID_FILTER_SHOW = 12001,
};

class FiltersDialog : public QDialog {
    Q_OBJECT
public:
    explicit FiltersDialog(QWidget* owner);

    // A new include list was read by OK: both refresh flags are set and a
    // pass of both sides is still to be started by the caller.
    bool IncludeListRead() const { return includeListRead_; }

    QCheckBox* HiddenBox() const { return hidden_; }
    QCheckBox* DirsBox() const { return dirs_; }
    QLineEdit* IncludeField() const { return include_; }
    QLineEdit* ExcludeField() const { return exclude_; }
    QLineEdit* ListField() const { return list_; }
    QPushButton* FindButton() const { return find_; }
    QRadioButton* CategoryButton(int mode) const { return categories_[mode]; }

    // Find...: the file dialog; the chosen name goes into the list field.
    void FindIncludeList();

protected:
    void accept() override;

private:
    int StoreChanges();

    QCheckBox* hidden_ = nullptr;
    QCheckBox* dirs_ = nullptr;
    QLineEdit* include_ = nullptr;
    QLineEdit* exclude_ = nullptr;
    QLineEdit* list_ = nullptr;
    QPushButton* find_ = nullptr;
    std::array<QRadioButton*, 5> categories_{};
    bool includeListRead_ = false;
};

}  // namespace zv
