#pragma once

// The directory box of the Select Directory dialog: an entry field above a
// list that is always shown. The field completes paths as they are typed
// and its drop-down offers the directories used last; the list holds many
// thousands of items when a whole tree is listed, so it is a list view over
// a string model. Only the user's own choices change the field: a click,
// the arrow keys, Enter or a double click in the list, never the focus
// entering it or the program setting its current item. Main thread only.

#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

class QComboBox;
class QCompleter;
class QLineEdit;
class QListView;
class QStringListModel;

namespace zv {

class DirListView;

class DirCombo : public QWidget {
    Q_OBJECT
public:
    explicit DirCombo(QWidget* parent);

    QLineEdit* entry() const;
    QComboBox* field() const { return field_; }
    QListView* list() const;
    QCompleter* completer() const { return completer_; }

    // Texts set by the program: they never count as the user's change.
    // The items are paths below `drive` (or sides on another machine, as
    // named); choosing one puts its full path
    // into the field ("..", one level up, stays as it is).
    void SetItems(const std::vector<std::string>& items, const std::string& drive = "/");
    void SetEntryText(const QString& text);
    void SetRecent(const std::vector<std::string>& dirs);
    void Clear();

    QStringList Items() const;
    QStringList Recent() const;
    // The list's selected item; empty when none is selected.
    QString SelectedItem() const;
    // Selects the item with this text (as a click would); false when absent.
    bool SelectItem(const QString& text);

signals:
    // Enter in the list or a double click on an item: list that directory.
    void entered();
    // Enter in the entry field: the user is done (OK).
    void confirmed();
    // The user changed the entry text: by typing, completing, choosing a
    // directory used last or an item of the list.
    void edited();
    // A directory used last was chosen from the drop-down.
    void recentChosen(const QString& dir);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DirListView;
    // The user made `index` the list's choice.
    void Choose(const QModelIndex& index);
    void MatchCurrentItem();

    QComboBox* field_ = nullptr;
    QCompleter* completer_ = nullptr;
    DirListView* list_ = nullptr;
    QStringListModel* model_ = nullptr;
    std::string drive_ = "/";
    bool programChange_ = false;
};

}  // namespace zv
