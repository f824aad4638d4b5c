#pragma once

// A thin table model over one side of the program's containers. The rows
// live in the engine; this model only tells Qt views about them. Change
// notices may arrive from any thread; the ContainerChangeHub of the views'
// ContainerFeed gathers them, and they are handed to the views at most once
// per kUpdateInterval on the model's own (GUI) thread, so filling or
// marking a million rows does not flood the event loop. The feed installs
// that hub (the engine keeps it) as the containers' one ContainerListener;
// nothing else may replace it while views exist.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>

#include "core/app_state.h"
#include "core/side.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "model/container.h"
#include "model/container_changes.h"

namespace zv {

// The five detail columns, in display order. The number a column carries
// elsewhere (1 File Name .. 5 EA Size) is its value plus one.
enum class ContainerColumn : int { FileName = 0, FileSize, Date, Time, EaSize, Count };

// The EA Size cell: blank where the figure is not known (a side listed on
// another machine by find).
std::string EaSizeText(uint32_t eaSize, const AppState& state = App());

// What the container views of one window share: the rows they show, the
// options they show them with, and the one listener that gathers the rows'
// changes for all of their models. Made before the views and ended after
// them (main thread).
class ContainerFeed {
public:
    // Installs the engine's hub for the views as the containers' listener.
    explicit ContainerFeed(Engine& engine);
    ContainerFeed(const ContainerFeed&) = delete;
    ContainerFeed& operator=(const ContainerFeed&) = delete;

    Containers& rows;
    AppState& app;
    ContainerChangeHub& hub;
    // Since the last flush of any model: a lone change (a click) shows at
    // once, a stream of them at most once per interval.
    QElapsedTimer sinceFlush;
};

class ContainerModel : public QAbstractTableModel, private ContainerChangeHub::Subscriber {
    Q_OBJECT
public:
    using Column = ContainerColumn;

    // Extra data roles: the row's RecordId (as qulonglong) and its emphasis bits.
    enum Role : int {
        RecordIdRole = Qt::UserRole + 1,
        EmphasisRole,
    };

    static constexpr int kUpdateInterval = 50;  // ms between coalesced updates

    // Main thread only. Registers with the feed's listener.
    ContainerModel(Side side, ContainerFeed& feed, QObject* parent = nullptr);
    ~ContainerModel() override;

    Side side() const { return side_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The record shown in a row (kNoRecord outside the rows this model knows).
    RecordId RecordAtRow(int row) const;
    // The record of a row, through a one-row cache: a cell painter asks for
    // the same row once per column. Nothing when the row is gone.
    const ContainerRecord* CachedRecord(int row) const;
    // Forgets the cached row (the record may have changed in the engine).
    void DropCache() const;

    // Carries out any gathered change at once (main thread), e.g. before a
    // record inserted a moment ago is scrolled to.
    void FlushNow();

    // Column titles, exactly as the window shows them.
    static QString ColumnTitle(Column column);
    // A row's state in words (category, marked, in use, done), for assistive
    // technology: what its colours and patterns show.
    static QString RowStateText(const ContainerRecord& record);

signals:
    // After a reset (refill) has been handed to the views.
    void containerReset();

private:
    Side ShownSide() const override { return side_; }
    // Called by the hub with its lock held, from any thread.
    void ChangesPending() override;
    void Flush();

    Side side_;
    ContainerFeed& feed_;
    int rows_ = 0;
    QTimer timer_;
    mutable int cacheRow_ = -1;
    mutable std::optional<RecordCopy> cache_;
};

}  // namespace zv
