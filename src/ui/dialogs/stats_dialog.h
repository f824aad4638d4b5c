#pragma once

// The modeless Statistics dialog (12020). It follows the counters live: the
// owner passes every refresh of StatisticsItems() to SetItems. Main thread only.

#include <QDialog>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class StatsDialog : public QDialog {
    Q_OBJECT
public:
    // Opening fills the dialog from the current counters (StatisticsItems()).
    explicit StatsDialog(QWidget* owner = nullptr);

    // Items are (control id, text) pairs; unknown ids are ignored.
    void SetItems(const std::vector<std::pair<int, std::string>>& items);
    // The text of a control (8080, 8082, 10020..10048), empty for unknown ids.
    QString ItemText(int id) const;

signals:
    // OK or Esc: the dialog has been hidden; the owner forgets it and enables
    // the Stats button again.
    void closed();

protected:
    void done(int result) override;

private:
    std::map<int, QWidget*> items_;
    std::vector<QWidget*> eaRow_;  // the EA sizes row, shown only when they are not known
};

}  // namespace zv
