// The small dialog that asks how a polyline picked in the sketch view is to be committed.
#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;

namespace morvela::demo {

class PolylineConfirmDialog : public QDialog {
    Q_OBJECT

public:
    explicit PolylineConfirmDialog(QWidget* parent = nullptr);

    bool closed() const;
    bool filled() const;
    //! Clears both boxes before the dialog is shown for the next polyline.
    void reset();

    QCheckBox* closed_box() const { return closed_box_; }
    QCheckBox* filled_box() const { return filled_box_; }
    QDialogButtonBox* buttons() const { return buttons_; }

private:
    QCheckBox* closed_box_ = nullptr;
    QCheckBox* filled_box_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace morvela::demo
