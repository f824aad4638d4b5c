#include "ui/dialogs/dir_combo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app_state.h"
#include "core/remote_name.h"
#include "engine/dir_list.h"

namespace zv {

namespace {
bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Directories only, hidden ones too: a user who types a dot asks for them.
QCompleter* DirectoryCompleter(QObject* parent) {
    auto* model = new QFileSystemModel(parent);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    model->setRootPath(QString());
    auto* completer = new QCompleter(model, parent);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    return completer;
}
}  // namespace

// The list tells its box which changes of the current item the user made:
// Qt also moves it when the focus comes in, and that is no choice.
class DirListView : public QListView {
public:
    DirListView(DirCombo* box) : QListView(box), box_(box) {}

    void Choose(const QModelIndex& index) {
        user_ = true;
        setCurrentIndex(index);
        user_ = false;
        box_->Choose(index);
    }
    bool ByUser() const { return user_; }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (IsEnter(e)) {
            // Enter takes the item under the keyboard cursor, chosen or not.
            if (currentIndex().isValid()) Choose(currentIndex());
            emit box_->entered();
            return;
        }
        ByUserDo([&] { QListView::keyPressEvent(e); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        ByUserDo([&] { QListView::mousePressEvent(e); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        ByUserDo([&] { QListView::mouseMoveEvent(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        ByUserDo([&] { QListView::mouseDoubleClickEvent(e); });
    }

private:
    template <typename F>
    void ByUserDo(F&& f) {
        user_ = true;
        f();
        user_ = false;
    }
    DirCombo* box_;
    bool user_ = false;
};

DirCombo::DirCombo(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    field_ = new QComboBox(this);
    field_->setEditable(true);
    field_->setInsertPolicy(QComboBox::NoInsert);
    field_->setMaxVisibleItems(10);
    field_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    field_->setMinimumContentsLength(16);
    entry()->setMaxLength(static_cast<int>(kMaxPath));
    completer_ = DirectoryCompleter(this);
    field_->setCompleter(completer_);
    // The completer waits for a directory the model has not read yet; the
    // model reads one only when asked for it, and then the completer is
    // asked again.
    auto* files = static_cast<QFileSystemModel*>(completer_->model());
    connect(entry(), &QLineEdit::textEdited, this, [files](const QString& text) {
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) files->index(text.left(slash + 1));
    });
    connect(files, &QFileSystemModel::directoryLoaded, this, [this](const QString& dir) {
        if (entry()->isModified() && entry()->text().startsWith(dir)) completer_->complete();
    });
    list_ = new DirListView(this);
    model_ = new QStringListModel(this);
    list_->setModel(model_);
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(field_);
    layout->addWidget(list_, 1);
    setFocusProxy(field_);
    field_->installEventFilter(this);
    entry()->installEventFilter(this);

    connect(entry(), &QLineEdit::textChanged, this, [this] {
        MatchCurrentItem();
        if (programChange_) return;
        // What the user put there replaces the choice in the list.
        programChange_ = true;
        list_->selectionModel()->clear();
        programChange_ = false;
        emit edited();
    });
    connect(field_, &QComboBox::activated, this, [this](int index) {
        if (programChange_ || index < 0) return;
        emit edited();
        emit recentChosen(field_->itemText(index));
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (programChange_ || !list_->ByUser() || !current.isValid()) return;
                Choose(current);
            });
    connect(list_, &QListView::doubleClicked, this, [this] { emit entered(); });
}

void DirCombo::MatchCurrentItem() {
    // The combo box says "activated" when the focus leaves a field whose
    // text is an item other than its current one, as if the user had picked
    // it: with the text's own item current, only a real pick says so.
    const int index = field_->findText(entry()->text(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 || index == field_->currentIndex()) return;
    const bool was = programChange_;
    programChange_ = true;
    field_->setCurrentIndex(index);
    programChange_ = was;
}

QLineEdit* DirCombo::entry() const {
    return field_->lineEdit();
}

QListView* DirCombo::list() const {
    return list_;
}

void DirCombo::Choose(const QModelIndex& index) {
    list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    programChange_ = true;
    const QString item = index.data().toString();
    // A side on another machine is listed as named ("/", its root, is
    // below the drive "host:" as any root is).
    const bool whole = item == QLatin1String("..") || LooksRemote(item.toStdString());
    entry()->setText(whole ? item : QString::fromStdString(OnDrive(drive_, item.toStdString())));
    programChange_ = false;
    emit edited();
}

bool DirCombo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        // Enter in the field means OK (the completer's own list takes its
        // Enter before the field sees it).
        emit confirmed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DirCombo::SetItems(const std::vector<std::string>& items, const std::string& drive) {
    drive_ = drive;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) texts << QString::fromStdString(item);
    programChange_ = true;
    model_->setStringList(texts);
    list_->selectionModel()->clear();
    programChange_ = false;
}

void DirCombo::SetEntryText(const QString& text) {
    programChange_ = true;
    entry()->setText(text);
    programChange_ = false;
}

void DirCombo::SetRecent(const std::vector<std::string>& dirs) {
    programChange_ = true;
    const QString text = entry()->text();
    field_->clear();
    for (const std::string& d : dirs) field_->addItem(QString::fromStdString(d));
    field_->setCurrentIndex(-1);
    entry()->setText(text);
    MatchCurrentItem();
    programChange_ = false;
}

void DirCombo::Clear() {
    SetItems({});
}

QStringList DirCombo::Items() const {
    return model_->stringList();
}

QStringList DirCombo::Recent() const {
    QStringList out;
    for (int i = 0; i < field_->count(); ++i) out << field_->itemText(i);
    return out;
}

QString DirCombo::SelectedItem() const {
    const QModelIndexList rows = list_->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? QString() : rows.front().data().toString();
}

bool DirCombo::SelectItem(const QString& text) {
    const int row = static_cast<int>(model_->stringList().indexOf(text));
    if (row < 0) return false;
    list_->Choose(model_->index(row));
    return true;
}

}  // namespace zv
