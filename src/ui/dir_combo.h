#pragma once

// The directory box of the Select Directory dialog: an entry field above a
// list that is always shown. The list holds many thousands of items when a
// whole tree is listed, so it is a list view over a string model. Main
// thread only.

#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QListView;
class QStringListModel;

namespace zv {

class DirCombo : public QWidget {
    Q_OBJECT
public:
    explicit DirCombo(QWidget* parent);

    QLineEdit* entry() const { return entry_; }
    QListView* list() const { return list_; }

    // Texts set by the program: they never count as the user's change.
    void SetItems(const std::vector<std::string>& items);
    void SetEntryText(const QString& text);
    void Clear();

    QStringList Items() const;
    // The list's selected item; empty when none is selected.
    QString SelectedItem() const;
    // Selects the item with this text (as a click would); false when absent.
    bool SelectItem(const QString& text);

signals:
    // Enter in the entry field or the list, or a double click on an item.
    void entered();
    // The user changed the entry text, by typing or by choosing an item.
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* entry_ = nullptr;
    QListView* list_ = nullptr;
    QStringListModel* model_ = nullptr;
    bool programChange_ = false;
};

}  // namespace zv
