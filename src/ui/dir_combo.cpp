/*
 * Keeps an entry field and a list in step: choosing a row copies its text into the field, and
 * typing drops the row. Both ways end in edited(), while Enter or a double click ends in
 * entered(). The two handlers and SetItems share programChange_, which is raised while code
 * changes the list so that the row handler stays quiet.
 */
#include "ui/dir_combo.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/app_state.h"

namespace zv {

DirCombo::DirCombo(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    entry_ = new QLineEdit(this);
    entry_->setMaxLength(static_cast<int>(kMaxPath));
    list_ = new QListView(this);
    model_ = new QStringListModel(this);
    list_->setModel(model_);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(entry_);
    layout->addWidget(list_, 1);
    setFocusProxy(entry_);
    entry_->installEventFilter(this);
    list_->installEventFilter(this);

    connect(entry_, &QLineEdit::textEdited, this, [this] {
        // What was typed replaces the choice in the list.
        programChange_ = true;
        // clear() drops the current row as well as the selection, so clicking the same row again
        // counts as a change and fills the field anew.
        list_->selectionModel()->clear();
        programChange_ = false;
        emit edited();
    });
    // setModel() gives the view its selection model, so this connection must come after it.
    // SetItems swaps only the strings and leaves the connection intact.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (programChange_ || !current.isValid()) return;
                // setText() does not emit textEdited, so the typing handler does not clear the row
                // just chosen; edited() is therefore emitted by hand.
                entry_->setText(current.data().toString());
                emit edited();
            });
    connect(list_, &QListView::doubleClicked, this, [this] { emit entered(); });
}

bool DirCombo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit entered();
            // Consuming the key keeps a surrounding dialog from acting on the same Enter.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirCombo::SetItems(const std::vector<std::string>& items) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) texts << QString::fromStdString(item);
    programChange_ = true;
    model_->setStringList(texts);
    list_->selectionModel()->clear();
    programChange_ = false;
}

void DirCombo::SetEntryText(const QString& text) {
    entry_->setText(text);
}

void DirCombo::Clear() {
    SetItems({});
}

QStringList DirCombo::Items() const {
    return model_->stringList();
}

QString DirCombo::SelectedItem() const {
    const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QString() : rows.front().data().toString();
}

// The match is exact and case-sensitive, and the first of equal texts wins. A row that is already
// current raises no change, so the entry text then stays as it is.
bool DirCombo::SelectItem(const QString& text) {
    const int row = static_cast<int>(model_->stringList().indexOf(text));
    if (row < 0) return false;
    list_->setCurrentIndex(model_->index(row));
    return true;
}

}  // namespace zv
