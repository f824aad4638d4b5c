/*
 * Presents one side's engine rows to Qt views while changes arrive from other threads. A notice
 * reaches ChangesPending, which queues work to the model's own thread and starts a one-shot timer;
 * Flush then takes the gathered changes from the hub and reports them as a reset, an insertion or
 * changed cells. rows_ is the count the views know, so it may lag behind the engine, and rows
 * beyond it are refused until a flush. Cell reads go through a one-row cache that Flush empties
 * before it signals the views.
 */
#include "ui/container/container_model.h"

#include <QElapsedTimer>
#include <algorithm>

#include "core/format.h"

namespace zv {

std::string EaSizeText(uint32_t eaSize, const AppState& state) {
    return eaSize == kEaUnknown ? std::string() : FormatThousands(eaSize, state);
}

// Binds references into the engine, so the engine must outlive the feed.
ContainerFeed::ContainerFeed(Engine& engine)
    : rows(engine.containers), app(engine.core.app), hub(engine.viewChanges) {
    rows.SetListener(&hub);
}

ContainerModel::ContainerModel(Side side, ContainerFeed& feed, QObject* parent)
    : QAbstractTableModel(parent), side_(side), feed_(feed) {
    // Rows already present count as known from the start and are never announced as inserted.
    rows_ = static_cast<int>(feed_.rows.RowCount(side));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ContainerModel::Flush);
    feed_.hub.Add(this);
}

ContainerModel::~ContainerModel() {
    // The hub was given a pointer to this model, so it is withdrawn before the members go.
    feed_.hub.Remove(this);
}

void ContainerModel::ChangesPending() {
    // The hub's lock is held here and the thread may be a foreign one, so the work is only queued:
    // timer_ must be started on its own thread, and Flush goes back into the hub.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A running timer will cover this change too, since Flush takes whatever has gathered
            // by then.
            if (timer_.isActive()) return;
            // Waits out the rest of the interval: 20 ms after the last flush the timer gets 30,
            // after 80 ms it gets 0. Before the first flush the interval counts as over, so the
            // wait is 0 as well.
            qint64 since =
                feed_.sinceFlush.isValid() ? feed_.sinceFlush.elapsed() : kUpdateInterval;
            timer_.start(
                static_cast<int>(std::clamp<qint64>(kUpdateInterval - since, 0, kUpdateInterval)));
        },
        Qt::QueuedConnection);
}

void ContainerModel::FlushNow() {
    // Stopped first, or the timer would flush a second time for changes already taken.
    timer_.stop();
    Flush();
}

void ContainerModel::Flush() {
    // Taken before the rows are counted: in the other order, a row added between the two steps
    // could lose its notice without being in the count.
    const PendingChanges p = feed_.hub.Take(this);
    feed_.sinceFlush.start();
    DropCache();
    int now = static_cast<int>(feed_.rows.RowCount(side_));
    // Fewer rows than shown can only follow a removal whose notice is still
    // on its way: treat it as the reset it is.
    if (p.reset || now < rows_) {
        beginResetModel();
        rows_ = now;
        endResetModel();
        emit containerReset();
        return;
    }
    if (now > rows_) {
        // With 100 rows known and 130 now, rows 100 to 129 are announced. Qt requires the count to
        // grow between the begin and end calls.
        beginInsertRows({}, rows_, now - 1);
        rows_ = now;
        endInsertRows();
    }
    // Without rows, rows_ - 1 would be -1 and give the views an invalid index.
    if (rows_ == 0) return;
    int last = static_cast<int>(ContainerColumn::Count) - 1;
    if (p.all) {
        emit dataChanged(index(0, 0), index(rows_ - 1, last));
    } else if (p.first <= p.last && static_cast<int>(p.first) < rows_) {
        // The range may reach past the rows the views know: 90 to 140 with 100 rows is cut to 90
        // to 99.
        int lastRow = std::min(static_cast<int>(p.last), rows_ - 1);
        emit dataChanged(index(static_cast<int>(p.first), 0), index(lastRow, last));
    }
}

int ContainerModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so any valid parent gets zero.
    return parent.isValid() ? 0 : rows_;
}

int ContainerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ContainerColumn::Count);
}

RecordId ContainerModel::RecordAtRow(int row) const {
    if (row < 0 || row >= rows_) return kNoRecord;
    return feed_.rows.RecordAt(side_, static_cast<uint32_t>(row));
}

const ContainerRecord* ContainerModel::CachedRecord(int row) const {
    // A row that is gone is remembered as well and stays null until the cache is dropped. The
    // pointer returned holds only until another row is asked for or DropCache runs.
    if (row != cacheRow_) {
        cacheRow_ = row;
        RecordId id = RecordAtRow(row);
        cache_ = id == kNoRecord ? std::nullopt : feed_.rows.Get(id);
    }
    return cache_ ? &*cache_ : nullptr;
}

void ContainerModel::DropCache() const {
    cacheRow_ = -1;
    cache_.reset();
}

QVariant ContainerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == RecordIdRole) return QVariant::fromValue<qulonglong>(RecordAtRow(index.row()));
    const bool tip = role == Qt::ToolTipRole && index.column() == 0;
    if (role != Qt::DisplayRole && role != EmphasisRole && role != Qt::AccessibleDescriptionRole &&
        !tip)
        return {};
    const ContainerRecord* r = CachedRecord(index.row());
    if (!r) return {};
    // Emphasis and the spoken state come before the test for an empty entry, because a blank half
    // has them too.
    if (role == EmphasisRole) return QVariant::fromValue<uint>(r->Attr);
    if (role == Qt::AccessibleDescriptionRole) return RowStateText(*r);
    const FileEntry& e = r->Entry();
    if (e.empty()) return tip ? QVariant() : QVariant(QString());
    // A name shortened to fit its column is read in full here.
    if (tip) {
        std::string name = e.Name.str();
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    switch (static_cast<ContainerColumn>(index.column())) {
        case ContainerColumn::FileName: {
            std::string dirName;
            std::string_view t = r->ShownName(dirName);
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        }
        case ContainerColumn::FileSize:
            return QString::fromStdString(FormatThousands(e.Size));
        case ContainerColumn::Date:
            return QString::fromStdString(FormatDate(e.Date));
        case ContainerColumn::Time: {
            CTime t = e.Time;
            // Seconds are stored in steps of two, so a stored 29 is shown as 58. The doubling is
            // done on a copy, leaving the cached record as it was.
            t.seconds = static_cast<uint8_t>(t.seconds * 2);
            return QString::fromStdString(FormatTime(t));
        }
        case ContainerColumn::EaSize:
            return QString::fromStdString(EaSizeText(e.EaSize));
        case ContainerColumn::Count:
            break;
    }
    return {};
}

QString ContainerModel::RowStateText(const ContainerRecord& r) {
    // What the colours and patterns of a row tell a sighted user.
    if (r.Entry().empty()) return QStringLiteral("no file on this side");
    QStringList parts;
    parts << QString::fromUtf8(Info(r.Category).rowText);
    if (r.Attr & CRA_SELECTED) parts << "marked";
    if (r.Attr & CRA_INUSE) parts << "in use";
    if (r.Attr & CRA_DISABLED) parts << "done";
    return parts.join(", ");
}

QString ContainerModel::ColumnTitle(Column column) {
    switch (column) {
        case Column::FileName:
            return QStringLiteral("File Name");
        case Column::FileSize:
            return QStringLiteral("File Size");
        case Column::Date:
            return QStringLiteral("   Date   ");
        case Column::Time:
            return QStringLiteral("Time");
        case Column::EaSize:
            return QStringLiteral("EA Size");
        case Column::Count:
            break;
    }
    return {};
}

QVariant ContainerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(Column::Count)) {
        return {};
    }
    auto column = static_cast<Column>(section);
    if (role == Qt::DisplayRole) return ColumnTitle(column);
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(column == Column::FileName ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                              : Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

Qt::ItemFlags ContainerModel::flags(const QModelIndex& index) const {
    // Rows are not selectable in Qt's sense: marks are emphasis bits kept in the engine.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace zv
