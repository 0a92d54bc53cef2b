// The polyline confirmation dialog: "Closed" and "Filled" check boxes, OK and Cancel.
#include "polyline_confirm_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace morvela::demo {

// The check boxes and button box are children of the dialog, so Qt deletes them with it; closed()
// and filled() can still be read after exec() returns.
PolylineConfirmDialog::PolylineConfirmDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Finish polyline"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Commit the picked points as a polyline:"), this));
    closed_box_ = new QCheckBox(QStringLiteral("Closed"), this);
    filled_box_ = new QCheckBox(QStringLiteral("Filled"), this);
    layout->addWidget(closed_box_);
    layout->addWidget(filled_box_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    // OK and Cancel end exec() with Accepted or Rejected through QDialog's own slots, and both
    // leave the boxes as the user set them.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the box's current state, which stays until reset() runs or the user clicks it again.
bool PolylineConfirmDialog::closed() const { return closed_box_->isChecked(); }

bool PolylineConfirmDialog::filled() const { return filled_box_->isChecked(); }

// Without this, the next polyline's dialog opens with the previous choices still ticked.
void PolylineConfirmDialog::reset() {
    closed_box_->setChecked(false);
    filled_box_->setChecked(false);
}

}  // namespace morvela::demo
